#include "command/byte_list.h"

#include <algorithm>

#include "definition/text_numbers.h"

namespace velandrix {
namespace {

// Reads the item that starts at `p` and returns where it ends: at its comma or at `end`. Only
// the low 8 bits of the number count, so only its last two digits matter.
const char* ReadItem(const char* p, const char* end, uint8_t& byte) {
    uint32_t value = 0;
    if (end - p >= 2 && p[0] == '0' && p[1] == 'x') {
        int digit;
        for (p += 2; p < end && (digit = HexValueOf(*p)) >= 0; ++p) {
            value = (value << 4) | static_cast<uint32_t>(digit);
        }
    }
    byte = static_cast<uint8_t>(value);
    while (p < end && *p != ',') {
        ++p;
    }
    return p;
}

}  // namespace

uint8_t ReadByteItem(std::string_view item) {
    uint8_t byte = 0;
    ReadItem(item.data(), item.data() + item.size(), byte);
    return byte;
}

bool ParseByteList(std::string_view text, uint8_t* bytes, std::size_t capacity,
                   std::size_t& count) {
    const std::size_t items =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    if (items > capacity) {
        return false;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    for (std::size_t i = 0; i < items; ++i) {
        p = ReadItem(p, end, bytes[i]);
        p += p < end ? 1 : 0;  // past the comma
    }
    count = items;
    return true;
}

}  // namespace velandrix
