// The bridge's log on standard error: one line per request (time, camera, operation, user,
// result), with --log-frames the bytes the request wrote; and notes of the bridge's own.
// Passwords and request bodies are never written; text from clients is kept to printable
// characters so that it cannot forge lines.
//
// Lines go through a bounded queue to a writer thread of the log's own, so that a stalled
// consumer (a paused terminal, a pipe nobody reads, a journal that stalls) never delays a
// request or a stop: when the queue is full, lines are dropped, and the next line written says
// how many were.
#ifndef VELANDRIX_BRIDGE_REQUEST_LOG_H
#define VELANDRIX_BRIDGE_REQUEST_LOG_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "actions/camera_actions.h"

namespace velandrix::bridge {

class RequestLog {
  public:
    static constexpr std::size_t kMaxQueued = 1024;

    RequestLog(std::ostream& out, bool frames);
    // Writes what is queued, waiting at most a second for a stalled consumer.
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    bool LogsFrames() const { return frames_; }
    void Request(const std::string& camera, const std::string& operation, const std::string& user,
                 const std::string& result, const std::vector<actions::SentFrame>& frames);
    void Note(const std::string& camera, const std::string& text);
    // Waits until every queued line is written, at most `bound`; whether they all were.
    bool Flush(std::chrono::milliseconds bound = std::chrono::seconds(1));

  private:
    // What the writer thread and the log share; the writer keeps it alive when a stalled
    // consumer outlasts the log.
    struct Queue {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> lines;
        std::size_t dropped = 0;
        bool writing = false;  // a line is being written
        bool ending = false;
    };
    static void Write(std::shared_ptr<Queue> queue, std::ostream& out);
    void Line(const std::string& text);

    bool frames_;
    std::shared_ptr<Queue> queue_;
};

// The frames the camera's actions wrote since `start`, oldest first.
std::vector<actions::SentFrame> FramesSince(const actions::CameraActions& actions,
                                            std::chrono::system_clock::time_point start);

// `text` with every byte outside printable ASCII, and every blank, as "?".
std::string Printable(const std::string& text);

}  // namespace velandrix::bridge

#endif
