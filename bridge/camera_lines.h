// The lines to the cameras of a configuration, opened once each by the transport layer:
// cameras that name the same serial port, TCP or UDP endpoint share one line, one frame at a
// time. This file is the one place where the transport's lines meet the camera actions.
#ifndef VELANDRIX_BRIDGE_CAMERA_LINES_H
#define VELANDRIX_BRIDGE_CAMERA_LINES_H

#include <map>
#include <memory>
#include <string>

#include "actions/frame_line.h"
#include "config.h"

namespace velandrix::bridge {

// Opens one line: a serial device (or pseudo-terminal) set to raw bytes with its settings, a TCP
// connection, or a UDP socket (with VISCA over IP framing when asked).
Checked<std::unique_ptr<actions::FrameLine>> OpenLine(const LineConfig& line);

class CameraLines {
  public:
    // The shared line of `line`, opened at its first use; two configurations of one device
    // with different settings are refused.
    Checked<std::shared_ptr<actions::SharedLine>> LineFor(const LineConfig& line);

  private:
    struct Opened {
        LineConfig config;
        std::shared_ptr<actions::SharedLine> line;
    };
    std::map<std::string, Opened> lines_;  // by kind and place
};

}  // namespace velandrix::bridge

#endif
