#include "command/byte_list.h"

#include <algorithm>

#include "command/hex_numbers.h"

namespace velandrix {

uint8_t ReadByteItem(std::string_view item) {
    uint64_t value = 0;
    if (!HasHexPrefix(item, false) || ReadHexDigits(item.substr(2), value) == 0) {
        return 0x00;
    }
    return static_cast<uint8_t>(value);
}

bool ParseByteList(std::string_view text, uint8_t* bytes, std::size_t capacity,
                   std::size_t& count) {
    const std::size_t items =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    if (items > capacity) {
        return false;
    }
    for (std::size_t i = 0; i < items; ++i) {
        const std::size_t comma = text.find(',');
        bytes[i] = ReadByteItem(text.substr(0, comma));
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    count = items;
    return true;
}

}  // namespace velandrix
