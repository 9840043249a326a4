// A stop flag raised by signals (Ctrl-C, SIGTERM), for a monitor that waits on a line until it
// is told to stop: pass Flag() to the line's reads, which then end with kInterrupted within
// kStopCheckInterval of the signal. The first signal is caught (by an Asio signal set on a
// thread of its own); after it, and once the object is gone, the signals have their default
// handling again, so that a second Ctrl-C ends a program that does not stop.
#ifndef VELANDRIX_TRANSPORT_SIGNAL_STOP_H
#define VELANDRIX_TRANSPORT_SIGNAL_STOP_H

#include <csignal>
#include <initializer_list>
#include <memory>

#include "transport/line.h"

namespace velandrix::transport {

class SignalStop {
  public:
    explicit SignalStop(std::initializer_list<int> signals = {SIGINT, SIGTERM});
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    const StopFlag& Flag() const { return flag_; }
    // The signal that raised the flag; 0 while none has come.
    int Signal() const { return signal_.load(); }

  private:
    struct Watch;

    StopFlag flag_;
    std::atomic<int> signal_{0};
    std::unique_ptr<Watch> watch_;
};

}  // namespace velandrix::transport

#endif
