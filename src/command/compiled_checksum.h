// A checksum text read once, when its definition is loaded, into steps that compute the check
// byte without building any text.
#ifndef VELANDRIX_COMMAND_COMPILED_CHECKSUM_H
#define VELANDRIX_COMMAND_COMPILED_CHECKSUM_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command/byte_store.h"
#include "command/checksum_arithmetic.h"
#include "command/checksum_evaluator.h"
#include "command/checksum_text.h"

namespace velandrix {

// The steps of a definition with everything but the address byte read from one command: the
// operands that a command line's own bytes give are folded, once per line, when its command is
// first asked for, into at most kMaxConstants constants, so that a command applies only the
// operators that meet the address byte. Runs of constants under one operator fold into one (+ and -
// into one sum); a text that divides is never folded, as a zero divisor depends on what came
// before.
class FoldedChecksum {
  public:
    static constexpr std::size_t kMaxConstants = 3;
    static constexpr std::size_t kMaxSteps = 4;
    using Constants = std::array<uint32_t, kMaxConstants>;

    bool IsUsable() const { return usable_; }
    // The store position of the check byte.
    std::size_t Target() const { return target_; }

    // The check byte of a command whose line gave `constants`, for `addressByte`.
    uint8_t CheckValue(const Constants& constants, uint8_t addressByte) const {
        uint32_t value = firstReadsAddress_ ? addressByte : constants[0];
        for (std::size_t i = 0; i < stepCount_; ++i) {
            const Step& step = steps_[i];
            const uint32_t operand = step.readsAddress ? addressByte : constants[step.constant];
            value = Apply(step.op, value, operand);
        }
        return static_cast<uint8_t>(value);
    }

  private:
    friend class CompiledChecksum;

    struct Step {
        char op;
        bool readsAddress;
        uint8_t constant;  // the index of the constant the step reads unless it reads the address
    };

    static uint32_t Apply(char op, uint32_t left, uint32_t right) {
        return static_cast<uint32_t>(
            ApplyChecksumOperator(op, ToSigned32(left), ToSigned32(right)));
    }

    bool usable_ = false;
    bool firstReadsAddress_ = false;
    uint8_t stepCount_ = 0;
    uint8_t target_ = 0;
    uint8_t addressIndex_ = 0;  // in the steps' store
    std::array<Step, kMaxSteps> steps_{};
};

// Without groups, an expression is a first operand and a list of (operator, operand) steps taken
// from left to right, each operand a byte reference or a number. Texts whose evaluation cannot
// be shown to be that (groups, operands whose digits run into those of a byte reference, texts
// that may outgrow the evaluator's limit) keep the textual evaluation.
class CompiledChecksum {
  public:
    enum class Form : uint8_t {
        kRefused,  // the text can never be applied: every command fails
        kSteps,    // evaluated by the steps
        kTextual,  // evaluated as text by the evaluator
    };

    // Reads `checksumText` (non-empty, without "$D", which bypasses the checksum).
    void Compile(std::string_view checksumText);

    // The check byte over the store `source` shows, always exactly as EvaluateChecksumText gives
    // it over that store filled.
    bool Evaluate(const ByteStoreView& source, CheckByte& check) const {
        if (form_ != Form::kSteps) {
            return EvaluateText(source, check);
        }
        check = CheckByte{target_, static_cast<uint8_t>(static_cast<uint32_t>(RunSteps(source)))};
        return true;
    }

    Form GetForm() const { return form_; }

    // The folding of the steps for an address byte at store position `addressPosition`; not
    // usable unless the text runs as steps that fold into the room a folding has.
    FoldedChecksum Fold(std::size_t addressPosition) const;
    // The constants the command `bytes` (`count` of them) gives to `folded`, which Fold gave.
    void FoldConstants(const uint8_t* bytes, std::size_t count, const FoldedChecksum& folded,
                       FoldedChecksum::Constants& constants) const;

  private:
    // The steps read a store of their own: a zero byte, which number operands read, then
    // positions 0..127 as the view shows them. Only its first kZeroedFront bytes are zeroed
    // unless the steps read further: a memset that short compiles to a few vector stores, one of
    // the whole store to a string instruction whose start-up costs more than a whole command.
    using StepStore = std::array<uint8_t, 1 + kByteStoreSize>;
    static constexpr std::size_t kZeroedFront = 64;
    static constexpr std::size_t IndexOf(std::size_t position) { return position + 1; }

