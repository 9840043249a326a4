// The function identifiers, fixed for every definition, and the function groups a definition
// declares in its PANEL attribute.
#ifndef VELANDRIX_COMMAND_FUNCTION_CATALOGUE_H
#define VELANDRIX_COMMAND_FUNCTION_CATALOGUE_H

#include <cstdint>
#include <string>

#include "definition/line_index.h"
#include "definition/protocol.h"

namespace velandrix {

constexpr int32_t kFirstFunctionId = 2;
constexpr int32_t kLastFunctionId = 40;

// The name of a function identifier (2..40) with its hash; null for any other identifier.
const NameKey* FunctionNameKey(int32_t functionId);

// The identifiers whose name is `name`: `count` of them from `first` (identifiers that share a
// name stand next to each other). False when it names no function.
bool FunctionIdsOf(NameKey name, int32_t& first, int32_t& count);

// The PANEL list text of a definition: "8,PANTILT,MOVE,..." (a trailing comma dropped), or "0".
std::string PanelListText(const CProtocol& definition);

}  // namespace velandrix

#endif
