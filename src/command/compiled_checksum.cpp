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
    text_.clear();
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
        text_.assign(checksumText);
        return;
    }
    // A leading minus gets a 0 in front, as the evaluator gives it.
    if (!text.tokens.empty() && !text.tokens.front().isByte &&
        text.tokens.front().character == '-') {
        text.tokens.insert(text.tokens.begin(), Token{'0', 0, false});
    }
    if (CompileTokens(text.tokens)) {
        form_ = Form::kSteps;
    } else {
        text_.assign(checksumText);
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

bool CompiledChecksum::EvaluateText(const ByteStoreView& source, CheckByte& check) const {
    CChecksumEvaluator evaluator;
    return form_ == Form::kTextual && EvaluateChecksumText(text_, source.Fill(), evaluator, check);
}

FoldedChecksum CompiledChecksum::Fold(std::size_t addressPosition) const {
    FoldedChecksum folded;
    FoldedChecksum::Constants constants{};
    if (form_ == Form::kSteps && addressPosition < kByteStoreSize) {
        StepStore store{};
        folded.usable_ =
            FoldOver(store, static_cast<uint8_t>(IndexOf(addressPosition)), folded, constants);
    }
    return folded;
}

void CompiledChecksum::FoldConstants(const uint8_t* bytes, std::size_t count,
                                     const FoldedChecksum& folded,
                                     FoldedChecksum::Constants& constants) const {
    StepStore store;
    const std::size_t addressPosition = folded.addressIndex_ - 1;
    FillStore(ByteStoreView{bytes, count, addressPosition, 0}, store);
    FoldedChecksum again;
    constants = FoldedChecksum::Constants{};
    FoldOver(store, folded.addressIndex_, again, constants);
}

// Walks the steps with the operand at `addressIndex` left open: operands before it fold into the
// first constant, each run of constant operands after it under one operator into one constant.
// False when a step divides or the folding needs more steps or constants than it has room for.
bool CompiledChecksum::FoldOver(const StepStore& store, uint8_t addressIndex,
                                FoldedChecksum& folded,
                                FoldedChecksum::Constants& constants) const {
    folded.target_ = target_;
    folded.addressIndex_ = addressIndex;
    folded.stepCount_ = 0;
    std::size_t constantCount = 0;
    const auto add = [&](char op, bool readsAddress, uint32_t constant) {
        if (folded.stepCount_ == FoldedChecksum::kMaxSteps ||
            (!readsAddress && constantCount == FoldedChecksum::kMaxConstants)) {
            return false;
        }
        folded.steps_[folded.stepCount_++] =
            FoldedChecksum::Step{op, readsAddress, static_cast<uint8_t>(constantCount)};
        if (!readsAddress) {
            constants[constantCount++] = constant;
        }
        return true;
    };

    folded.firstReadsAddress_ = first_.index == addressIndex;
    bool addressRead = folded.firstReadsAddress_;
    uint32_t prefix = addressRead ? 0u : static_cast<uint32_t>(ValueOf(first_, store));
    for (const Step& step : steps_) {
        if (step.op == '/') {
            return false;
        }
        const uint32_t operand = static_cast<uint32_t>(ValueOf(step, store));
        if (step.index == addressIndex) {
            if (!addressRead) {
                constants[constantCount++] = prefix;  // the first of them: room is certain
                addressRead = true;
            }
            if (!add(step.op, true, 0)) {
                return false;
            }
        } else if (!addressRead) {
            prefix = FoldedChecksum::Apply(step.op, prefix, operand);
        } else if (!FoldIntoLast(folded, step.op, operand, constants) &&
                   !add(step.op == '-' ? '+' : step.op, false,
                        step.op == '-' ? 0u - operand : operand)) {
            return false;
        }
    }
    if (!addressRead) {
        constants[constantCount++] = prefix;  // the check byte is the same for every address
    }
    return true;
}

// Takes a constant operand into the folding's last step when that step reads a constant under an
// operator that the operand's joins: + and - into one sum, ^ | & * each with its own.
bool CompiledChecksum::FoldIntoLast(FoldedChecksum& folded, char op, uint32_t operand,
                                    FoldedChecksum::Constants& constants) {
    if (folded.stepCount_ == 0) {
        return false;
    }
    const FoldedChecksum::Step& last = folded.steps_[folded.stepCount_ - 1];
    uint32_t& constant = constants[last.constant];
    if (last.readsAddress) {
        return false;
    }
    if (last.op == '+' && (op == '+' || op == '-')) {
        constant = op == '+' ? constant + operand : constant - operand;
        return true;
    }
    if (last.op == op) {
        constant = FoldedChecksum::Apply(op, constant, operand);
        return true;
    }
    return false;
}

}  // namespace velandrix
