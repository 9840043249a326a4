// Hexadecimal numbers in definition texts: byte items, address origins and checksum constants.
#ifndef VELANDRIX_BASE_HEX_NUMBERS_H
#define VELANDRIX_BASE_HEX_NUMBERS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velandrix {

// True when `text` begins with "0x", or also with "0X" when `upperCaseX` is set.
bool HasHexPrefix(std::string_view text, bool upperCaseX);

// Reads the hexadecimal digits at the start of `text` up to the first other character into
// `value` (modulo 2^64, so the low bits are always exact) and returns how many there were.
std::size_t ReadHexDigits(std::string_view text, uint64_t& value);

}  // namespace velandrix

#endif
