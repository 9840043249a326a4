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

// The value of an action or the reason it has none.
template <typename T>
class [[nodiscard]] Outcome {
  public:
    Outcome(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Outcome(ActionError error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return Ok(); }
    const T& Value() const { return std::get<0>(outcome_); }
    const ActionError& Error() const { return std::get<1>(outcome_); }

  private:
    std::variant<T, ActionError> outcome_;
};

// An action with no value: done, or the reason it was not.
template <>
class [[nodiscard]] Outcome<void> {
  public:
    Outcome() = default;
    Outcome(ActionError error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    const ActionError& Error() const { return *error_; }

  private:
    std::optional<ActionError> error_;
};

using Done = Outcome<void>;

}  // namespace velandrix::actions

#endif
