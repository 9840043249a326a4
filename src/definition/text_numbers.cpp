/*
 * Turns the leading decimal number of a text into a 32-bit integer in one pass, clamping instead
 * of overflowing.
 */
#include "definition/text_numbers.h"

#include <cstddef>
#include <limits>

namespace velandrix {

int32_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude with room for INT32_MIN, saturating beyond it.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next step at or below 2147483648 * 10 + 9, far
        // inside 64 bits.
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    // 2147483648 fits only with a minus sign, so without one it becomes 2147483647.
    return static_cast<int32_t>(magnitude == kLimit ? kLimit - 1 : magnitude);
}

}  // namespace velandrix
