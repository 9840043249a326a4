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
// Every text gives a number. The evaluation is iterative over fixed buffers held by the object:
// it neither allocates nor recurses, whatever the nesting or length of the text.
class CChecksumEvaluator {
  public:
    // The longest expression held: the length of a definition line.
    static constexpr std::size_t kMaxExpressionLength = kMaxLineLength;

    // Stores `text` as the expression. False, with the expression left empty, for a text longer
    // than kMaxExpressionLength.
    bool SetExpression(std::string_view text);
    // The value of the stored expression, which stays as it is.
    int32_t Evaluate();
    void ClearExpression() { expressionLength_ = 0; }

  private:
    // A text being reduced: the whole expression, or the inner text of a group that an outer
    // text waits for.
    struct Frame {
        uint16_t start;        // its first character in the work text
        uint16_t pendingBase;  // its first entry on the pending stack
        uint16_t resumeAt;     // where the value of the group it waits for is written
    };

    // Room for the expression with its guards ("0+" before, "+0" after) and for a group value
    // written in place of the group, which can run past the end of the text by a few characters.
    static constexpr std::size_t kWorkCapacity = kMaxExpressionLength + 32;
    // Every group that is waited for has used up one ")" of the text.
    static constexpr std::size_t kMaxFrames = kWorkCapacity;
    // Pending operators stand at distinct positions of the work text, but for the one "+" of a
    // guard that each group may add where its outer text had its operator.
    static constexpr std::size_t kMaxPending = kWorkCapacity + kMaxFrames;

    std::size_t PrepareWorkText();
    std::size_t FindRightmostOperator(std::size_t start, std::size_t end) const;
    std::size_t FindGroupOpen(std::size_t start, std::size_t close) const;
    std::size_t ZeroLastOperand(std::size_t start, std::size_t end);
    std::size_t OpenGroup(Frame& outer, std::size_t end, Frame& group);
    std::size_t PlaceGuarded(std::size_t innerStart, std::size_t innerEnd, std::size_t slot,
                             uint16_t& start);
    std::string_view WorkText(std::size_t start, std::size_t end) const {
        return std::string_view(work_.data() + start, end - start);
    }

    std::array<char, kMaxExpressionLength> expression_{};
    std::size_t expressionLength_ = 0;
    // Working storage of Evaluate: the text as it is reduced, the texts waiting for a group's
    // value, and the operators peeled off the right of each text with their right operands.
    std::array<char, kWorkCapacity> work_{};
    std::array<Frame, kMaxFrames> frames_{};
    std::array<int32_t, kMaxPending> pendingValues_{};
    std::array<char, kMaxPending> pendingOperators_{};
};

}  // namespace velandrix

#endif
