/*
 * Converts between 32-bit values and their decimal text, and tells operators and blanks apart for
 * the evaluator.
 */
#include "command/checksum_arithmetic.h"

#include <charconv>

namespace velandrix {

bool IsOperandSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsChecksumOperator(char c) {
    switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
        case '|':
        case '&':
            return true;
        default:
            return false;
    }
}

int32_t ReadOperand(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsOperandSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Unsigned, because overflow must wrap rather than be undefined.
        magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    // Negating the unsigned magnitude lets 2147483648 become INT32_MIN.
    return ToSigned32(negative ? 0u - magnitude : magnitude);
}

std::size_t WriteDecimal(int32_t value, char* out) {
    // The buffer length covers the longest value, so to_chars cannot fail; no terminating zero is
    // written.
    return static_cast<std::size_t>(std::to_chars(out, out + kMaxDecimalLength, value).ptr - out);
}

}  // namespace velandrix
