// The line the camera actions write frames to and read replies from. The transport layer's
// lines are adapted to it in one file (bridge/), and the tests give a fake one.
#ifndef VELANDRIX_ACTIONS_FRAME_LINE_H
#define VELANDRIX_ACTIONS_FRAME_LINE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/bytes.h"
#include "common/result.h"

namespace velandrix::actions {

using common::Bytes;
using Milliseconds = std::chrono::milliseconds;

class FrameLine {
  public:
    virtual ~FrameLine() = default;
    // Sends every byte, or says why the line did not take them.
    virtual common::Result<void, std::string> Write(const Bytes& bytes) = 0;
    // What arrives within `timeout`: at least one byte, or empty when nothing came in time or
    // the line failed.
    virtual Bytes Read(Milliseconds timeout) = 0;
};

// One line that several cameras share (cameras chained on one serial line): each write, and
// each request with its reply, has the line to itself, so frames never interleave and a reply
// is read by the camera that asked for it.
class SharedLine {
  public:
    explicit SharedLine(std::unique_ptr<FrameLine> line) : line_(std::move(line)) {}

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    // Only with the lock held.
    FrameLine& Line() { return *line_; }

  private:
    std::unique_ptr<FrameLine> line_;
    std::mutex mutex_;
};

}  // namespace velandrix::actions

#endif
