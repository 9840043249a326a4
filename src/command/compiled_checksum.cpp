#include "command/compiled_checksum.h"

#include <algorithm>
#include <array>

#include "command/checksum_arithmetic.h"

namespace velandrix {
namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void CompiledChecksum::Compile(std::string_view checksumText) {
    form_ = Form::kRefused;
    text_.assign(checksumText);
    steps_.clear();
    highestIndex_ = 0;
    const ChecksumParts parts = SplitChecksumText(checksumText);
    TokenText text;
    std::size_t target;
    if (!ReadTargetPosition(parts.target, target) || !ReadTokens(parts.expression, text) ||
        text.shortest > kMaxEvaluationText) {
        return;
    }
    target_ = static_cast<uint8_t>(target);
    form_ = Form::kTextual;
    if (text.longest > kMaxEvaluationText || text.hasGroup) {
        return;
    }
    // A leading minus gets a 0 in front, as the evaluator gives it.
    if (!text.tokens.empty() && !text.tokens.front().isByte &&
        text.tokens.front().character == '-') {
        text.tokens.insert(text.tokens.begin(), Token{'0', 0, false});
    }
    if (CompileTokens(text.tokens)) {
        form_ = Form::kSteps;
    }
}

// The evaluation text of `expression` with its bytes left open: constants written in decimal,
// blanks dropped as the evaluator drops them. Its length before blanks are dropped lies between
// `shortest` and `longest`, as the bytes are written with one to three digits.
bool CompiledChecksum::ReadTokens(std::string_view expression, TokenText& text) {
    for (std::size_t index = 0; index < expression.size();) {
        ExpressionPiece piece;
        if (!ReadExpressionPiece(expression, index, piece)) {
            return false;
        }
        if (piece.kind == ExpressionPiece::Kind::kByteReference) {
            text.shortest += 1;
            text.longest += 3;
            text.tokens.push_back(Token{'\0', static_cast<uint8_t>(piece.position), true});
            continue;
        }
        std::array<char, kMaxDecimalLength> characters{piece.character};
        const std::size_t count = piece.kind == ExpressionPiece::Kind::kConstant
                                      ? WriteDecimal(piece.constant, characters.data())
                                      : 1;
        text.shortest += count;
        text.longest += count;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = characters[i];
            text.hasGroup = text.hasGroup || c == '(' || c == ')';
            if (c != ' ') {
                text.tokens.push_back(Token{c, 0, false});
            }
        }
    }
    return true;
}

// Splits the tokens at every operator: the operands between them become the first operand and
// the steps.
bool CompiledChecksum::CompileTokens(const std::vector<Token>& tokens) {
    std::size_t begin = 0;
    std::size_t runHead = 0;
    char op = '\0';
    for (std::size_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size() && (tokens[i].isByte || !IsChecksumOperator(tokens[i].character))) {
            continue;
        }
        Operand operand;
        if (!CompileOperand(tokens, begin, i, operand)) {
            steps_.clear();
            return false;
        }
        highestIndex_ = std::max(highestIndex_, operand.index);
        if (op == '\0') {
            first_ = operand;
        } else {
            AddStep(Step{operand.constant, operand.index, op, 1}, runHead);
        }
        if (i < tokens.size()) {
            op = tokens[i].character;
        }
        begin = i + 1;
    }
    return true;
}

// Extends the last run, which begins at `runHead`, when the step has its operator and the run has
// room; otherwise the step begins a run.
void CompiledChecksum::AddStep(const Step& step, std::size_t& runHead) {
    if (!steps_.empty()) {
        Step& head = steps_[runHead];
        if (head.op == step.op && head.run < kMaxRun) {
            ++head.run;
            steps_.push_back(Step{step.constant, step.index, step.op, 0});
            return;
        }
    }
    runHead = steps_.size();
    steps_.push_back(step);
}

// What atoi reads from the operand text tokens[begin, end): the byte, when it meets one after
// white space alone and no digit follows it; otherwise the number it stops at before any byte.
// Digits that run into a byte's digits are not compiled.
bool CompiledChecksum::CompileOperand(const std::vector<Token>& tokens, std::size_t begin,
                                      std::size_t end, Operand& operand) {
    const auto isDigit = [&](std::size_t i) {
        return i < end && (tokens[i].isByte || IsDecimalDigit(tokens[i].character));
    };
    std::size_t i = begin;
    while (i < end && !tokens[i].isByte && IsOperandSpace(tokens[i].character)) {
        ++i;
    }
    if (i < end && tokens[i].isByte) {
        operand = Operand{0, static_cast<uint8_t>(IndexOf(tokens[i].position))};
        return !isDigit(i + 1);
    }
    std::string digits;
    for (; isDigit(i); ++i) {
        if (tokens[i].isByte) {
            return false;
        }
        digits.push_back(tokens[i].character);
    }
    operand = Operand{ReadOperand(digits), 0};
    return true;
}

bool CompiledChecksum::EvaluateText(const ByteStoreView& source, CChecksumEvaluator& evaluator,
                                    CheckByte& check) const {
    return form_ == Form::kTextual && EvaluateChecksumText(text_, source.Fill(), evaluator, check);
}

}  // namespace velandrix
