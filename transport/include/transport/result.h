// Errors as values: every operation of the transport layer returns a Result, which holds either
// its value or an Error with a kind (for a caller's decisions: a timeout is normal for a monitor,
// fatal for send) and one line of text that names the line and the reason, ready to print.
#ifndef VELANDRIX_TRANSPORT_RESULT_H
#define VELANDRIX_TRANSPORT_RESULT_H

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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
class [[nodiscard]] Result {
  public:
    // Implicit, so that a function returns its value or its error as it is.
    template <typename U = T, typename = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                                          !std::is_same_v<std::decay_t<U>, Error>>>
    Result(U&& value) : outcome_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}
    // From the result of a value that converts, such as a pointer to a derived line.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U&&, T>>>
    Result(Result<U>&& other)
        : outcome_(other.Ok() ? Outcome(std::in_place_index<0>, std::move(other).Value())
                              : Outcome(std::in_place_index<1>, other.GetError())) {}

    bool Ok() const { return std::holds_alternative<T>(outcome_); }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    T& Value() & { return std::get<T>(outcome_); }
    const T& Value() const& { return std::get<T>(outcome_); }
    T&& Value() && { return std::get<T>(std::move(outcome_)); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // Only when !Ok().
    const Error& GetError() const { return std::get<Error>(outcome_); }

  private:
    using Outcome = std::variant<T, Error>;
    Outcome outcome_;
};

// An operation that has no value: done, or the reason it was not.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const Error& GetError() const { return *error_; }

  private:
    std::optional<Error> error_;
};

}  // namespace velandrix::transport

#endif
