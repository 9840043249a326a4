// The byte store in which a relative command is assembled.
#ifndef VELANDRIX_COMMAND_BYTE_STORE_H
#define VELANDRIX_COMMAND_BYTE_STORE_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "definition/limits.h"

namespace velandrix {

// Positions 0..127, all 0x00 when assembly starts; a command of n bytes stands at positions 1..n,
// so that checksum texts and the address position count bytes from 1.
using ByteStore = std::array<uint8_t, kByteStoreSize>;

// A byte store as it would be filled, read without filling it: the command's bytes at positions
// 1..count, the address byte at its position (inside the command or not), 0x00 elsewhere.
struct ByteStoreView {
    const uint8_t* bytes;
    std::size_t count;
    std::size_t addressPosition;
    uint8_t addressByte;

    uint8_t At(std::size_t position) const {
        if (position == addressPosition) {
            return addressByte;
        }
        return position >= 1 && position <= count ? bytes[position - 1] : uint8_t{0};
    }

    ByteStore Fill() const {
        ByteStore store{};
        std::copy(bytes, bytes + count, store.begin() + 1);
        store[addressPosition] = addressByte;
        return store;
    }
};

// Copies `count` bytes (at most kByteStoreSize). Commands are short: up to 16 bytes they are
// moved as two words of eight, four or one bytes that may overlap, without a call or a string
// instruction.
inline void CopyCommandBytes(uint8_t* to, const uint8_t* from, std::size_t count) {
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count > 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

// A filled store seen as a view: position 0 stands in for the address.
inline ByteStoreView ViewOf(const ByteStore& store) {
    return ByteStoreView{store.data() + 1, kByteStoreSize - 1, 0, store[0]};
}

}  // namespace velandrix

#endif
