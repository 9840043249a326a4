// Reading numbers out of definition texts, without the locale and without undefined behaviour.
#ifndef VELANDRIX_DEFINITION_TEXT_NUMBERS_H
#define VELANDRIX_DEFINITION_TEXT_NUMBERS_H

#include <cstdint>
#include <string_view>

namespace velandrix {

// Reads a decimal integer the way atoi does: leading blanks, an optional sign, then digits up
// to the first other character; no digits read 0. Values beyond 32 bits saturate.
int32_t ReadDecimal(std::string_view text);

// True for 0-9, a-f and A-F.
bool IsHexDigit(char c);

// The value of a hexadecimal digit (IsHexDigit must hold).
uint32_t HexDigitValue(char c);

}  // namespace velandrix

#endif
