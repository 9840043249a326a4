#include "simulator/camera_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "simulator/event_log.h"
#include "transport/sockets.h"

namespace velandrix::simulator {
namespace {

using transport::Duration;
using transport::ErrorKind;

// The wait of the next read: the idle interval, or less when the end comes sooner.
Duration NextWait(std::optional<double> end, double now) {
    if (!end) {
        return CameraServer::kIdleInterval;
    }
    const auto left = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(std::max(0.0, *end - now)));
    return std::clamp(left, Duration{1}, CameraServer::kIdleInterval);
}

}  // namespace

CameraServer::CameraServer(transport::Line& line, VirtualCamera& camera, LogSink log)
    : line_(line),
      listening_(dynamic_cast<const transport::ListeningLine*>(&line) != nullptr),
      camera_(camera),
      log_(std::move(log)),
      start_(camera.Now()) {}

transport::Result<void> CameraServer::Run(const transport::StopFlag& stop,
                                          std::optional<double> seconds) {
    const std::optional<double> end =
        seconds ? std::optional<double>(camera_.Now() + *seconds) : std::nullopt;
    const auto handle = [this](FrameEvent&& event) { Handle(std::move(event)); };
    while (!stop.Raised() && !(end && camera_.Now() >= *end)) {
        transport::Result<transport::Bytes> read = line_.Read(NextWait(end, camera_.Now()), &stop);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (read) {
                camera_.Receive(read.Value().data(), read.Value().size(), handle);
            } else if (read.GetError().kind == ErrorKind::kTimeout) {
                camera_.Idle(handle);
            } else if (read.GetError().kind != ErrorKind::kInterrupted) {
                return read.GetError();
            }
            if (stateRequested_.exchange(false)) {
                log_(StateJson(camera_.State(), start_));
            }
        }
        if (writeError_) {
            return *writeError_;
        }
    }
    return {};
}

CameraState CameraServer::State() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return camera_.State();
}

// The replies go out before the log line is written, so that the log costs a reply no time.
void CameraServer::Handle(FrameEvent&& event) {
    for (const Bytes& reply : event.replies) {
        const transport::Result<void> written = line_.Write(reply, kWriteTimeout);
        // A listener whose peer went away, reset or stopped reading (the line drops it) keeps
        // serving the others.
        if (!written && !listening_ && written.GetError().kind != ErrorKind::kNoPeer &&
            !writeError_) {
            writeError_ = written.GetError();
        }
    }
    log_(EventJson(event, start_));
}

}  // namespace velandrix::simulator
