#include "command/checksum_evaluator.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace velandrix {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsAdditiveOrMultiplicative(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/';
}

}  // namespace

// The work of one evaluation: the text as it is reduced, the texts waiting for a group's value,
// and the operators peeled off the right of each text with their right operands.
class CChecksumEvaluator::Reduction {
  public:
    int32_t Evaluate(std::string_view expression);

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
    static_assert(kWorkCapacity <= std::numeric_limits<uint16_t>::max(),
                  "frame positions are 16 bits wide");

    std::size_t PrepareWorkText(std::string_view expression);
    std::size_t FindRightmostOperator(std::size_t start, std::size_t end) const;
    std::size_t FindGroupOpen(std::size_t start, std::size_t close) const;
    std::size_t ZeroLastOperand(std::size_t start, std::size_t end);
    std::size_t OpenGroup(Frame& outer, std::size_t end, Frame& group);
    std::size_t PlaceGuarded(std::size_t innerStart, std::size_t innerEnd, std::size_t slot,
                             uint16_t& start);
    std::string_view WorkText(std::size_t start, std::size_t end) const {
        return std::string_view(work_.data() + start, end - start);
    }

    // Written before they are read, so left uninitialised.
    std::array<char, kWorkCapacity> work_;
    std::array<Frame, kMaxFrames> frames_;
    std::array<int32_t, kMaxPending> pendingValues_;
    std::array<char, kMaxPending> pendingOperators_;
};

bool CChecksumEvaluator::SetExpression(std::string_view text) {
    if (text.size() > kMaxExpressionLength) {
        expressionLength_ = 0;
        return false;
    }
    std::memcpy(expression_.data(), text.data(), text.size());
    expressionLength_ = text.size();
    return true;
}

// The text is reduced from its right end, as a recursive reading would: the rightmost operator
// splits it into a left part, evaluated next, and a right operand, kept on the pending stack. A
// left part that ends with ")" first has its group evaluated as a text of its own; the group's
// value then replaces the group's text. A text without operators is one operand; folding the
// pending operators onto it, innermost first, gives the text's value.
int32_t CChecksumEvaluator::Evaluate() const {
    Reduction reduction;
    return reduction.Evaluate(std::string_view(expression_.data(), expressionLength_));
}

int32_t CChecksumEvaluator::Reduction::Evaluate(std::string_view expression) {
    std::size_t end = PrepareWorkText(expression);
    std::size_t depth = 1;
    std::size_t pending = 0;
    frames_[0] = Frame{0, 0, 0};
    for (;;) {
        Frame& frame = frames_[depth - 1];
        const std::size_t op = FindRightmostOperator(frame.start, end);
        if (op == kNone) {
            int32_t value = ReadOperand(WorkText(frame.start, end));
            for (; pending > frame.pendingBase; --pending) {
                value = ApplyChecksumOperator(pendingOperators_[pending - 1], value,
                                              pendingValues_[pending - 1]);
            }
            if (--depth == 0) {
                return value;
            }
            const std::size_t at = frames_[depth - 1].resumeAt;
            assert(at + kMaxDecimalLength <= kWorkCapacity);
            end = at + WriteDecimal(value, &work_[at]);
            continue;
        }
        const int32_t right = ReadOperand(WorkText(op + 1, end));
        if (work_[op] == '/' && right == 0) {
            end = ZeroLastOperand(frame.start, op);
            continue;
        }
        assert(pending < kMaxPending);
        pendingOperators_[pending] = work_[op];
        pendingValues_[pending] = right;
        ++pending;
        end = op;
        if (end > frame.start && work_[end - 1] == ')') {
            assert(depth < kMaxFrames);
            Frame& group = frames_[depth++];
            group.pendingBase = static_cast<uint16_t>(pending);
            end = OpenGroup(frame, end, group);
        }
    }
}

