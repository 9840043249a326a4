// The command that ends what a function starts, for send --hold: a pan, tilt or diagonal move,
// a zoom, a focus or an iris drive keeps going until the definition's stop for it is sent.
#ifndef VELANDRIX_CLI_STOP_RULE_H
#define VELANDRIX_CLI_STOP_RULE_H

#include <cstdint>
#include <optional>
#include <string>

#include "bytes.h"
#include "interface/camera.h"

namespace velandrix::cli {

struct StopCommand {
    std::string function;  // PANTILTSTOP, or the function itself for its parameter-0 line
    int32_t parameter = 0;
    Bytes bytes;
};

// The stop of function `name` (a function name) sent with `parameter`, built for `address`,
// found in this order:
//   1. by the sections the function stands in: PANTILT and MOVE stop with PANTILTSTOP, any
//      other section S with SSTOP (ZOOMSTOP, FOCUSSTOP, IRISSTOP, OSDSTOP);
//   2. when no section gives one, by the function's name: PAN..., TILT... and MOVE...
//      stop with PANTILTSTOP, ZOOM... with ZOOMSTOP, FOCUS... with FOCUSSTOP, IRIS... with
//      IRISSTOP;
//   3. the function's own line for parameter 0, for a function of one of those motions that
//      was sent with another parameter (texts without stop lines give speed 0 as the stop).
// Each stop is its lowest parameter's line. Nothing when none of them builds a command.
std::optional<StopCommand> StopOf(velandrix::Camera& camera, const std::string& name,
                                  int32_t parameter, int32_t address);

}  // namespace velandrix::cli

#endif
