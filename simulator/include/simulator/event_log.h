// The simulator's log: one JSON object a line for each frame received, and for the state when
// asked. Every object has the keys
//   time      seconds, from the start of the simulator
//   kind      "command", "absolute", "request", "noise", "unreadable" (a VISCA packet that no
//             function builds) or "state"
//   bytes     the bytes received, as "FF 01 00 04 0C 00 11" ("" for a state)
//   function  the function the bytes make (null for bytes that make no frame)
//   parameter its first parameter, address the camera address the frame carries (null when
//             any camera takes the bytes, or no frame)
//   accepted  whether the simulator answers that address and acted on the frame
//   replies   the frames sent back, as bytes texts
//   state     {"pan", "tilt", "zoom" in device units, "moving": {"pan", "tilt", "zoom"},
//              "focus", "iris", "presets": {"N": {"pan", "tilt", "zoom"}}, "flags": {NAME: N}}
// and where they apply: "also" (further functions that give the same bytes), "target" (the
// pan, tilt and zoom an absolute frame holds), "counterclockwise", "later" (replies sent once a
// move has ended: [{"time", "bytes"}], a VISCA completion), and last "speeds" (a frame of
// Pelco-D, Pelco-P or VISCA: {"pan", "tilt", "lens"} as its speed bytes, null where it has
// none, and "turbo") and "textLine" false (a frame that no line of the definition builds and
// the fields of its protocol read: a speed between the text's steps, say).
#ifndef VELANDRIX_SIMULATOR_EVENT_LOG_H
#define VELANDRIX_SIMULATOR_EVENT_LOG_H

#include <string>

#include "simulator/virtual_camera.h"

namespace velandrix::simulator {

// The line of one event (without a line end), its time counted from `start`.
std::string EventJson(const FrameEvent& event, double start);
// The line of the state alone, kind "state".
std::string StateJson(const CameraState& state, double start);

}  // namespace velandrix::simulator

#endif
