// Errors as values for every tool layer: an operation returns its value or the reason it has none.
// The reason is the layer's own (the transport's Error with its kind, the actions' ActionError, a
// line of text); the shape is this one.
#ifndef VELANDRIX_COMMON_RESULT_H
#define VELANDRIX_COMMON_RESULT_H

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velandrix::common {

template <typename T, typename E>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<std::decay_t<T>, std::decay_t<E>>,
                  "a value and a reason of one type could not be told apart");

  public:
    // Implicit, so that a function returns its value or its reason as it is.
    template <typename U = T, typename = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                                          !std::is_same_v<std::decay_t<U>, E>>>
    Result(U&& value) : outcome_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(E error) : outcome_(std::in_place_index<1>, std::move(error)) {}
    // From the result of a value that converts, such as a pointer to a derived line.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U&&, T>>>
    Result(Result<U, E>&& other)
        : outcome_(other.Ok() ? Outcome(std::in_place_index<0>, std::move(other).Value())
                              : Outcome(std::in_place_index<1>, other.GetError())) {}

    bool Ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    T& Value() & { return std::get<0>(outcome_); }
    const T& Value() const& { return std::get<0>(outcome_); }
    T&& Value() && { return std::get<0>(std::move(outcome_)); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // Only when !Ok().
    const E& GetError() const { return std::get<1>(outcome_); }

  private:
    using Outcome = std::variant<T, E>;
    Outcome outcome_;
};

// An operation that has no value: done, or the reason it was not.
template <typename E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    // Only when !Ok().
    const E& GetError() const { return *error_; }

  private:
    std::optional<E> error_;
};

}  // namespace velandrix::common

#endif
