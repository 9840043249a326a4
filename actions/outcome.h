// Errors as values for the camera actions: an action is done, or it says why not in one line.
#ifndef VELANDRIX_ACTIONS_OUTCOME_H
#define VELANDRIX_ACTIONS_OUTCOME_H

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velandrix::actions {

enum class ActionErrorKind {
    kUnsupported,  // the definition has no command for the action
    kBadArgument,  // a value the action cannot take (a preset number out of the definition's)
    kLine,         // the line did not take the bytes
    kNoReply,      // no position reply in time
};

struct ActionError {
    ActionErrorKind kind;
    std::string message;  // one line, ready to print
};

// The value of an action or the reason it has none; the layers above use it with errors of
// their own.
template <typename T, typename E = ActionError>
class [[nodiscard]] Outcome {
  public:
    Outcome(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Outcome(E error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return Ok(); }
    const T& Value() const& { return std::get<0>(outcome_); }
    T&& Value() && { return std::get<0>(std::move(outcome_)); }
    const E& Error() const { return std::get<1>(outcome_); }

  private:
    std::variant<T, E> outcome_;
};

// An action with no value: done, or the reason it was not.
template <typename E>
class [[nodiscard]] Outcome<void, E> {
  public:
    Outcome() = default;
    Outcome(E error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const E& Error() const { return *error_; }

  private:
    std::optional<E> error_;
};

using Done = Outcome<void>;

}  // namespace velandrix::actions

#endif
