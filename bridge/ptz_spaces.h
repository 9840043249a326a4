// The numbers of the PTZ service: generic space values read from requests, xs:duration
// timeouts, the linear map between generic positions and the definition's degrees, the field
// of view at a zoom, and moves timed by the nominal rates of speed steps and speed bytes.
#ifndef VELANDRIX_BRIDGE_PTZ_SPACES_H
#define VELANDRIX_BRIDGE_PTZ_SPACES_H

#include <chrono>
#include <optional>
#include <string>

#include "actions/camera_actions.h"
#include "bridge/config.h"

namespace velandrix::bridge {

// A finite xs:float ("0.5", "-1", "1e-1"); empty for anything else.
std::optional<float> ReadGenericNumber(const std::string& text);

// An xs:duration of days, hours, minutes and seconds ("PT5S", "PT0.25S", "P1DT2H"); empty for
// a negative one, one with years or months, or anything else.
std::optional<std::chrono::milliseconds> ParseDuration(const std::string& text);

// Pan and tilt -1..1 onto 0..span degrees, zoom 0..1 onto 0..100 percent, and back.
actions::AbsoluteTarget GenericToDegrees(const actions::AbsoluteTarget& generic,
                                         const Degrees& spans);
actions::AbsoluteTarget DegreesToGeneric(const actions::AbsoluteTarget& degrees,
                                         const Degrees& spans);

// The field of view (horizontal, vertical degrees) at generic zoom 0 (wide) .. 1 (tele): the
// focal length, 1 / tan(half the angle), grows linearly with the zoom position.
std::pair<float, float> FieldOfViewAt(const FieldOfView& fov, float zoom);
// A translation in the field-of-view space (x, y in -1..1: 1 brings the right or top edge of
// the picture to its middle) in degrees of pan and tilt at generic zoom `zoom`.
std::pair<float, float> FieldOfViewToDegrees(const FieldOfView& fov, float zoom, float x, float y);

// The time an absolute move of `distance` degrees (percent) takes at the fastest nominal rate
// (common/move_rates.h).
std::chrono::milliseconds FastestMoveTime(float distance);

// One leg of a timed move: a velocity held for a time, written by the actions' velocity Move,
// or where `inSteps` by MoveInSteps at the direction function's fixed speed steps.
struct TimedLeg {
    actions::Velocity velocity;
    std::chrono::milliseconds duration{0};
    bool inSteps = false;
};
// The leg that moves one axis by `distance` degrees (percent; the sign is the direction). Where
// the axis has a speed range (`speeds`), it moves by a velocity, at the rate of the speed byte the
// velocity call sends for it (SpeedRange::SpeedOf; common::SpeedByteRate of the fastest nominal
// rate), never the turbo byte; else at the direction function's speed `steps` (ascending), each at
// its nominal rate (common::StepRate over common::NominalStepRates). Of these speeds the leg takes
// the fastest whose move lasts at least kShortestTimedMove, so that the timing stays exact, else
// the slowest. `axis` names the velocity's member to set: 0 pan, 1 tilt, 2 zoom. Empty for no
// distance, or neither a speed range nor steps.
constexpr std::chrono::milliseconds kShortestTimedMove{250};
std::optional<TimedLeg> PlanLeg(float distance, const std::vector<int32_t>& steps,
                                const std::optional<SpeedRange>& speeds, int axis);

}  // namespace velandrix::bridge

#endif