    // Its value is store[index] + constant: a byte reference has constant 0, a number reads the
    // zero byte at index 0.
    struct Operand {
        int32_t constant;
        uint8_t index;
    };
    // Steps of one operator in a row form a run, taken in one loop; its first step holds the
    // run's length.
    struct Step {
        int32_t constant;  // the operand, as in Operand
        uint8_t index;
        char op;
        uint8_t run;
    };
    static constexpr std::size_t kMaxRun = UINT8_MAX;
    // One character of the evaluation text, or a byte reference whose digits are not yet known.
    struct Token {
        char character;
        uint8_t position;
        bool isByte;
    };
    // The evaluation text as far as it is known at load, and its possible lengths.
    struct TokenText {
        std::vector<Token> tokens;
        std::size_t shortest = 0;
        std::size_t longest = 0;
        bool hasGroup = false;
    };

    static bool ReadTokens(std::string_view expression, TokenText& text);
    bool CompileTokens(const std::vector<Token>& tokens);
    void AddStep(const Step& step, std::size_t& runHead);
    static bool CompileOperand(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                               Operand& operand);
    // With an evaluator of its own, on the stack: few texts need one.
    bool EvaluateText(const ByteStoreView& source, CheckByte& check) const;
    inline void FillStore(const ByteStoreView& source, StepStore& store) const;
    inline int32_t RunSteps(const ByteStoreView& source) const;
    bool FoldOver(const StepStore& store, uint8_t addressIndex, FoldedChecksum& folded,
                  FoldedChecksum::Constants& constants) const;
    static bool FoldIntoLast(FoldedChecksum& folded, char op, uint32_t operand,
                             FoldedChecksum::Constants& constants);
    // The value so far, and the value the text so far would have if a division by zero came
    // next.
    struct Accumulator {
        int32_t value;
        int32_t zeroDivision;
    };
    template <char kOperator>
    static Accumulator RunOf(const Step* step, const Step* end, const StepStore& store,
                             Accumulator accumulator);
    template <class OperandOrStep>
    static int32_t ValueOf(const OperandOrStep& operand, const StepStore& store) {
        return ToSigned32(store[operand.index] + static_cast<uint32_t>(operand.constant));
    }

    // What a command reads first, then what only the textual evaluation and compiling read.
    Form form_ = Form::kRefused;
    uint8_t target_ = 0;        // a store position
    uint8_t highestIndex_ = 0;  // of all operands
    Operand first_{0, 0};
    std::vector<Step> steps_;
    std::string text_;  // kept for the textual evaluation only
};

// Left to right, as the textual reduction from the right works out for texts without groups.
// A division by zero replaces the text on its left by that text with its last operand (after
// the last +, -, * or /) made 0; `zeroDivision` is the value that text would have: the value
// before that operator for + and -, 0 for *, and for / the value it had before the /.
template <char kOperator>
CompiledChecksum::Accumulator CompiledChecksum::RunOf(const Step* step, const Step* end,
                                                      const StepStore& store,
                                                      Accumulator accumulator) {
    auto& [value, zeroDivision] = accumulator;
    for (; step != end; ++step) {
        const int32_t operand = ValueOf(*step, store);
        if constexpr (kOperator == '+' || kOperator == '-') {
            zeroDivision = value;
        } else if constexpr (kOperator == '*') {
            zeroDivision = 0;
        }
        if constexpr (kOperator == '/') {
            value = operand == 0 ? zeroDivision : ApplyChecksumOperator('/', value, operand);
        } else {
            value = ApplyChecksumOperator(kOperator, value, operand);
        }
    }
    return accumulator;
}

void CompiledChecksum::FillStore(const ByteStoreView& source, StepStore& store) const {
    std::memset(store.data(), 0, kZeroedFront);
    if (highestIndex_ >= kZeroedFront) {
        std::memset(store.data() + kZeroedFront, 0, store.size() - kZeroedFront);
    }
    CopyCommandBytes(&store[IndexOf(1)], source.bytes, source.count);
    store[IndexOf(source.addressPosition)] = source.addressByte;
}

int32_t CompiledChecksum::RunSteps(const ByteStoreView& source) const {
    StepStore store;
    FillStore(source, store);
    Accumulator accumulator{ValueOf(first_, store), 0};
    const Step* const last = steps_.data() + steps_.size();
    for (const Step* step = steps_.data(); step != last;) {
        const Step* const end = step + step->run;
        switch (step->op) {
            case '+':
                accumulator = RunOf<'+'>(step, end, store, accumulator);
                break;
            case '-':
                accumulator = RunOf<'-'>(step, end, store, accumulator);
                break;
            case '*':
                accumulator = RunOf<'*'>(step, end, store, accumulator);
                break;
            case '/':
                accumulator = RunOf<'/'>(step, end, store, accumulator);
                break;
            case '^':
                accumulator = RunOf<'^'>(step, end, store, accumulator);
                break;
            case '|':
                accumulator = RunOf<'|'>(step, end, store, accumulator);
                break;
            default:  // '&', the last of the seven operators
                accumulator = RunOf<'&'>(step, end, store, accumulator);
                break;
        }
        step = end;
    }
    return accumulator.value;
}

}  // namespace velandrix

#endif
