// The one-line errors that the lines give, from Asio's error codes and the waits' outcomes.
#ifndef VELANDRIX_TRANSPORT_ERRORS_H
#define VELANDRIX_TRANSPORT_ERRORS_H

#include <asio.hpp>
#include <string>

#include "event_loop.h"
#include "transport/result.h"

namespace velandrix::transport {

// The system's reason, lower case first, as it reads after a colon.
std::string Reason(const asio::error_code& error);
std::string Reason(int errnoValue);

std::string Milliseconds(Duration duration);

// "cannot WHAT: reason" of kind kSystem.
Error SystemError(const std::string& what, const asio::error_code& error);

// "nothing from NAME within 500 ms" or "waiting for NAME was interrupted".
Error WaitError(Wait wait, const std::string& name, Duration timeout);

// A read or a write that failed: the other end closed or refused, the line is closed, or
// another failure of the system.
Error ReadError(const std::string& name, const asio::error_code& error);
Error WriteError(const std::string& name, const asio::error_code& error);

Error ClosedError(const std::string& name);
Error WriteTimeoutError(const std::string& name, Duration timeout);

}  // namespace velandrix::transport

#endif
