// The line mode of the control tool, for a standard input that is no terminal: one command a
// line, each answered with what it sent ("sent PANLEFT 3: FF 01 00 04 24 00 29") and what came
// back ("reply: completion 1", "position: pan 100 (1.5 deg), ..."). The commands:
//
//   left N | right N | up N | down N    move at speed N (1 to 5) until the next stop
//   stop                                stop pan, tilt and zoom
//   zoom in N | zoom out N | zoom stop
//   focus far | focus near | focus stop
//   iris open | iris close | iris stop
//   preset goto N | preset set N | preset clear N
//   home
//   goto PAN TILT [ZOOM]                absolute move: degrees, degrees, zoom percent
//   where                               ask for the position and print it
//   address N                           drive camera N from then on (stopping this one first)
//   osd on | off | up | down | left | right | enter
//   sleep MS                            wait (up to 600000 ms)
//   quit                                end, as the end of the input does
//
// Blank lines and lines starting with # are skipped. A command that is unknown or not done is
// one line on the error stream, and the next command runs. A lost line is one line there too,
// and it is opened again, at most once a second, until it is back. A joystick, where one is
// given, moves the camera between and during the commands (its frames are printed as they go,
// its loss is a line on the error stream). Every way out (quit, the end of the input, the stop
// flag) first stops what the commands and the joystick left moving.
#ifndef VELANDRIX_CONTROL_LINE_MODE_H
#define VELANDRIX_CONTROL_LINE_MODE_H

#include <ostream>

#include "control/joystick.h"
#include "control/session.h"
#include "transport/line.h"

namespace velandrix::control {

// Reads commands from the file descriptor `input` until its end, quit, or `stop` is raised,
// serving `joystick` meanwhile where one is given. True when every command was done.
bool RunLineMode(Session& session, int input, std::ostream& out, std::ostream& err,
                 const transport::StopFlag& stop, Joystick* joystick = nullptr);

}  // namespace velandrix::control

#endif
