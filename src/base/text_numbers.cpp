#include "base/text_numbers.h"

#include <cstddef>
#include <limits>

namespace velandrix {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t ReadDecimal(std::string_view text) {
    // The first parameters of definition lines: one or two digits and nothing else.
    if (text.size() == 1 && IsDigit(text[0])) {
        return text[0] - '0';
    }
    if (text.size() == 2 && IsDigit(text[0]) && IsDigit(text[1])) {
        return (text[0] - '0') * 10 + (text[1] - '0');
    }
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
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    return static_cast<int32_t>(magnitude == kLimit ? kLimit - 1 : magnitude);
}

}  // namespace velandrix
