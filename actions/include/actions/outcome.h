// Errors as values for the camera actions: an action is done, or it says why not in one line.
#ifndef VELANDRIX_ACTIONS_OUTCOME_H
#define VELANDRIX_ACTIONS_OUTCOME_H

#include <string>

#include "common/result.h"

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
using Outcome = common::Result<T, E>;

using Done = Outcome<void>;

}  // namespace velandrix::actions

#endif
