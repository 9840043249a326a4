#include "command/byte_list.h"

#include "base/text_numbers.h"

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

// The item most lists are made of: "0x" and two hexadecimal digits, then a comma or the end.
bool ReadPlainItem(const char* p, const char* end, uint8_t& byte) {
    if (end - p < 4 || p[0] != '0' || p[1] != 'x' || (end - p > 4 && p[4] != ',')) {
        return false;
    }
    const int high = HexValueOf(p[2]);
    const int low = HexValueOf(p[3]);
    if ((high | low) < 0) {
        return false;
    }
    byte = static_cast<uint8_t>(high << 4 | low);
    return true;
}

}  // namespace

uint8_t ReadByteItem(std::string_view item) {
    uint8_t byte = 0;
    ReadItem(item.data(), item.data() + item.size(), byte);
    return byte;
}

bool ParseByteList(std::string_view text, uint8_t* bytes, std::size_t capacity,
                   std::size_t& count) {
    const char* p = text.data();
    const char* const end = p + text.size();
    std::size_t items = 0;
    for (;; ++p) {  // past the comma
        if (items == capacity) {
            return false;
        }
        if (ReadPlainItem(p, end, bytes[items])) {
            p += 4;
        } else {
            p = ReadItem(p, end, bytes[items]);
        }
        ++items;
        if (p == end) {
            break;
        }
    }
    count = items;
    return true;
}

}  // namespace velandrix
