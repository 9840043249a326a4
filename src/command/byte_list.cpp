#include "command/byte_list.h"

#include "base/text_numbers.h"

namespace velandrix {
namespace {

// The hexadecimal digits after the "0x" that begins an item at `p`: none without the prefix.
struct ItemDigits {
    const char* first;
    const char* end;
    uint32_t value;  // only the low 8 bits matter, so only the last two digits
};

ItemDigits ReadItemDigits(const char* p, const char* end) {
    ItemDigits digits{p, p, 0};
    if (end - p >= 2 && p[0] == '0' && p[1] == 'x') {
        int digit;
        for (digits.first = digits.end = p + 2;
             digits.end < end && (digit = HexValueOf(*digits.end)) >= 0; ++digits.end) {
            digits.value = (digits.value << 4) | static_cast<uint32_t>(digit);
        }
    }
    return digits;
}

// Reads the item that starts at `p` and returns where it ends: at its comma or at `end`.
const char* ReadItem(const char* p, const char* end, uint8_t& byte) {
    const ItemDigits digits = ReadItemDigits(p, end);
    byte = static_cast<uint8_t>(digits.value);
    p = digits.end;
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

ByteItemForm ClassifyByteItem(std::string_view item) {
    const char* const end = item.data() + item.size();
    const ItemDigits digits = ReadItemDigits(item.data(), end);
    const auto count = static_cast<std::size_t>(digits.end - digits.first);
    if (count == 0) {
        return ByteItemForm::kNoDigits;
    }
    if (digits.end != end) {
        return ByteItemForm::kTextAfterDigits;
    }
    return count > 2 ? ByteItemForm::kWide : ByteItemForm::kByte;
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
