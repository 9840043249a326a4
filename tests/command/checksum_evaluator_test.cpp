// The checksum expression language, evaluated as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "command/checksum_arithmetic.h"
#include "command/checksum_evaluator.h"

namespace {

using velandrix::CChecksumEvaluator;

// The rules read the way they are written: recursively, building new texts. The evaluator must
// give what this gives, without either.
namespace recursive {

// Puts a neutral operand beside a group at either end, so that a group closing the text is not
// split. "2*(3+4)" becomes "2*(3+4)+0"; without the "+0" EvaluateText would split at the + in the
// parentheses.
std::string GuardGroups(std::string text) {
    if (!text.empty() && text.front() == '(') {
        text = "0+" + text;
    }
    if (!text.empty() && text.back() == ')') {
        text += "+0";
    }
    return text;
}

// The "(" matching a ")" just after the end of `text`; npos when there is none.
std::size_t GroupOpen(const std::string& text) {
    // Starts at 1 for the ")" that stands just outside the text.
    int depth = 1;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// Gives the text left of a zero divisor with its last operand replaced by 0: "5+3" becomes "5+0",
// and so does "5+(2*3)".
std::string ZeroLastOperand(const std::string& left) {
    if (!left.empty() && left.back() == ')') {
        const std::size_t open = GroupOpen(left.substr(0, left.size() - 1));
        return (open == std::string::npos ? "" : left.substr(0, open)) + "0";
    }
    // Stops at index 1, so a leading operator is not considered, and ^, | and & are not looked
    // for: "2^3" gives the empty text, which reads 0.
    for (std::size_t i = left.size(); i-- > 1;) {
        if (std::string("+-*/").find(left[i]) != std::string::npos) {
            return left.substr(0, i + 1) + "0";
        }
    }
    return "";
}

// Splitting at the last operator makes the evaluation run left to right without precedence: in
// "2+3*4" the left text "2+3" gives 5, then times 4 is 20. The recursion goes one level deeper for
// each operator.
int32_t EvaluateText(const std::string& text) {
    const std::size_t op = text.find_last_of("+-*/^|&");
    if (op == std::string::npos) {
        return velandrix::ReadOperand(text);
    }
    std::string left = text.substr(0, op);
    const int32_t right = velandrix::ReadOperand(text.substr(op + 1));
    // Must come before the operator is applied. The division disappears with the operand on its
    // left: "8/2/0" becomes "8/0", then the empty text, 0.
    if (text[op] == '/' && right == 0) {
        return EvaluateText(ZeroLastOperand(left));
    }
    // The group's value replaces its text, digits and sign alike: "2(3+4)" becomes "27", and
    // "5*(0-3)" becomes "5*-3", which splits at the minus into 5*0 - 3 = -3. An unmatched ")"
    // takes everything from the start as its group.
    if (!left.empty() && left.back() == ')') {
        const std::string group = left.substr(0, left.size() - 1);
        const std::size_t open = GroupOpen(group);
        const std::string inner = open == std::string::npos ? group : group.substr(open + 1);
        const int32_t value = EvaluateText(GuardGroups(inner));
        left = (open == std::string::npos ? "" : text.substr(0, open)) + std::to_string(value);
    }
    return velandrix::ApplyChecksumOperator(text[op], EvaluateText(left), right);
}

int32_t Evaluate(std::string expression) {
    // Blanks go first, because GuardGroups looks at the first and last characters. The leading 0
    // added below turns "-7/2" into "0-7/2", that is -7 divided by 2, truncated to -3.
    expression.erase(std::remove(expression.begin(), expression.end(), ' '), expression.end());
    expression = GuardGroups(expression);
    if (!expression.empty() && expression.front() == '-') {
        expression = "0" + expression;
    }
    return EvaluateText(expression);
}

}  // namespace recursive

// The standard fixes the output of mt19937 but not that of the distributions; with a plain % a
// seed gives the same texts everywhere. A character repeated in the alphabet comes up more often.
std::string RandomText(std::mt19937& random, const std::string& alphabet, std::size_t maxLength) {
    const std::size_t length = random() % (maxLength + 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += alphabet[random() % alphabet.size()];
    }
    return text;
}

int32_t Evaluate(CChecksumEvaluator& evaluator, const std::string& expression) {
    EXPECT_TRUE(evaluator.SetExpression(expression));
    return evaluator.Evaluate();
}

struct ExpressionCase {
    const char* rule;
    const char* expression;
    int32_t value;
};

TEST(ChecksumEvaluator, EvaluatesByTheRulesOfTheLanguage) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // Products and operands wrap modulo 2^32: 99999*99999 = 9999800001, less 2 * 4294967296, is
    // 1409865409. By the same rule 2147483648 reads as INT32_MIN and 4294967295 as -1.
    const ExpressionCase cases[] = {
        {"no precedence: left to right", "2+3*4", 20},
        {"no precedence with a bitwise operator", "1+2&3", 3},
        {"subtraction is left-associative", "10-2-3", 5},
        {"the quotient is truncated", "12/5", 2},
        {"a leading minus negates, the quotient truncates toward zero", "-7/2", -3},
        {"a leading minus negates the first operand", "-5-6", -11},
        {"xor and or", "6^3|8", 13},
        {"a group is evaluated first", "2*(3+4)", 14},
        {"a group first in the text", "(1+2)*3", 9},
        {"a group after a minus", "10-(2+3)", 5},
        {"a group in the middle", "2*(3+4)-1", 13},
        {"nested groups", "((1+2))", 3},
        {"a minus before a group", "-(1+2)", -3},
        {"a group inside a group's operand chain", "(2*(1+1))*(3+1)", 16},
        {"a group's value takes the place of its text", "2(3+4)", 27},
        {"a negative group value brings its minus", "5*(0-3)", -3},
        {"an operand left empty by a minus reads 0", "5*-3", -3},
        {"an empty right operand reads 0", "5+", 5},
        {"trailing text after a number is ignored", "12ab", 12},
        {"an operand without digits reads 0", "7+abc", 7},
        {"text after the last operator of a checksum line", "160^2^0^4^12^63^175;;", 58},
        {"an empty left operand reads 0 (+)", "+5", 5},
        {"an empty left operand reads 0 (*)", "*5", 0},
        {"an empty left operand inside a group", "5+(-3)", 2},
        {"an empty expression is 0", "", 0},
        {"empty parentheses are 0", "()", 0},
        {"blanks are ignored", " 1 + 2 * 3 ", 9},
        {"a zero divisor alone gives 0", "7/0", 0},
        {"a zero divisor drops the operand on its left", "5+3/0", 5},
        {"a zero divisor after a product", "2*3-4/0", 6},
        {"a zero divisor does not look past ^", "2^3/0", 0},
        {"a divisor that reads 0 from text", "9/x", 0},
        {"zero divisors in a row", "8/2/0", 0},
        {"a zero divisor in the middle", "10-2/0+1", 11},
        {"a zero divisor after a group replaces the whole group", "5+(2*3)/0", 5},
        {"a zero divisor after the only group", "(1+2)/0", 0},
        {"wrap-around on addition", "2147483647+1", kMin},
        {"wrap-around on multiplication", "99999*99999", 1409865409},
        {"digits beyond 32 bits wrap like results", "4294967296+5", 5},
        {"INT32_MIN read back from its decimal form", "0-2147483648", kMin},
        {"INT32_MIN divided by -1", "2147483648/4294967295", kMin},
        {"the low bits of a negative sum", "-9-9-20-254-254-0-1-0-0", -547},
        {"an unmatched ) closes a group from the start", "1+2)*3", 9},
        {"an unmatched ( reads as text", "((1+2)", 0},
        {"a lone )", ")", 0},
    };
    // One evaluator takes all cases in turn, so something left over from an earlier text can show
    // in a later value.
    CChecksumEvaluator evaluator;
    for (const ExpressionCase& c : cases) {
        EXPECT_EQ(Evaluate(evaluator, c.expression), c.value) << c.rule << ": " << c.expression;
    }
}

TEST(ChecksumEvaluator, KeepsItsExpressionUntilCleared) {
    CChecksumEvaluator evaluator;
    EXPECT_EQ(evaluator.Evaluate(), 0);
    ASSERT_TRUE(evaluator.SetExpression("2*(3+4)/0"));
    // The zero divisor turns the text into "2*0". The second call shows that evaluating does not
    // use up the stored text.
    EXPECT_EQ(evaluator.Evaluate(), 0);
    EXPECT_EQ(evaluator.Evaluate(), 0);
    ASSERT_TRUE(evaluator.SetExpression("(1+2)*(3+4)"));
    EXPECT_EQ(evaluator.Evaluate(), 21);
    EXPECT_EQ(evaluator.Evaluate(), 21);
    evaluator.ClearExpression();
    EXPECT_EQ(evaluator.Evaluate(), 0);
}

TEST(ChecksumEvaluator, RefusesATextBeyondTheWorkingLimit) {
    CChecksumEvaluator evaluator;
    const std::string limit(CChecksumEvaluator::kMaxExpressionLength, '1');
    EXPECT_TRUE(evaluator.SetExpression(limit));
    EXPECT_FALSE(evaluator.SetExpression(limit + "1"));
    // 0 shows that the refused text also removed the one before it: a number ending in 1 is odd,
    // and stays odd when it wraps, so the old text cannot give 0.
    EXPECT_EQ(evaluator.Evaluate(), 0);
}

// Texts at the working limit that a recursive evaluation would go as deep as they are long.
TEST(ChecksumEvaluator, EndsOnDeepAndUnbalancedTextsAtTheLimit) {
    constexpr std::size_t kLimit = CChecksumEvaluator::kMaxExpressionLength;
    std::string chain;
    // Leaves room for the closing "1". With a limit of 7 the chain is "1+1+1+1": 7 characters,
    // value 7/2 + 1 = 4.
    while (chain.size() + 2 <= kLimit) {
        chain += "1+";
    }
    chain += "1";
    // Two parentheses a level and one character for the digit: a limit of 7 gives depth 3,
    // "(((7)))".
    const std::size_t depth = (kLimit - 1) / 2;
    struct DeepCase {
        const char* shape;
        std::string expression;
        int32_t value;
    } cases[] = {
        {"a chain of operators", chain, static_cast<int32_t>(kLimit / 2 + 1)},
        {"nested groups", std::string(depth, '(') + "7" + std::string(depth, ')'), 7},
        {"nested groups ending in zero divisors",
         std::string(depth / 2, '(') + std::string(depth / 2, '7') + std::string(depth / 2, ')') +
             std::string(kLimit - 3 * (depth / 2) - 2, '/') + "/0",
         0},
        {"closing parentheses only", std::string(kLimit, ')'), 0},
        {"opening parentheses only", std::string(kLimit, '('), 0},
        {"groups of minus signs",
         std::string(kLimit / 3, '(') + std::string(kLimit / 3, '-') + std::string(kLimit / 3, ')'),
         0},
    };
    CChecksumEvaluator evaluator;
    for (const DeepCase& c : cases) {
        ASSERT_LE(c.expression.size(), kLimit) << c.shape;
        EXPECT_EQ(Evaluate(evaluator, c.expression), c.value) << c.shape;
    }
}

TEST(ChecksumEvaluator, GivesWhatTheRecursiveReadingOfTheRulesGives) {
    std::mt19937 random(7);
    CChecksumEvaluator evaluator;
    for (int round = 0; round < 20000; ++round) {
        // At most 24 characters keep the recursive reading shallow. "(" and 0 stand twice in the
        // alphabet, which makes groups and zero divisors more frequent.
        const std::string expression = RandomText(random, "(()+-*/^|&0019 x", 24);
        ASSERT_EQ(Evaluate(evaluator, expression), recursive::Evaluate(expression)) << expression;
    }
}

// Any text of the language's characters ends with a value; run under the sanitizers this also
// shows that no fixed buffer is overrun.
TEST(ChecksumEvaluator, EndsOnArbitraryTexts) {
    std::mt19937 random(20240611);
    CChecksumEvaluator evaluator;
    for (int round = 0; round < 300; ++round) {
        const std::string expression = RandomText(random, "()()+-*/^|&0123456789 x;",
                                                  CChecksumEvaluator::kMaxExpressionLength);
        // No text is longer than the limit, so each must be accepted. Here the value is checked
        // for being repeatable, not against the recursive reading.
        ASSERT_TRUE(evaluator.SetExpression(expression));
        const int32_t first = evaluator.Evaluate();
        EXPECT_EQ(evaluator.Evaluate(), first) << expression;
    }
}

}  // namespace
