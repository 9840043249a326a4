// The lines to the cameras of a configuration, opened once each by the transport layer:
// cameras that name the same serial port, TCP or UDP endpoint share one line, one frame at a
// time. This file is the one place where the transport's lines meet the camera actions.
//
// A lost line comes back: the next action that writes to it opens it again, and while it is
// lost a watch opens it again at most every kRetryEvery. The watch also reads an idle open line
// (when nobody holds it), so that a peer that closed or a device that went away is seen as lost
// before the next action. Each loss and each return is noted once, under the names of the
// cameras on the line.
#ifndef VELANDRIX_BRIDGE_CAMERA_LINES_H
#define VELANDRIX_BRIDGE_CAMERA_LINES_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "actions/frame_line.h"
#include "actions/reopening_line.h"
#include "bridge/config.h"

namespace velandrix::bridge {

constexpr std::chrono::seconds kRetryEvery{1};

// Where the state of a line is told: the cameras on it and the text ("line lost: ...").
using LineNote = std::function<void(const std::string& cameras, const std::string& text)>;

class CameraLines {
  public:
    explicit CameraLines(LineNote note) : note_(std::move(note)) {}
    ~CameraLines();
    CameraLines(const CameraLines&) = delete;
    CameraLines& operator=(const CameraLines&) = delete;

    // The shared line of `line` for the camera `camera`, opened at its first use; two
    // configurations of one device with different settings are refused.
    Checked<std::shared_ptr<actions::SharedLine>> LineFor(const LineConfig& line,
                                                          const std::string& camera);
    // Starts the watch (once every line is opened).
    void Watch();

  private:
    struct Opened {
        LineConfig config;
        std::shared_ptr<actions::SharedLine> line;
        actions::ReopeningLine* reopening;  // owned by line
        std::string cameras;                // their names, comma-separated
    };
    void WatchLines();
    static void Check(Opened& opened);

    LineNote note_;
    std::map<std::string, Opened> lines_;  // by kind and place
    std::mutex mutex_;                     // for stopping_
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watch_;
};

}  // namespace velandrix::bridge

#endif
