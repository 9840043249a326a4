// Working limits of the library, checked where each applies.
#ifndef VELANDRIX_DEFINITION_LIMITS_H
#define VELANDRIX_DEFINITION_LIMITS_H

#include <cstddef>

namespace velandrix {

// A definition line holds at most this many characters (tabs and carriage returns not counted).
constexpr std::size_t kMaxLineLength = 1023;
// A relative command holds at most this many bytes (byte store positions 1..127).
constexpr std::size_t kMaxCommandBytes = 127;
// A byte store: positions 0..127.
constexpr std::size_t kByteStoreSize = 128;
// An absolute-position template holds at most this many items.
constexpr std::size_t kMaxTemplateItems = 128;
// A function name asked for by name holds at most this many characters.
constexpr std::size_t kMaxFunctionNameLength = 127;

}  // namespace velandrix

#endif
