// Reading numbers out of definition texts, without the locale and without undefined behaviour.
#ifndef VELANDRIX_BASE_TEXT_NUMBERS_H
#define VELANDRIX_BASE_TEXT_NUMBERS_H

#include <array>
#include <cstdint>
#include <string_view>

namespace velandrix {

// Reads a decimal integer the way atoi does: leading blanks, an optional sign, then digits up
// to the first other character; no digits read 0. Values beyond 32 bits saturate.
int32_t ReadDecimal(std::string_view text);

namespace detail {
constexpr std::array<int8_t, 256> MakeHexValues() {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c) {
        values[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1);
    }
    return values;
}
inline constexpr std::array<int8_t, 256> kHexValues = MakeHexValues();
}  // namespace detail

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
constexpr int HexValueOf(char c) {
    return detail::kHexValues[static_cast<unsigned char>(c)];
}

// True for 0-9, a-f and A-F.
constexpr bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit (IsHexDigit must hold).
constexpr uint32_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<uint32_t>(c - 'a' + 10);
    }
    return static_cast<uint32_t>(c - 'A' + 10);
}

}  // namespace velandrix

#endif
