// How the simulated camera moves: the rate table of the speed parameters, and one axis that
// moves in its range over time. Time is in seconds from any origin the caller keeps to.
#ifndef VELANDRIX_SIMULATOR_MOTION_H
#define VELANDRIX_SIMULATOR_MOTION_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/move_rates.h"
#include "common/result.h"

namespace velandrix::simulator {

enum class AxisName { kPan, kTilt, kZoom };
constexpr std::array<AxisName, 3> kAxes = {AxisName::kPan, AxisName::kTilt, AxisName::kZoom};
std::string_view NameOf(AxisName axis);  // "pan", "tilt", "zoom"

// The rate table of each axis: entry i for speed parameter i + 1, in degrees a second for pan
// and tilt and in percent of the zoom range a second for zoom (by default the nominal rates,
// common/move_rates.h). A speed above the table takes its last entry; speed 0 (or below) stands
// still. A speed byte of an axis with a speed range moves in proportion to the table's last entry.
struct Rates {
    std::array<std::vector<double>, 3> perAxis = {
        common::NominalStepRates(), common::NominalStepRates(), common::NominalStepRates()};

    const std::vector<double>& Of(AxisName axis) const {
        return perAxis[static_cast<std::size_t>(axis)];
    }
    double RateOf(AxisName axis, int speed) const { return common::StepRate(Of(axis), speed); }
    double RateOfByte(AxisName axis, const common::SpeedBytes& bytes, int32_t speed) const {
        return common::SpeedByteRate(Fastest(axis), bytes, speed);
    }
    // The top rate of the axis: absolute moves, presets and home go at it.
    double Fastest(AxisName axis) const { return Of(axis).back(); }
};

// Reads "5,10,25,50,100" (every axis) or "pan:5,10,25" (one axis: pan, tilt or zoom) into
// `rates`; the rates are positive numbers, at least one. The reason, one line, when the text
// is not such a list.
common::Result<void, std::string> ParseRates(std::string_view text, Rates& rates);

// Where an axis can be, in device units.
struct AxisRange {
    double minimum = 0;
    double maximum = 0;
    double unitsPerStep = 1;  // units per degree (pan, tilt) or per percent (zoom)
    bool wraps = false;       // a full turn: past one end the axis comes in at the other
};

// One axis: standing, moving at a rate until stopped or held at the end of its range, or
// moving a given distance (an absolute move).
class MovingAxis {
  public:
    MovingAxis(AxisRange range, double position) : range_(range), origin_(Hold(position)) {}

    double PositionAt(double now) const;
    bool MovingAt(double now) const;
    const AxisRange& Range() const { return range_; }

    // Moves on from where the axis is at `now` at `rate` units a second (negative towards the
    // minimum); 0 stops it.
    void Move(double now, double rate);
    void Stop(double now) { Move(now, 0); }
    // Goes to `target` (held inside the range) at `speed` units a second; on a wrapping axis
    // the shorter way, or down through the minimum when `downwards` is given true, up when false.
    void MoveTo(double now, double target, double speed, std::optional<bool> downwards = {});
    // When the move to a target (MoveTo) ends or ended; none for a move at a rate or standing.
    std::optional<double> ArrivesAt() const;

  private:
    double Hold(double position) const;

    AxisRange range_;
    double origin_;
    double since_ = 0;
    double rate_ = 0;
    std::optional<double> distance_;  // how far the move goes; none until stopped
};

}  // namespace velandrix::simulator

#endif
