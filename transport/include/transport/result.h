// Errors as values: every operation of the transport layer returns a Result, which holds either
// its value or an Error with a kind (for a caller's decisions: a timeout is normal for a monitor,
// fatal for send) and one line of text that names the line and the reason, ready to print.
#ifndef VELANDRIX_TRANSPORT_RESULT_H
#define VELANDRIX_TRANSPORT_RESULT_H

#include <string>

#include "common/result.h"

namespace velandrix::transport {

enum class ErrorKind {
    kTimeout,       // nothing arrived (or could be sent, or connected) in time
    kInterrupted,   // the caller's stop flag was raised while waiting
    kClosed,        // the other end closed the line, or the line was closed
    kRefused,       // a connection or a datagram was refused: nothing listens there
    kHostNotFound,  // a host name that does not resolve
    kBadEndpoint,   // a HOST:PORT text that cannot be one
    kNotTerminal,   // a serial path that is not a terminal device
    kSettings,      // line settings that cannot be asked for or that the line did not take
    kNoPeer,        // a listener asked to write before any peer has spoken
    kProtocol,      // bytes that break the protocol (a VISCA reply or header that cannot be)
    kSystem,        // any other failure of the system (opening, binding, reading, writing)
};

struct Error {
    ErrorKind kind;
    std::string message;  // one line, no trailing period: "cannot connect to ...: ..."
};

// The value of an operation or the reason it has none.
template <typename T>
using Result = common::Result<T, Error>;

}  // namespace velandrix::transport

#endif
