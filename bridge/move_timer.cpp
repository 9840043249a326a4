/*
 * Keeps one optional deadline for pan-tilt and one for zoom, and a thread that sleeps until the
 * nearer one. When it passes, the thread calls the owner back without saying which axes are due.
 * The owner asks TakeExpired, which reads the clock again, so a deadline moved or dropped
 * meanwhile stops nothing.
 */
#include "move_timer.h"

namespace velandrix::bridge {

MoveTimer::MoveTimer(StopAxes stop) : stop_(std::move(stop)), thread_([this] { Run(); }) {}

MoveTimer::~MoveTimer() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void MoveTimer::Arm(bool panTilt, bool zoom, Clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (panTilt) {
            panTilt_ = deadline;
        }
        if (zoom) {
            zoom_ = deadline;
        }
    }
    changed_.notify_all();
}

// No wake-up is needed: at the old deadline the thread calls back once, and TakeExpired finds
// nothing due.
void MoveTimer::Disarm(bool panTilt, bool zoom) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (panTilt) {
        panTilt_.reset();
    }
    if (zoom) {
        zoom_.reset();
    }
}

MoveTimer::Axes MoveTimer::TakeExpired() {
    std::lock_guard<std::mutex> hold(mutex_);
    const Clock::time_point now = Clock::now();
    const Axes expired{panTilt_ && *panTilt_ <= now, zoom_ && *zoom_ <= now};
    if (expired.panTilt) {
        panTilt_.reset();
    }
    if (expired.zoom) {
        zoom_.reset();
    }
    return expired;
}

void MoveTimer::Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!ending_) {
        const std::optional<Clock::time_point> next = panTilt_ && zoom_
                                                          ? std::min(*panTilt_, *zoom_)
                                                      : panTilt_ ? panTilt_
                                                                 : zoom_;
        if (!next) {
            changed_.wait(hold);
            continue;
        }
        if (changed_.wait_until(hold, *next) != std::cv_status::timeout) {
            continue;
        }
        // The callback is expected to call TakeExpired, which locks mutex_ itself, so holding it
        // here would deadlock.
        hold.unlock();
        stop_();
        hold.lock();
    }
}

}  // namespace velandrix::bridge
