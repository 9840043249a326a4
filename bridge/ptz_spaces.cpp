#include "ptz_spaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/move_rates.h"

namespace velandrix::bridge {
namespace {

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

std::optional<TimedLeg> PlanLeg(float distance, const std::vector<int32_t>& steps, int axis) {
    if (steps.empty() || distance == 0) {
        return std::nullopt;
    }
    const auto time = [distance](int32_t parameter) {
        const double rate = NominalRate(parameter);
        return rate <= 0
                   ? std::chrono::milliseconds::max()
                   : std::chrono::milliseconds(std::llround(std::fabs(distance) / rate * 1000));
    };
    std::size_t chosen = 0;  // the slowest step that moves at all, unless a faster one is exact
    while (chosen + 1 < steps.size() && NominalRate(steps[chosen]) <= 0) {
        ++chosen;
    }
    for (std::size_t index = steps.size(); index-- > chosen;) {
        if (time(steps[index]) >= kShortestTimedMove) {
            chosen = index;
            break;
        }
    }
    if (NominalRate(steps[chosen]) <= 0) {
        return std::nullopt;
    }
    TimedLeg leg;
    const float size =
        static_cast<float>(chosen + 1) / static_cast<float>(steps.size()) * (distance < 0 ? -1 : 1);
    (axis == 0 ? leg.velocity.pan : axis == 1 ? leg.velocity.tilt : leg.velocity.zoom) = size;
    leg.duration = time(steps[chosen]);
    return leg;
}

}  // namespace velandrix::bridge
