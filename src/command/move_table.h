// The moves of a camera: the functions that drive pan and tilt, zoom, focus and iris until they
// are stopped, which way each drives, and which function stops it. Every layer that starts or
// stops a move (the actions, the simulator, the CLI's send, the control tool, the checker) reads
// the names and the stop rule here.
#ifndef VELANDRIX_COMMAND_MOVE_TABLE_H
#define VELANDRIX_COMMAND_MOVE_TABLE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definition/protocol.h"

namespace velandrix {

// What a move drives; the pan-tilt moves drive pan, tilt or both (the diagonals).
enum class MoveAxis : uint8_t { kPanTilt, kZoom, kFocus, kIris };

// One move function. Directions are -1, 0 or 1: pan 1 right, tilt 1 up; lens 1 zooms in (tele),
// focuses far or opens the iris.
struct MoveFunction {
    std::string_view name;
    MoveAxis axis;
    int8_t pan;
    int8_t tilt;
    int8_t lens;
};

// The fourteen move functions: the eight pan-tilt directions (left, right, up, down, then the
// diagonals), zoom in and out, focus far and near, iris open and close.
const std::vector<MoveFunction>& MoveFunctions();
// The move function `name`; null for any other name.
const MoveFunction* FindMove(std::string_view name);
// The pan-tilt move toward pan `pan` and tilt `tilt` (their signs), or the lens move of `axis`
// toward `lens`; null for no direction.
const MoveFunction* PanTiltMove(float pan, float tilt);
const MoveFunction* LensMove(MoveAxis axis, float lens);
// The stop line of an axis: PANTILTSTOP, ZOOMSTOP, FOCUSSTOP or IRISSTOP.
std::string_view StopFunctionOf(MoveAxis axis);
// The axis that the stop line `name` stops; empty for any other name.
std::optional<MoveAxis> AxisStoppedBy(std::string_view name);
// An iris without a stop moves by steps: one command, one step (VISCA). Every other move that
// cannot be stopped is a fault of the definition.
inline bool StepsWithoutStop(MoveAxis axis) {
    return axis == MoveAxis::kIris;
}

// The command that ends what a function starts.
struct MoveStop {
    std::string function;  // PANTILTSTOP, or the function itself for its parameter-0 line
    int32_t parameter = 0;
};

// Whether the definition builds the command `name` `parameter`.
using BuildsCommand = std::function<bool(std::string_view name, int32_t parameter)>;

// The stop of function `name` sent with `parameter`, found in this order:
//   1. by the sections the function stands in: PANTILT and MOVE stop with PANTILTSTOP, any
//      other section S with SSTOP (ZOOMSTOP, FOCUSSTOP, IRISSTOP, OSDSTOP);
//   2. when no section gives one, for a move function by its axis's stop line, and for another
//      name by its start: PAN..., TILT... and MOVE... stop with PANTILTSTOP, ZOOM... with
//      ZOOMSTOP, FOCUS... with FOCUSSTOP, IRIS... with IRISSTOP;
//   3. the function's own line for parameter 0, for a function of one of those motions that
//      was sent with another parameter (texts without stop lines give speed 0 as the stop).
// Each stop is its lowest parameter's line that `builds`. Empty when none of them builds.
std::optional<MoveStop> FindMoveStop(const CProtocol& definition, std::string_view name,
                                     int32_t parameter, const BuildsCommand& builds);

// "PANLEFT has no stop: neither PANTILTSTOP nor PANLEFT 0".
std::string NoStopText(const MoveFunction& move);

// The move functions of the definition that it builds at a speed above 0 and cannot stop,
// in table order; an iris that moves by steps is no fault.
std::vector<const MoveFunction*> MovesWithoutStop(const CProtocol& definition,
                                                  const BuildsCommand& builds);

}  // namespace velandrix

#endif
