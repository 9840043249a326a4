/*
 * Turns request text into checked numbers and scales positions between generic values and degrees.
 * The readers return empty instead of throwing, so callers must test before use. The two
 * conversions work on each axis alone and undo each other; an empty axis stays empty in both.
 */
#include "ptz_spaces.h"

#include <cmath>
#include <cstdlib>

namespace velandrix::bridge {
namespace {

// Shifts first, then scales: with a pan span of 360, generic 0.5 becomes (0.5 + 1) * 180 = 270
// degrees.
std::optional<float> Scaled(const std::optional<float>& value, float scale, float offset) {
    if (!value) {
        return std::nullopt;
    }
    return (*value + offset) * scale;
}

}  // namespace

std::optional<float> ReadGenericNumber(const std::string& text) {
    if (text.empty() || text.size() > 32) {
        return std::nullopt;
    }
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // The whole text must be consumed, so "0.5x" fails, and strtof's "inf" and "nan" are refused.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text) {
    if (text.size() < 3 || text.size() > 40 || text[0] != 'P') {
        return std::nullopt;
    }
    double seconds = 0;
    bool inTime = false;
    bool any = false;
    std::size_t at = 1;
    while (at < text.size()) {
        if (text[at] == 'T' && !inTime) {
            inTime = true;
            ++at;
            continue;
        }
        char* end = nullptr;
        const double value = std::strtod(text.c_str() + at, &end);
        const std::size_t used = static_cast<std::size_t>(end - (text.c_str() + at));
        // The digit test is needed because strtod also takes blanks, signs and "inf". The last
        // test refuses a number without a unit.
        if (used == 0 || value < 0 || !(text[at] >= '0' && text[at] <= '9') ||
            at + used >= text.size()) {
            return std::nullopt;
        }
        const char unit = text[at + used];
        if (!inTime && unit == 'D') {
            seconds += value * 86400;
        } else if (inTime && unit == 'H') {
            seconds += value * 3600;
        } else if (inTime && unit == 'M') {
            seconds += value * 60;
        } else if (inTime && unit == 'S') {
            seconds += value;
        } else {
            return std::nullopt;
        }
        any = true;
        at += used + 1;
    }
    // The cap keeps the milliseconds far inside int64_t. P1DT2H adds 86400 and 7200 to 93600
    // seconds.
    if (!any || seconds > 1e9) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)));
}

actions::AbsoluteTarget GenericToDegrees(const actions::AbsoluteTarget& generic,
                                         const Degrees& spans) {
    return actions::AbsoluteTarget{Scaled(generic.pan, spans.pan / 2, 1),
                                   Scaled(generic.tilt, spans.tilt / 2, 1),
                                   Scaled(generic.zoom, spans.zoom, 0)};
}

actions::AbsoluteTarget DegreesToGeneric(const actions::AbsoluteTarget& degrees,
                                         const Degrees& spans) {
    const auto back = [](const std::optional<float>& value, float scale,
                         float offset) -> std::optional<float> {
        // A span of zero would divide by zero; such an axis counts as unknown.
        if (!value || scale <= 0) {
            return std::nullopt;
        }
        return *value / scale - offset;
    };
    return actions::AbsoluteTarget{back(degrees.pan, spans.pan / 2, 1),
                                   back(degrees.tilt, spans.tilt / 2, 1),
                                   back(degrees.zoom, spans.zoom, 0)};
}

}  // namespace velandrix::bridge
