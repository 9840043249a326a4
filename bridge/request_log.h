// The bridge's log on standard error: one line per request (time, camera, operation, user,
// result), with --log-frames the bytes the request wrote; and notes of the bridge's own.
// Passwords and request bodies are never written; text from clients is kept to printable
// characters so that it cannot forge lines.
#ifndef VELANDRIX_BRIDGE_REQUEST_LOG_H
#define VELANDRIX_BRIDGE_REQUEST_LOG_H

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "actions/camera_actions.h"

namespace velandrix::bridge {

class RequestLog {
  public:
    RequestLog(std::ostream& out, bool frames) : out_(out), frames_(frames) {}

    bool LogsFrames() const { return frames_; }
    void Request(const std::string& camera, const std::string& operation, const std::string& user,
                 const std::string& result, const std::vector<actions::SentFrame>& frames);
    void Note(const std::string& camera, const std::string& text);

  private:
    void Line(const std::string& text);

    std::ostream& out_;
    bool frames_;
    std::mutex mutex_;
};

// The frames the camera's actions wrote since `start`, oldest first.
std::vector<actions::SentFrame> FramesSince(const actions::CameraActions& actions,
                                            std::chrono::system_clock::time_point start);

// `text` with every byte outside printable ASCII, and every blank, as "?".
std::string Printable(const std::string& text);

}  // namespace velandrix::bridge

#endif
