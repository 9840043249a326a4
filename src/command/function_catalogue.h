// The function identifiers, fixed for every definition, and the function groups a definition
// declares in its PANEL attribute.
#ifndef VELANDRIX_COMMAND_FUNCTION_CATALOGUE_H
#define VELANDRIX_COMMAND_FUNCTION_CATALOGUE_H

#include <array>
#include <cstddef>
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

// The distinct function names by their words, one name to a slot: the multiplier is one under
// which no two of them share a slot (function_catalogue.cpp checks it when it fills the table),
// so that a name is looked for in one slot only.
constexpr std::size_t kShortNameSlots = 64;
constexpr uint64_t kShortNameMultiplier = 0x7259544b032513d3ull;

constexpr std::size_t HomeSlotOf(ShortName name) {
    return static_cast<std::size_t>(((name.low + name.high) * kShortNameMultiplier) >> 58);
}

struct ShortNameSlot {
    ShortName name = kNoShortName;  // an empty slot's words are no name's
    int8_t first = 0;               // the name's first identifier
    int8_t count = 0;
};
extern const std::array<ShortNameSlot, kShortNameSlots> kShortNameSlotTable;

// The same for a name read as a ShortName (every function name is one): one hash of the two
// words, one slot and one compare, inlined into the caller.
inline bool FunctionIdsOf(ShortName name, int32_t& first, int32_t& count) {
    const ShortNameSlot& slot = kShortNameSlotTable[HomeSlotOf(name)];
    if (!(slot.name == name)) {
        return false;
    }
    // The table holds identifiers of functions only, which the caller's lookups need not check.
    if (slot.first < kFirstFunctionId || slot.first > kLastFunctionId) {
        __builtin_unreachable();
    }
    first = slot.first;
    count = slot.count;
    return true;
}

// The PANEL list text of a definition: "8,PANTILT,MOVE,..." (a trailing comma dropped), or "0".
std::string PanelListText(const CProtocol& definition);

}  // namespace velandrix

#endif
