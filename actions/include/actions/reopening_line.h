// The camera's line as the camera actions see it (actions::FrameLine), over a line of the
// transport layer that can be lost and opened again: a device unplugged, a connection closed.
// A failed write or read marks the line lost with the reason; Reopen opens it again the way it
// was first opened. While lost, writes fail at once and reads return nothing.
#ifndef VELANDRIX_ACTIONS_REOPENING_LINE_H
#define VELANDRIX_ACTIONS_REOPENING_LINE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "actions/frame_line.h"
#include "transport/line.h"

namespace velandrix::actions {

using LineOpener = std::function<transport::Result<std::unique_ptr<transport::Line>>()>;

class ReopeningLine final : public FrameLine {
  public:
    // `line` is open; `opener` opens it again after a loss.
    ReopeningLine(std::unique_ptr<transport::Line> line, LineOpener opener);

    common::Result<void, std::string> Write(const Bytes& bytes) override;
    Bytes Read(Milliseconds timeout) override;

    bool Lost() const { return line_ == nullptr; }
    // Why the line was lost, or why it could not be opened again since.
    const std::string& Problem() const { return problem_; }
    // Tries to open the line again; true when it is open.
    bool Reopen();
    // The line's name as it was first opened (the device, HOST:PORT).
    const std::string& Name() const { return name_; }
    // The writes that the line took, counted from the start.
    uint64_t Writes() const { return writes_; }

  private:
    void Lose(const std::string& reason);

    std::unique_ptr<transport::Line> line_;
    LineOpener opener_;
    std::string name_;
    std::string problem_;
    uint64_t writes_ = 0;
};

}  // namespace velandrix::actions

#endif
