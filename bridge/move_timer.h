// The end of a continuous move: a ContinuousMove with a Timeout (or the configuration's
// default) is stopped when the time runs out, unless a later move or stop of the same axes came
// first. One thread per camera waits for the nearest deadline and then calls its owner, which
// takes the expired axes (TakeExpired) under the same lock as its moves, so that a move that
// comes just as the time runs out is not stopped.
#ifndef VELANDRIX_BRIDGE_MOVE_TIMER_H
#define VELANDRIX_BRIDGE_MOVE_TIMER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velandrix::bridge {

class MoveTimer {
  public:
    using Clock = std::chrono::steady_clock;
    // Called on the timer's thread when a deadline has passed.
    using StopAxes = std::function<void()>;
    struct Axes {
        bool panTilt = false;
        bool zoom = false;
    };

    explicit MoveTimer(StopAxes stop);
    ~MoveTimer();
    MoveTimer(const MoveTimer&) = delete;
    MoveTimer& operator=(const MoveTimer&) = delete;

    // A move of these axes that is to stop at `deadline`.
    void Arm(bool panTilt, bool zoom, Clock::time_point deadline);
    // A stop (or a move without end) of these axes: their deadlines are dropped.
    void Disarm(bool panTilt, bool zoom);
    // The axes whose deadline has passed, now disarmed.
    Axes TakeExpired();

  private:
    void Run();

    StopAxes stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> panTilt_;
    std::optional<Clock::time_point> zoom_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace velandrix::bridge

#endif
