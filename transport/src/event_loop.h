// One io_context for one line object, run by the thread that calls the line, in slices short
// enough to look at a stop flag, until what the line waits for has happened or its time is up.
#ifndef VELANDRIX_TRANSPORT_EVENT_LOOP_H
#define VELANDRIX_TRANSPORT_EVENT_LOOP_H

#include <algorithm>
#include <asio.hpp>
#include <optional>

#include "deadline.h"
#include "transport/line.h"

namespace velandrix::transport {

enum class Wait { kDone, kTimedOut, kInterrupted };

class EventLoop {
  public:
    asio::io_context& Context() { return io_; }

    // Runs handlers until done() holds, `timeout` has passed, or `stop` is raised.
    template <typename Done>
    Wait RunUntil(Done done, Duration timeout, const StopFlag* stop) {
        const Deadline deadline(timeout);
        for (;;) {
            if (done()) {
                return Wait::kDone;
            }
            if (stop != nullptr && stop->Raised()) {
                return Wait::kInterrupted;
            }
            if (deadline.Passed()) {
                // What is ready at the last moment still counts, even with no time at all.
                Poll();
                return done() ? Wait::kDone : Wait::kTimedOut;
            }
            RunOneFor(std::min(deadline.Left(), kStopCheckInterval));
        }
    }

    // Runs handlers until done() holds, for a handler that is sure to come soon: that of an
    // operation just cancelled.
    template <typename Done>
    void RunUntil(Done done) {
        while (!done()) {
            RunOneFor(kStopCheckInterval);
        }
    }

    // Starts an operation with start(handler) and runs it to its end within `timeout`. When the
    // time is up, cancel() ends it and its handler is run before returning, so that nothing of
    // it outlives the call. The operation's error code, or nothing when it timed out.
    template <typename Start, typename Cancel>
    std::optional<asio::error_code> Complete(Start start, Cancel cancel, Duration timeout) {
        std::optional<asio::error_code> outcome;
        start([&outcome](const asio::error_code& error, auto&&...) { outcome = error; });
        const auto finished = [&outcome] { return outcome.has_value(); };
        if (RunUntil(finished, timeout, nullptr) == Wait::kDone) {
            return outcome;
        }
        cancel();
        RunUntil(finished);
        // It may have completed in the moment before the cancel.
        if (*outcome == asio::error::operation_aborted) {
            return std::nullopt;
        }
        return outcome;
    }

  private:
    void RunOneFor(Duration slice) {
        Restart();
        io_.run_one_for(slice);
    }
    void Poll() {
        Restart();
        io_.poll();
    }
    void Restart() {
        if (io_.stopped()) {
            io_.restart();
        }
    }

    asio::io_context io_{1};  // one thread runs it
};

}  // namespace velandrix::transport

#endif
