// A line to or from a camera: a serial port, a pseudo-terminal, a TCP connection or listener, a
// UDP socket, or VISCA over IP framing on top of one. Every operation waits at most its timeout
// and gives its failure as a value (see result.h); no exception leaves a line.
//
// A line is used from one thread at a time. Reading can also be interrupted: a caller passes a
// StopFlag, which is checked at least every kStopCheckInterval while a read waits; raising it
// from a signal handler or another thread ends the wait with ErrorKind::kInterrupted.
#ifndef VELANDRIX_TRANSPORT_LINE_H
#define VELANDRIX_TRANSPORT_LINE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "transport/result.h"

namespace velandrix::transport {

using common::Bytes;
using Duration = std::chrono::milliseconds;

// How often a waiting read looks at its stop flag.
constexpr Duration kStopCheckInterval{100};

// A request to stop waiting. Raising it is safe in a signal handler (a lock-free atomic).
class StopFlag {
  public:
    void Raise() noexcept { raised_.store(true); }
    bool Raised() const noexcept { return raised_.load(); }

  private:
    std::atomic<bool> raised_{false};
};

class Line {
  public:
    virtual ~Line() = default;

    // Sends every byte within `timeout`; a serial line returns once the bytes have left the
    // port (tcdrain). A write that times out leaves the stream in an unknown state: the line
    // is closed. Errors: kTimeout, kClosed, kNoPeer (a listener nobody has spoken to), kSystem.
    virtual Result<void> Write(const Bytes& bytes, Duration timeout) = 0;

    // Waits up to `timeout` for bytes and returns what is there: at least one byte of a
    // stream, or one datagram whole. Errors: kTimeout, kInterrupted (when `stop` is raised),
    // kClosed (the other end closed the line, or Close was called), kRefused (a UDP peer with
    // nothing listening), kSystem.
    virtual Result<Bytes> Read(Duration timeout, const StopFlag* stop = nullptr) = 0;

    // Closes the line; reads and writes then fail with kClosed. Also done by the destructor.
    virtual void Close() = 0;

    // What the line is, for messages: the device path, the HOST:PORT connected to, or the
    // HOST:PORT listened on.
    virtual std::string Name() const = 0;

    // Who sent the bytes of the last read, as HOST:PORT, for a listener: the peer a Write goes
    // to. For any other line, Name().
    virtual std::string LastPeer() const { return Name(); }
};

}  // namespace velandrix::transport

#endif
