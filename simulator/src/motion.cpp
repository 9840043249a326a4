/*
 * Computes where a simulated axis stands at a given time, and parses the rates at which axes move.
 * A MovingAxis has no ticking update: it stores an origin, a start time, a signed rate and perhaps
 * a distance, and PositionAt works out the rest. Move and MoveTo first settle the position reached
 * so far and then replace the motion, so calls must come with times in order.
 */
#include "simulator/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velandrix::simulator {
namespace {

std::optional<AxisName> AxisNamed(std::string_view name) {
    for (AxisName axis : kAxes) {
        if (NameOf(axis) == name) {
            return axis;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<double>> ReadRateList(std::string_view text) {
    std::vector<double> rates;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        char* end = nullptr;
        const double rate = std::strtod(item.c_str(), &end);
        // An empty item, as in "5,,10" or after a trailing comma, rejects the whole list, and so
        // does text left over after the number. !(rate > 0) also catches NaN, which rate <= 0
        // would let through.
        if (item.empty() || end != item.c_str() + item.size() || !(rate > 0) ||
            !std::isfinite(rate)) {
            return std::nullopt;
        }
        rates.push_back(rate);
        if (comma == std::string_view::npos) {
            return rates;
        }
        start = comma + 1;
    }
}

}  // namespace

std::string_view NameOf(AxisName axis) {
    static constexpr std::string_view kNames[] = {"pan", "tilt", "zoom"};
    return kNames[static_cast<std::size_t>(axis)];
}

common::Result<void, std::string> ParseRates(std::string_view text, Rates& rates) {
    // "pan:5,10" sets pan alone, while "5,10" sets all three axes. Rates are written only after
    // the whole text has been read, so an error leaves them unchanged.
    std::optional<AxisName> only;
    std::string_view list = text;
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        only = AxisNamed(text.substr(0, colon));
        if (!only) {
            return "--rates: \"" + std::string(text.substr(0, colon)) +
                   "\" is no axis (pan, tilt or zoom)";
        }
        list = text.substr(colon + 1);
    }
    const std::optional<std::vector<double>> read = ReadRateList(list);
    if (!read) {
        return "--rates: \"" + std::string(text) +
               "\" is not a list of positive rates such as 5,10,25,50,100";
    }
    for (AxisName axis : kAxes) {
        if (!only || *only == axis) {
            rates.perAxis[static_cast<std::size_t>(axis)] = *read;
        }
    }
    return {};
}

double MovingAxis::Hold(double position) const {
    if (!range_.wraps) {
        return std::clamp(position, range_.minimum, range_.maximum);
    }
    const double turn = range_.maximum - range_.minimum;
    if (turn <= 0) {
        return range_.minimum;
    }
    // fmod keeps the sign of its first argument, so a negative offset gets one turn added. In a
    // range of 0 to 36000, 37000 becomes 1000 and -500 becomes 35500; the maximum itself becomes
    // 0.
    const double offset = std::fmod(position - range_.minimum, turn);
    return range_.minimum + (offset < 0 ? offset + turn : offset);
}

double MovingAxis::PositionAt(double now) const {
    double travel = rate_ * std::max(0.0, now - since_);
    if (distance_) {
        // Caps the travel in both directions, so an axis with a target stays there once it has
        // arrived. A time before since_ counts as no travel.
        travel = std::clamp(travel, -*distance_, *distance_);
    }
    return Hold(origin_ + travel);
}

bool MovingAxis::MovingAt(double now) const {
    if (rate_ == 0) {
        return false;
    }
    const double travelled = std::abs(rate_) * std::max(0.0, now - since_);
    if (distance_) {
        return travelled < *distance_;
    }
    if (range_.wraps) {
        return true;
    }
    // Without a target, an axis that does not wrap moves until it meets the end it is heading for:
    // from 300 upwards in a range to 1000, that is 700 units.
    const double limit = rate_ > 0 ? range_.maximum - origin_ : origin_ - range_.minimum;
    return travelled < limit;
}

void MovingAxis::Move(double now, double rate) {
    // Must run before since_ and rate_ change, because PositionAt reads the old motion. In the
    // other order the axis would jump back to its old origin.
    origin_ = PositionAt(now);
    since_ = now;
    rate_ = rate;
    distance_.reset();
}

std::optional<double> MovingAxis::ArrivesAt() const {
    if (!distance_ || rate_ == 0) {
        return std::nullopt;
    }
    // The time of arrival may already be past; callers have to compare it with their own clock.
    return since_ + *distance_ / std::abs(rate_);
}

void MovingAxis::MoveTo(double now, double target, double speed, std::optional<bool> downwards) {
    origin_ = PositionAt(now);
    since_ = now;
    target = Hold(target);
    double way = target - origin_;
    if (range_.wraps) {
        const double turn = range_.maximum - range_.minimum;
        // Both ways round are measured as positive lengths. With a turn of 36000, from 35000 to
        // 1000 is 2000 up and 34000 down, so the axis goes up through the wrap. Equal lengths go
        // up, unless the caller names a direction.
        const double up = way >= 0 ? way : way + turn;
        const double down = turn - up;
        const bool goDown = downwards.value_or(down < up);
        // When the axis is already at the target, down equals a full turn, so it is replaced by 0
        // to keep a forced downward move from circling once.
        way = goDown ? -(up == 0 ? 0 : down) : up;
    }
    distance_ = std::abs(way);
    rate_ = way == 0 ? 0 : std::copysign(speed, way);
}

}  // namespace velandrix::simulator
