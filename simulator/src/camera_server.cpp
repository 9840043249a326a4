/*
 * Serves a camera on a line in one loop: bytes read go to the camera, and each event it reports
 * comes back through a callback that writes the replies and then logs it. Replies due later wait
 * in a list, which also shortens the next read so that they leave on time. A mutex guards the
 * camera, held while a read's result is handled but not during the read itself. Write failures are
 * stored as they happen and end the loop after the current pass.
 */
#include "simulator/camera_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "simulator/event_log.h"
#include "transport/sockets.h"
#include "transport/visca_ip.h"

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
    // Time left below one tick, or already past, truncates to 0 and is raised to one tick, so the
    // loop never reads with a zero wait.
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
        const double now = camera_.Now();
        const std::optional<double> next = NextDue();
        // The earlier of the next reply and the end sets the wait: with a reply due at 10.2 and
        // the end at 10.5, it counts to 10.2.
        transport::Result<transport::Bytes> read =
            line_.Read(NextWait(next && (!end || *next < *end) ? next : end, now), &stop);
        {
            // The log sink runs under this lock, so a sink that calls State would lock the same
            // mutex twice.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (read) {
                camera_.Receive(read.Value().data(), read.Value().size(), handle);
            } else if (read.GetError().kind == ErrorKind::kTimeout) {
                camera_.Idle(handle);
            } else if (read.GetError().kind != ErrorKind::kInterrupted) {
                return read.GetError();
            }
            SendDue(camera_.Now());
            // Reading and clearing in one step keeps a request raised meanwhile; several raised
            // before one look give a single state line.
            if (stateRequested_.exchange(false)) {
                log_(StateJson(camera_.State(), start_));
            }
        }
        // The failure was stored inside the camera's callback, so the other events of the same
        // read are still handled and logged first.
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
    const std::string peer = line_.LastPeer();
    for (const Bytes& reply : event.replies) {
        Send(peer, reply);
    }
    auto* viscaIp = dynamic_cast<transport::ViscaIpCamera*>(&line_);
    for (const LaterReply& later : event.later) {
        pending_.push_back(
            {later, peer, viscaIp != nullptr ? viscaIp->LastSequence(peer) : std::nullopt});
    }
    log_(EventJson(event, start_));
    SendDue(camera_.Now());
}

void CameraServer::Send(const std::string& peer, const Bytes& reply) {
    auto* listener = dynamic_cast<transport::ListeningLine*>(&line_);
    Written(listener != nullptr ? listener->WriteTo(peer, reply, kWriteTimeout)
                                : line_.Write(reply, kWriteTimeout));
}

// A listener whose peer went away, reset or stopped reading (the line drops it) keeps serving the
// others; any other failure ends serving.
void CameraServer::Written(const transport::Result<void>& written) {
    if (!written && !listening_ && written.GetError().kind != ErrorKind::kNoPeer && !writeError_) {
        writeError_ = written.GetError();
    }
}

void CameraServer::SendDue(double now) {
    // Replies not yet due move to the front and the rest go out in frame order, not by due time:
    // with dues 5, 9, 3 at time 6, 9 stays and 5 goes before 3.
    const auto due =
        std::stable_partition(pending_.begin(), pending_.end(),
                              [now](const Pending& each) { return each.reply.due > now; });
    std::vector<Pending> sending(std::make_move_iterator(due),
                                 std::make_move_iterator(pending_.end()));
    pending_.erase(due, pending_.end());
    for (const Pending& each : sending) {
        SendLater(each);
    }
}

void CameraServer::SendLater(const Pending& pending) {
    auto* viscaIp = dynamic_cast<transport::ViscaIpCamera*>(&line_);
    if (viscaIp == nullptr || !pending.sequence) {
        Send(pending.peer, pending.reply.bytes);
        return;
    }
    Written(viscaIp->ReplyTo(pending.peer, *pending.sequence, pending.reply.bytes, kWriteTimeout));
}

std::optional<double> CameraServer::NextDue() const {
    std::optional<double> next;
    for (const Pending& each : pending_) {
        next = next ? std::min(*next, each.reply.due) : each.reply.due;
    }
    return next;
}

}  // namespace velandrix::simulator
