// The functions a loaded definition holds, as the functions, command and identify subcommands
// show them.
#ifndef VELANDRIX_CLI_FUNCTION_LIST_H
#define VELANDRIX_CLI_FUNCTION_LIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interface/camera.h"

namespace velandrix::cli {

const velandrix::FunctionInfo* FindFunction(const std::vector<velandrix::FunctionInfo>& functions,
                                            std::string_view name);
std::vector<std::string> FunctionNames(const std::vector<velandrix::FunctionInfo>& functions);
// Parameters with runs folded: "1-32", "0,2-5", "-1-1"; "none" for an empty list.
std::string FoldParameters(const std::vector<int32_t>& parameters);
// "2", "31,32", or "-" for a name without an identifier.
std::string IdsText(const std::vector<int32_t>& ids);

}  // namespace velandrix::cli

#endif
