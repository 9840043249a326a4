// Relative commands as the command, identify and send subcommands ask for them.
#ifndef VELANDRIX_CLI_RELATIVE_COMMAND_H
#define VELANDRIX_CLI_RELATIVE_COMMAND_H

#include <cstdint>
#include <string>
#include <string_view>

#include "bytes.h"
#include "definition_choice.h"

namespace velandrix::cli {

// The command of `function` (a function name, or a function identifier in decimal) for camera
// `address` and first parameter `parameter`; false when the library builds none.
bool TryRelativeCommand(CPTZInterface& handle, std::string_view function, int32_t address,
                        int32_t parameter, Bytes& bytes);

// The same, failing as "not done" with the reason when there is no command: no such identifier,
// no such function (with the closest names), no line for the parameter (with the parameters
// there are), or a line from which the library builds nothing.
Bytes RelativeCommand(const LoadedDefinition& loaded, const std::string& function,
                      int32_t address, int32_t parameter);

}  // namespace velandrix::cli

#endif
