#include "command/checksum_text.h"

#include <array>

#include "base/hex_numbers.h"
#include "base/text_numbers.h"
#include "command/checksum_arithmetic.h"

namespace velandrix {
namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Lets x into the run so that the 0x prefix stays with its digits; ReadConstant then insists on
// that prefix.
bool IsConstantCharacter(char c) {
    return IsHexDigit(c) || c == 'x' || c == 'X';
}

// The run of characters from `index` that pass `belongs`.
template <class Belongs>
std::string_view RunAt(std::string_view text, std::size_t index, Belongs belongs) {
    std::size_t end = index;
    while (end < text.size() && belongs(text[end])) {
        ++end;
    }
    return text.substr(index, end - index);
}

// An empty run reads as position 0, so "$B" without digits refers to the store's first byte.
bool ReadBytePosition(std::string_view digits, std::size_t& position) {
    if (digits.size() > kMaxChecksumRunLength) {
        return false;
    }
    uint64_t value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Callers index the store with the position unchecked, so 127 is the highest accepted.
    if (value >= kByteStoreSize) {
        return false;
    }
    position = static_cast<std::size_t>(value);
    return true;
}

bool ReadConstant(std::string_view run, int32_t& constant) {
    uint64_t value = 0;
    if (run.size() > kMaxChecksumRunLength || !HasHexPrefix(run, true) ||
        ReadHexDigits(run.substr(2), value) == 0 || value > 0xFFFFFFFFu) {
        return false;
    }
    // Constants above 0x7FFFFFFF turn negative: 0xFFFFFFFF becomes -1.
    constant = ToSigned32(static_cast<uint32_t>(value));
    return true;
}

}  // namespace

// Only the first equals sign splits; without one, the whole text serves as both target and
// expression.
ChecksumParts SplitChecksumText(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return ChecksumParts{text, text};
    }
    return ChecksumParts{text.substr(0, equals), text.substr(equals + 1)};
}

// Gathers the decimal digits wherever they stand, skipping everything else, so "$B1 2" means 12. A
// target without digits is refused here, since ReadBytePosition would take it as 0.
bool ReadTargetPosition(std::string_view target, std::size_t& position) {
    std::array<char, kMaxChecksumRunLength> digits;
    std::size_t count = 0;
    for (char c : target) {
        if (IsDecimalDigit(c)) {
            if (count == digits.size()) {
                return false;
            }
            digits[count++] = c;
        }
    }
    return count > 0 && ReadBytePosition(std::string_view(digits.data(), count), position);
}

// `index` must lie inside the expression. On success it moves past the piece, by at least one
// character, which ends the caller's loop; after false, neither it nor `piece` should be used.
bool ReadExpressionPiece(std::string_view expression, std::size_t& index, ExpressionPiece& piece) {
    const char c = expression[index];
    if (c != '$') {
        piece = ExpressionPiece{ExpressionPiece::Kind::kCharacter, c, 0, 0};
        ++index;
        return true;
    }
    // A "$" that ends the expression gets a null letter and so is refused like an unknown one.
    const char letter = index + 1 < expression.size() ? expression[index + 1] : '\0';
    if (letter == 'B' || letter == 'b') {
        const std::string_view digits = RunAt(expression, index + 2, IsDecimalDigit);
        piece = ExpressionPiece{ExpressionPiece::Kind::kByteReference, c, 0, 0};
        index += 2 + digits.size();
        return ReadBytePosition(digits, piece.position);
    }
    if (letter == 'C' || letter == 'c') {
        const std::string_view run = RunAt(expression, index + 2, IsConstantCharacter);
        piece = ExpressionPiece{ExpressionPiece::Kind::kConstant, c, 0, 0};
        index += 2 + run.size();
        return ReadConstant(run, piece.constant);
    }
    return false;
}

// `check` is written only on success.
bool EvaluateChecksumText(std::string_view checksumText, const ByteStore& source,
                          CChecksumEvaluator& evaluator, CheckByte& check) {
    const ChecksumParts parts = SplitChecksumText(checksumText);
    std::size_t target;
    if (!ReadTargetPosition(parts.target, target)) {
        return false;
    }
    // Room for one more piece than the limit allows, so that every piece fits before the test.
    std::array<char, kMaxEvaluationText + kMaxDecimalLength> text;
    std::size_t length = 0;
    for (std::size_t index = 0; index < parts.expression.size();) {
        ExpressionPiece piece;
        if (!ReadExpressionPiece(parts.expression, index, piece)) {
            return false;
        }
        switch (piece.kind) {
            case ExpressionPiece::Kind::kCharacter:
                text[length++] = piece.character;
                break;
            case ExpressionPiece::Kind::kByteReference:
                length += WriteDecimal(source[piece.position], &text[length]);
                break;
            case ExpressionPiece::Kind::kConstant:
                length += WriteDecimal(piece.constant, &text[length]);
                break;
        }
        if (length > kMaxEvaluationText) {
            return false;
        }
    }
    evaluator.SetExpression(std::string_view(text.data(), length));
    const int32_t value = evaluator.Evaluate();
    // The evaluator belongs to the caller, so it is handed back without this expression.
    evaluator.ClearExpression();
    check = CheckByte{target, static_cast<uint8_t>(static_cast<uint32_t>(value))};
    return true;
}

}  // namespace velandrix
