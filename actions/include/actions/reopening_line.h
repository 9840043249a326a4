// The camera's line as the camera actions see it (actions::FrameLine), over a line of the
// transport layer that can be lost and opened again: a device unplugged, a connection closed.
// A failed write or read marks the line lost with the reason; Reopen opens it again the way it
// was first opened. While lost, reads return nothing and a write first tries to open the line
// again where the line is made to (ReopenOnWrite), else it fails at once.
//
// The line itself is used with its SharedLine's lock held; its state (Lost, Problem, LostBecause)
// may be read from any thread at any time.
#ifndef VELANDRIX_ACTIONS_REOPENING_LINE_H
#define VELANDRIX_ACTIONS_REOPENING_LINE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "actions/frame_line.h"
#include "transport/line.h"

namespace velandrix::actions {

using LineOpener = std::function<transport::Result<std::unique_ptr<transport::Line>>()>;
// Told of each change of state: lost (with the reason) or back.
using LineChange = std::function<void(bool lost, const std::string& text)>;

class ReopeningLine final : public FrameLine {
  public:
    // `line` is open; `opener` opens it again after a loss.
    ReopeningLine(std::unique_ptr<transport::Line> line, LineOpener opener);

    common::Result<void, std::string> Write(const Bytes& bytes) override;
    Bytes Read(Milliseconds timeout) override;
    std::optional<std::string> LostBecause() const override;

    bool Lost() const { return lost_.load(); }
    // Why the line was lost, or why it could not be opened again since.
    std::string Problem() const;
    // Tries to open the line again; true when it is open.
    bool Reopen();
    // A write to the lost line tries to open it again first.
    void ReopenOnWrite() { reopenOnWrite_ = true; }
    // `change` is called, with the line's lock held, when the line is lost or back.
    void OnChange(LineChange change) { change_ = std::move(change); }
    // The line's name as it was first opened (the device, HOST:PORT).
    const std::string& Name() const { return name_; }
    // The writes that the line took, counted from the start.
    uint64_t Writes() const { return writes_; }

  private:
    void Lose(const std::string& reason);
    void SetProblem(const std::string& problem);

    std::unique_ptr<transport::Line> line_;
    LineOpener opener_;
    std::string name_;
    bool reopenOnWrite_ = false;
    LineChange change_;
    std::atomic<bool> lost_{false};
    mutable std::mutex problemMutex_;  // problem_ is read by status readers on other threads
    std::string problem_;
    uint64_t writes_ = 0;
};

}  // namespace velandrix::actions

#endif