// Blanks removed; a text that opens with a group gets "0+" in front and one that closes with a
// group "+0" behind, so that such groups stand next to an operator; then a leading minus gets a
// 0 in front.
std::size_t CChecksumEvaluator::Reduction::PrepareWorkText(std::string_view expression) {
    const std::size_t firstNonBlank = expression.find_first_not_of(' ');
    const char first = firstNonBlank == std::string_view::npos ? '\0' : expression[firstNonBlank];
    std::size_t end = first == '(' ? 2 : first == '-' ? 1 : 0;
    if (first == '(' || first == '-') {
        work_[0] = '0';
    }
    if (first == '(') {
        work_[1] = '+';
    }
    for (char c : expression) {
        if (c != ' ') {
            work_[end++] = c;
        }
    }
    if (end > 0 && work_[end - 1] == ')') {
        work_[end++] = '+';
        work_[end++] = '0';
    }
    return end;
}

std::size_t CChecksumEvaluator::Reduction::FindRightmostOperator(std::size_t start,
                                                                 std::size_t end) const {
    for (std::size_t i = end; i-- > start;) {
        if (IsChecksumOperator(work_[i])) {
            return i;
        }
    }
    return kNone;
}

// The "(" that opens the group closed by the ")" at `close`, or kNone when it has none.
std::size_t CChecksumEvaluator::Reduction::FindGroupOpen(std::size_t start,
                                                         std::size_t close) const {
    std::size_t depth = 1;
    for (std::size_t i = close; i-- > start;) {
        if (work_[i] == ')') {
            ++depth;
        } else if (work_[i] == '(' && --depth == 0) {
            return i;
        }
    }
    return kNone;
}

// The left part of a division by zero, its last operand replaced by 0: the operand after the
// rightmost +, -, * or / (the first character is not looked at; ^, | and & do not count), or the
// whole group that ends the part. Without such an operator the part becomes empty, reading 0.
std::size_t CChecksumEvaluator::Reduction::ZeroLastOperand(std::size_t start, std::size_t end) {
    if (end > start && work_[end - 1] == ')') {
        const std::size_t open = FindGroupOpen(start, end - 1);
        const std::size_t at = open == kNone ? start : open;
        work_[at] = '0';
        return at + 1;
    }
    for (std::size_t i = end; i-- > start + 1;) {
        if (IsAdditiveOrMultiplicative(work_[i])) {
            work_[i + 1] = '0';
            return i + 2;
        }
    }
    return start;
}

// Starts the group closed by the ")" just before `end`: the outer text will take the group's
// value where the group began, and the group's inner text, with its own guards, becomes the
// text being reduced. Returns the end of that text.
std::size_t CChecksumEvaluator::Reduction::OpenGroup(Frame& outer, std::size_t end, Frame& group) {
    const std::size_t close = end - 1;
    const std::size_t open = FindGroupOpen(outer.start, close);
    outer.resumeAt = static_cast<uint16_t>(open == kNone ? outer.start : open);
    const std::size_t innerStart = open == kNone ? outer.start : open + 1;
    return PlaceGuarded(innerStart, close, outer.resumeAt, group.start);
}

// Gives the inner text its guards in place: "0+" goes where the "(" stood (`slot`), "+0" over
// the ")" and the operator after it, which the outer text has already taken.
std::size_t CChecksumEvaluator::Reduction::PlaceGuarded(std::size_t innerStart,
                                                        std::size_t innerEnd, std::size_t slot,
                                                        uint16_t& start) {
    const std::size_t length = innerEnd - innerStart;
    const bool opensWithGroup = length > 0 && work_[innerStart] == '(';
    const bool closesWithGroup = length > 0 && work_[innerEnd - 1] == ')';
    std::size_t end = innerEnd;
    start = static_cast<uint16_t>(innerStart);
    if (opensWithGroup) {
        std::memmove(&work_[slot + 2], &work_[innerStart], length);
        work_[slot] = '0';
        work_[slot + 1] = '+';
        start = static_cast<uint16_t>(slot);
        end = slot + 2 + length;
    }
    if (closesWithGroup) {
        assert(end + 2 <= kWorkCapacity);
        work_[end++] = '+';
        work_[end++] = '0';
    }
    return end;
}

}  // namespace velandrix
