// The byte list of a command text: "0xFF,0x01,0x00,0x04,0x0C,0x00,0x11".
#ifndef VELANDRIX_COMMAND_BYTE_LIST_H
#define VELANDRIX_COMMAND_BYTE_LIST_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velandrix {

// One item: "0x" (lower-case x) and hexadecimal digits up to the first other character give the
// low 8 bits of that number; anything else (an empty item, a placeholder such as Z_HI, a number
// without the prefix or with an upper-case X) gives 0x00.
uint8_t ReadByteItem(std::string_view item);

// How ReadByteItem reads an item (one, without its comma).
enum class ByteItemForm {
    kByte,             // "0x" and one or two digits
    kWide,             // "0x" and more digits: only their low 8 bits count
    kTextAfterDigits,  // "0x", digits and other characters, which are ignored
    kNoDigits,         // no "0x" followed by a digit: 0x00
};
ByteItemForm ClassifyByteItem(std::string_view item);

// Reads the items of `text`, separated by commas and not trimmed (an empty text is one item, a
// trailing comma adds an empty one), into bytes[0..count). False, with `count` untouched and
// what `bytes` holds unspecified, when there are more than `capacity` items.
bool ParseByteList(std::string_view text, uint8_t* bytes, std::size_t capacity, std::size_t& count);

}  // namespace velandrix

#endif
