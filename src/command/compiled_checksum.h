// A checksum text read once, when its definition is loaded, into steps that compute the check
// byte without building any text.
#ifndef VELANDRIX_COMMAND_COMPILED_CHECKSUM_H
#define VELANDRIX_COMMAND_COMPILED_CHECKSUM_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/byte_store.h"
#include "command/checksum_evaluator.h"
#include "command/checksum_text.h"

namespace velandrix {

// Without groups, an expression is a first operand and a list of (operator, operand) steps taken
// from left to right, each operand a byte reference or a number. Texts whose evaluation cannot
// be shown to be that (groups, operands whose digits run into those of a byte reference, texts
// that may outgrow the evaluator's limit) keep the textual evaluation.
class CompiledChecksum {
  public:
    enum class Form {
        kRefused,  // the text can never be applied: every command fails
        kSteps,    // evaluated by the steps
        kTextual,  // evaluated as text by the evaluator
    };

    // Reads `checksumText` (non-empty, without "$D", which bypasses the checksum).
    void Compile(std::string_view checksumText);

    // The check byte over the store `source` shows, always exactly as EvaluateChecksumText gives
    // it over that store filled.
    bool Evaluate(const ByteStoreView& source, CChecksumEvaluator& evaluator,
                  CheckByte& check) const;

    Form GetForm() const { return form_; }

  private:
    struct Operand {
        int32_t constant;  // the number, unless it reads a byte
        uint8_t position;  // the byte store position it reads
        bool readsByte;
    };
    struct Step {
        char op;
        Operand operand;
    };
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
    static bool CompileOperand(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                               Operand& operand);
    int32_t RunSteps(const ByteStoreView& source) const;
    static int32_t ValueOf(const Operand& operand, const ByteStoreView& source) {
        return operand.readsByte ? source.At(operand.position) : operand.constant;
    }

    Form form_ = Form::kRefused;
    std::string text_;  // for the textual evaluation
    std::size_t target_ = 0;
    Operand first_{};
    std::vector<Step> steps_;
};

}  // namespace velandrix

#endif
