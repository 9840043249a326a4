// Checksum texts such as "$B7=$B2+$B3+$B4+$B5+$B6": reading them, and computing the check byte
// they give by textual evaluation.
#ifndef VELANDRIX_COMMAND_CHECKSUM_TEXT_H
#define VELANDRIX_COMMAND_CHECKSUM_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "command/byte_store.h"
#include "command/checksum_evaluator.h"

namespace velandrix {

// A checksum text split at its first "=": the target part names the position of the check
// byte, the expression part computes it. A text without "=" is both.
struct ChecksumParts {
    std::string_view target;
    std::string_view expression;
};
ChecksumParts SplitChecksumText(std::string_view text);

// The longest run of digits after "$B", of constant characters after "$C", and of digits in a
// target part.
constexpr std::size_t kMaxChecksumRunLength = 15;
// The longest evaluation text: what the evaluator holds.
constexpr std::size_t kMaxEvaluationText = CChecksumEvaluator::kMaxExpressionLength;

// The target position: all decimal digits of the target part in their order ("$B11" is 11).
// False when there is no digit, more than kMaxChecksumRunLength, or a position beyond the store.
bool ReadTargetPosition(std::string_view target, std::size_t& position);

// One element of an expression part.
struct ExpressionPiece {
    enum class Kind { kCharacter, kByteReference, kConstant };
    Kind kind;
    char character;        // kCharacter: taken into the evaluation text as it stands
    std::size_t position;  // kByteReference ("$B" or "$b" and digits; none read 0)
    int32_t constant;      // kConstant ("$C" or "$c" and a hexadecimal run), as 32 bits
};

// Reads the piece that starts at `index` (before the end) and moves `index` past it. False when
// a "$" form cannot be read: "$" last or before anything but B, b, C, c; a run longer than
// kMaxChecksumRunLength; a byte position beyond the store; a constant run that is not 0x or 0X
// followed by hexadecimal digits, or exceeds 0xFFFFFFFF.
bool ReadExpressionPiece(std::string_view expression, std::size_t& index, ExpressionPiece& piece);

// The check byte of a command: its position in the byte store and its value.
struct CheckByte {
    std::size_t position;
    uint8_t value;
};

// The check byte that `checksumText` gives over `source`, evaluated as text: the expression
// part becomes an evaluation text (each byte reference and constant written in decimal, every
// other character as it stands), which `evaluator` evaluates; the byte is the low 8 bits of the
// value. False when the text cannot be applied or its evaluation text is longer than
// kMaxEvaluationText. The evaluator's expression is empty again afterwards.
bool EvaluateChecksumText(std::string_view checksumText, const ByteStore& source,
                          CChecksumEvaluator& evaluator, CheckByte& check);

}  // namespace velandrix

#endif
