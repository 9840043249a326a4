// The full-screen terminal UI of the control tool: ncurses drawing and key reading around the
// key logic of KeyController. The terminal is restored (endwin) on every way out: q, the stop
// flag (Ctrl-C, SIGTERM) and an exception.
#ifndef VELANDRIX_CONTROL_SCREEN_H
#define VELANDRIX_CONTROL_SCREEN_H

#include <string>

#include "common/result.h"
#include "control/joystick.h"
#include "control/session.h"
#include "transport/line.h"

namespace velandrix::control {

// Runs the UI on the process's terminal until q or `stop`, with the release times of
// KeyController, and the joystick beside the keys where one is given (its state on the status
// lines). The reason when the terminal cannot be used (no terminal type, say).
common::Result<void, std::string> RunScreen(Session& session, Milliseconds release,
                                            Milliseconds firstRepeat,
                                            const transport::StopFlag& stop,
                                            Joystick* joystick = nullptr);

}  // namespace velandrix::control

#endif
