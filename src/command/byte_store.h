// The byte store in which a relative command is assembled.
#ifndef VELANDRIX_COMMAND_BYTE_STORE_H
#define VELANDRIX_COMMAND_BYTE_STORE_H

#include <array>
#include <cstdint>

#include "definition/limits.h"

namespace velandrix {

// Positions 0..127, all 0x00 when assembly starts; a command of n bytes stands at positions 1..n,
// so that checksum texts and the address position count bytes from 1.
using ByteStore = std::array<uint8_t, kByteStoreSize>;

}  // namespace velandrix

#endif
