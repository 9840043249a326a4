// The textual evaluator of checksum expressions.
#ifndef VELANDRIX_COMMAND_CHECKSUM_EVALUATOR_H
#define VELANDRIX_COMMAND_CHECKSUM_EVALUATOR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "command/checksum_arithmetic.h"
#include "definition/limits.h"

namespace velandrix {

// Evaluates an expression text such as "5+0+4+12+0" or "65535-1-2&255" by the rules of the
// checksum language:
// - blanks are ignored; operators apply strictly from left to right (2+3*4 is 20), each to the
//   value on its left and to its right operand read as atoi reads it (an empty one reads 0);
// - a group "(...)" is evaluated first and its value, written in decimal, takes its place;
// - a minus that begins the expression negates the first operand; an empty left operand is 0;
// - a divisor reading 0 drops the division and turns the last operand on its left (a number
//   after +, -, * or /, or a whole group) into 0: 5+3/0 is 5, 7/0 is 0;
// - an unmatched ")" closes a group that opens before the text's first character;
// - values are 32-bit with two's-complement wrap-around.
// Every text gives a number. The evaluation is iterative over fixed buffers: it neither allocates
// nor recurses, whatever the nesting or length of the text. The object holds only the
// expression; Evaluate keeps its work on its own stack, about 18 KB, so that a handle whose
// checksums all run as compiled steps carries no room for it.
class CChecksumEvaluator {
  public:
    // The longest expression held: the length of a definition line.
    static constexpr std::size_t kMaxExpressionLength = kMaxLineLength;

    // Stores `text` as the expression. False, with the expression left empty, for a text longer
    // than kMaxExpressionLength.
    bool SetExpression(std::string_view text);
    // The value of the stored expression, which stays as it is.
    int32_t Evaluate() const;
    void ClearExpression() { expressionLength_ = 0; }

  private:
    class Reduction;

    std::array<char, kMaxExpressionLength> expression_{};
    std::size_t expressionLength_ = 0;
};

}  // namespace velandrix

#endif
