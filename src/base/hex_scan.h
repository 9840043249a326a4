// Hexadecimal numbers in templates, zoom rows and masks, read as the C library's scanf reads
// "%X", but without the locale, without a field buffer and without undefined behaviour.
#ifndef VELANDRIX_BASE_HEX_SCAN_H
#define VELANDRIX_BASE_HEX_SCAN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velandrix {

// Reads one number at `pos`: white space, an optional sign, an optional 0x or 0X prefix, then
// hexadecimal digits up to the first other character. The value is the number modulo 2^32,
// negated modulo 2^32 after a "-". A prefix without digits after it reads as 0 and is consumed,
// as the platform's scanf does. On success `pos` moves past the number; on failure (no digit)
// neither `pos` nor `value` changes.
bool ScanHexNumber(std::string_view text, std::size_t& pos, uint32_t& value);

// "%X" on a whole text: the number at its start, 0 when there is none.
uint32_t ReadHexNumber(std::string_view text);

// "%X,%X": how many of the two numbers could be read (0, 1 or 2). The comma must follow the
// first number at once; white space may stand before the second.
int ScanHexPair(std::string_view text, uint32_t& first, uint32_t& second);

}  // namespace velandrix

#endif
