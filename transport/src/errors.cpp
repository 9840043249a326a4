/*
 * Turns Asio error codes, errno values and failed waits into the layer's Error values, each a kind
 * to decide on and one line that names the line and the reason. Read and write failures go through
 * one shared sorting first, so that a vanished peer or a closed line gets the same kind either
 * way; what it does not recognise becomes kSystem with the system's own text. Nothing here keeps
 * state or touches a line.
 */
#include "errors.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace velandrix::transport {
namespace {

std::string LowerFirst(std::string text) {
    if (!text.empty()) {
        // The cast matters: std::tolower is undefined for a negative char, which a localized
        // message may start with.
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

bool IsClosedByPeer(const asio::error_code& error) {
    return error == asio::error::eof || error == asio::error::connection_reset ||
           error == asio::error::broken_pipe;
}

// Closing a socket aborts its pending operations, while an operation started afterwards meets a
// bad descriptor; both mean this side closed.
bool IsClosedHere(const asio::error_code& error) {
    return error == asio::error::operation_aborted || error == asio::error::bad_descriptor;
}

Error PeerClosedError(const std::string& name) {
    return Error{ErrorKind::kClosed, name + " closed the connection"};
}

// The failures that a read and a write share; nothing when the error is another one.
std::optional<Error> EndOfLine(const std::string& name, const asio::error_code& error) {
    if (IsClosedByPeer(error)) {
        return PeerClosedError(name);
    }
    if (IsClosedHere(error)) {
        return ClosedError(name);
    }
    // A connected UDP socket learns of a missing listener from an earlier datagram, so the refusal
    // surfaces on a later call.
    if (error == asio::error::connection_refused) {
        return Error{ErrorKind::kRefused, name + " refused the datagram: nothing listens there"};
    }
    return std::nullopt;
}

}  // namespace

std::string Reason(const asio::error_code& error) {
    return LowerFirst(error.message());
}

std::string Reason(int errnoValue) {
    return LowerFirst(std::strerror(errnoValue));
}

std::string Milliseconds(Duration duration) {
    return std::to_string(duration.count()) + " ms";
}

// `what` is a verb phrase that continues "cannot", such as "read from NAME".
Error SystemError(const std::string& what, const asio::error_code& error) {
    return Error{ErrorKind::kSystem, "cannot " + what + ": " + Reason(error)};
}

// Every value but kInterrupted is reported as a timeout, so call this only for a wait that failed.
Error WaitError(Wait wait, const std::string& name, Duration timeout) {
    if (wait == Wait::kInterrupted) {
        return Error{ErrorKind::kInterrupted, "waiting for " + name + " was interrupted"};
    }
    return Error{ErrorKind::kTimeout, "nothing from " + name + " within " + Milliseconds(timeout)};
}

Error ReadError(const std::string& name, const asio::error_code& error) {
    // A terminal whose other end hung up (a pseudo-terminal's master closed) reads EIO or the
    // end of the file, whichever the kernel gives first: the same line gone.
    if (error == asio::error_code(EIO, asio::error::get_system_category())) {
        return PeerClosedError(name);
    }
    std::optional<Error> end = EndOfLine(name, error);
    return end ? *end : SystemError("read from " + name, error);
}

// Unlike in a read, EIO counts as a system failure here: "cannot write to /dev/pts/3: input/output
// error".
Error WriteError(const std::string& name, const asio::error_code& error) {
    std::optional<Error> end = EndOfLine(name, error);
    return end ? *end : SystemError("write to " + name, error);
}

Error ClosedError(const std::string& name) {
    return Error{ErrorKind::kClosed, name + " is closed"};
}

// Only words the error; the caller does the closing that the text announces.
Error WriteTimeoutError(const std::string& name, Duration timeout) {
    return Error{ErrorKind::kTimeout, "cannot write to " + name + " within " +
                                          Milliseconds(timeout) + "; the line is closed"};
}

}  // namespace velandrix::transport
