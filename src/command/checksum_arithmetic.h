// The arithmetic of checksum expressions: 32-bit values with two's-complement wrap-around.
#ifndef VELANDRIX_COMMAND_CHECKSUM_ARITHMETIC_H
#define VELANDRIX_COMMAND_CHECKSUM_ARITHMETIC_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace velandrix {

// The seven operators: + - * / ^ | &. There is no precedence; each applies to the value of
// everything on its left and the one operand on its right.
bool IsChecksumOperator(char c);

// The two's-complement reading of a 32-bit pattern (0xFFFFFFFF is -1), without the
// implementation-defined conversion of an unsigned value beyond INT32_MAX.
inline int32_t ToSigned32(uint32_t bits) {
    if (bits <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return static_cast<int32_t>(bits);
    }
    return static_cast<int32_t>(bits - 0x80000000u) + std::numeric_limits<int32_t>::min();
}

// The white space that atoi skips before a number: blank, tab, line feed, vertical tab, form
// feed, carriage return.
bool IsOperandSpace(char c);

// `left op right` in 32 bits with wrap-around and without undefined behaviour: the quotient is
// truncated toward zero and INT32_MIN / -1 gives INT32_MIN. Callers apply the zero-divisor rule
// before dividing; a zero divisor here gives 0.
inline int32_t ApplyChecksumOperator(char op, int32_t left, int32_t right) {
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

// Reads an operand the way atoi reads it (leading white space, a sign, decimal digits up to the
// first other character, 0 without digits). Digits beyond 32 bits wrap around like the results
// do, so that every value survives being written in decimal and read back (-2147483648 too).
int32_t ReadOperand(std::string_view text);

// The longest decimal form of a 32-bit value: "-2147483648".
constexpr std::size_t kMaxDecimalLength = 11;

// Writes `value` in decimal (a minus sign when negative, no leading zeros) and returns the
// number of characters written, at most kMaxDecimalLength.
std::size_t WriteDecimal(int32_t value, char* out);

}  // namespace velandrix

#endif
