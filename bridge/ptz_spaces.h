// The numbers of the PTZ service: generic space values read from requests, xs:duration
// timeouts, and the linear map between generic positions and the definition's degrees.
#ifndef VELANDRIX_BRIDGE_PTZ_SPACES_H
#define VELANDRIX_BRIDGE_PTZ_SPACES_H

#include <chrono>
#include <optional>
#include <string>

#include "actions/camera_actions.h"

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

}  // namespace velandrix::bridge

#endif
