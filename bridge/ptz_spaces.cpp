#include "ptz_spaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/move_rates.h"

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

// The nominal rate of a speed step, the one the simulator moves at for a text without speed ranges.
double NominalRate(int32_t parameter) {
    return common::StepRate(common::NominalStepRates(), parameter);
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

namespace {

constexpr double kPi = 3.14159265358979323846;

float FocalLength(float degrees) {
    return static_cast<float>(1.0 / std::tan(degrees * kPi / 360.0));
}

float Interpolated(float wide, float tele, float zoom) {
    const float focal =
        FocalLength(wide) + std::clamp(zoom, 0.0f, 1.0f) * (FocalLength(tele) - FocalLength(wide));
    return static_cast<float>(std::atan(1.0 / focal) * 360.0 / kPi);
}

}  // namespace

std::pair<float, float> FieldOfViewAt(const FieldOfView& fov, float zoom) {
    return {Interpolated(fov.wideHorizontal, fov.teleHorizontal, zoom),
            Interpolated(fov.wideVertical, fov.teleVertical, zoom)};
}

std::pair<float, float> FieldOfViewToDegrees(const FieldOfView& fov, float zoom, float x, float y) {
    const auto [horizontal, vertical] = FieldOfViewAt(fov, zoom);
    return {x * horizontal / 2, y * vertical / 2};
}

std::chrono::milliseconds FastestMoveTime(float distance) {
    return std::chrono::milliseconds(
        std::llround(std::fabs(distance) / common::NominalStepRates().back() * 1000));
}

namespace {

// A speed a leg can move at: the size of the velocity that sends it and its nominal rate.
struct LegSpeed {
    float size = 0;
    double rate = 0;
};

// Step k of n is what a velocity of size k / n sends (CameraActions::SpeedSteps).
std::vector<LegSpeed> StepSpeeds(const std::vector<int32_t>& steps) {
    std::vector<LegSpeed> speeds;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        speeds.push_back({static_cast<float>(index + 1) / static_cast<float>(steps.size()),
                          NominalRate(steps[index])});
    }
    return speeds;
}

// Every byte of the range, slowest first, each sent by a velocity a quarter of a byte below it,
// which the velocity call rounds up to it (byte 0 by a quarter above 0), so that the highest goes
// without the turbo byte: a camera's turbo is a speed of its own, outside the proportion.
std::vector<LegSpeed> ByteSpeeds(const SpeedRange& range) {
    const common::SpeedBytes bytes = common::SpeedBytesOf(range);
    std::vector<LegSpeed> speeds;
    for (int32_t byte = range.lowest; byte <= range.highest && range.highest > 0; ++byte) {
        const float size = std::max(static_cast<float>(byte) - 0.25f, 0.25f) / range.highest;
        speeds.push_back({size, common::SpeedByteRate(common::NominalStepRates().back(), bytes,
                                                      range.SpeedOf(size))});
    }
    return speeds;
}

std::chrono::milliseconds TimeAt(float distance, double rate) {
    return rate <= 0 ? std::chrono::milliseconds::max()
                     : std::chrono::milliseconds(std::llround(std::fabs(distance) / rate * 1000));
}

// The fastest of `speeds` (ascending) whose move lasts at least kShortestTimedMove, else the
// slowest that moves at all.
std::optional<LegSpeed> LegSpeedFor(float distance, const std::vector<LegSpeed>& speeds) {
    std::size_t chosen = 0;
    while (chosen + 1 < speeds.size() && speeds[chosen].rate <= 0) {
        ++chosen;
    }
    for (std::size_t index = speeds.size(); index-- > chosen;) {
        if (TimeAt(distance, speeds[index].rate) >= kShortestTimedMove) {
            chosen = index;
            break;
        }
    }
    if (chosen >= speeds.size() || speeds[chosen].rate <= 0) {
        return std::nullopt;
    }
    return speeds[chosen];
}

}  // namespace

std::optional<TimedLeg> PlanLeg(float distance, const std::vector<int32_t>& steps,
                                const std::optional<SpeedRange>& speeds, int axis) {
    if (distance == 0) {
        return std::nullopt;
    }
    const std::optional<LegSpeed> speed =
        LegSpeedFor(distance, speeds ? ByteSpeeds(*speeds) : StepSpeeds(steps));
    if (!speed) {
        return std::nullopt;
    }
    TimedLeg leg;
    (axis == 0   ? leg.velocity.pan
     : axis == 1 ? leg.velocity.tilt
                 : leg.velocity.zoom) = distance < 0 ? -speed->size : speed->size;
    leg.duration = TimeAt(distance, speed->rate);
    leg.inSteps = !speeds;
    return leg;
}

}  // namespace velandrix::bridge
