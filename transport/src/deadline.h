// A point in time that a wait made of several waits must end by.
#ifndef VELANDRIX_TRANSPORT_DEADLINE_H
#define VELANDRIX_TRANSPORT_DEADLINE_H

#include <chrono>

#include "transport/line.h"

namespace velandrix::transport {

class Deadline {
  public:
    explicit Deadline(Duration timeout) : end_(Clock::now() + timeout) {}

    // The time left, zero once it has passed.
    Duration Left() const {
        const auto left = std::chrono::ceil<Duration>(end_ - Clock::now());
        return left > Duration::zero() ? left : Duration::zero();
    }
    bool Passed() const { return Clock::now() >= end_; }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point end_;
};

}  // namespace velandrix::transport

#endif
