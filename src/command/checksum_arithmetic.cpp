#include "command/checksum_arithmetic.h"

#include <charconv>
#include <limits>

namespace velandrix {

// Without the implementation-defined conversion of an unsigned value beyond INT32_MAX.
int32_t ToSigned32(uint32_t bits) {
    if (bits <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return static_cast<int32_t>(bits);
    }
    return static_cast<int32_t>(bits - 0x80000000u) + std::numeric_limits<int32_t>::min();
}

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

int32_t ApplyChecksumOperator(char op, int32_t left, int32_t right) {
    const uint32_t a = static_cast<uint32_t>(left);
    const uint32_t b = static_cast<uint32_t>(right);
    switch (op) {
        case '+':
            return ToSigned32(a + b);
        case '-':
            return ToSigned32(a - b);
        case '*':
            return ToSigned32(a * b);
        case '/':
            if (right == 0) {
                return 0;
            }
            return right == -1 ? ToSigned32(0u - a) : left / right;
        case '^':
            return ToSigned32(a ^ b);
        case '|':
            return ToSigned32(a | b);
        case '&':
            return ToSigned32(a & b);
        default:
            return left;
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
        magnitude = magnitude * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return ToSigned32(negative ? 0u - magnitude : magnitude);
}

std::size_t WriteDecimal(int32_t value, char* out) {
    return static_cast<std::size_t>(std::to_chars(out, out + kMaxDecimalLength, value).ptr - out);
}

}  // namespace velandrix
