// Checksum texts applied to byte stores, by the textual evaluation and by the steps compiled at
// load; both must give the same check byte for every text.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/vendor_catalogue.h"
#include "command/byte_store.h"
#include "command/checksum_evaluator.h"
#include "command/checksum_text.h"
#include "command/compiled_checksum.h"
#include "interface/camera.h"

namespace {

using velandrix::ByteStore;
using velandrix::CChecksumEvaluator;
using velandrix::CheckByte;
using velandrix::CompiledChecksum;
using Form = velandrix::CompiledChecksum::Form;

// Bytes from position 0; the rest of the store is 0x00.
ByteStore Store(const std::vector<uint8_t>& bytes) {
    // The empty braces set every byte to 0x00 before the copy, so a case lists just its leading
    // bytes. The copy does not look at the room left, so the list must not be longer than the
    // store.
    ByteStore store{};
    std::copy(bytes.begin(), bytes.end(), store.begin());
    return store;
}

// The answer of one evaluation, in the same shape for both ways, so that they can be compared
// field by field. When applies is false, check holds no usable byte.
struct Outcome {
    bool applies;
    CheckByte check;
};

// The reference way: the text is read anew for each store. The evaluator comes from the caller, so
// one object serves a whole test and anything an earlier text left in it would show in a later
// answer.
Outcome Textual(const std::string& text, const ByteStore& store, CChecksumEvaluator& evaluator) {
    // Both helpers start from the same {0, 0}. The random test compares position and value even
    // for refused texts, so different starting values would make two equal refusals look
    // different.
    Outcome outcome{false, CheckByte{0, 0}};
    outcome.applies = velandrix::EvaluateChecksumText(text, store, evaluator, outcome.check);
    return outcome;
}

// The compiled way: Compile must have run on the object before. It is taken as const, so one
// compiled text can be applied to many stores.
Outcome Compiled(const CompiledChecksum& compiled, const ByteStore& store) {
    Outcome outcome{false, CheckByte{0, 0}};
    outcome.applies = compiled.Evaluate(velandrix::ViewOf(store), outcome.check);
    return outcome;
}

// One row of the table: a text, the store it is applied to, and what both ways must give. For rows
// with applies false, position and value are fillers that are not compared; form is compared in
// every row.
struct ChecksumCase {
    const char* rule;
    std::string text;
    // Index 0 is position 0, which lies before the command. That is why most lists open with an
    // extra 0: it makes $B1 the first byte of the command.
    std::vector<uint8_t> store;  // from position 0
    bool applies;
    std::size_t position;
    uint8_t value;
    Form form;
};

// A count of 0 gives an empty text. It builds inputs too long to write out, such as a run of 300
// additions.
std::string Repeated(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Operators apply from left to right without precedence: with 7, 8 and 5, $B2+$B3/$B4 is (7+8)/5 =
// 3, where precedence would give 8. The result is cut to its low 8 bits at the end: the negated
// sum adds up to 0x223, and -0x223 leaves 0xDD. The run of 300 additions gives 5+300-5 = 0x12C,
// hence 0x2C.
TEST(Checksum, GivesTheCheckByteOfEveryRuleTextuallyAndCompiled) {
    // The text has 4 + 340 * 3 = 1024 characters. References are replaced by decimal numbers, so a
    // byte 0x00 turns each "$B+" into "0+" and the expression shrinks to 680 characters, while
    // 0xFF turns it into "255+" and it grows to 1360. The same text therefore applies or fails
    // depending on the store.
    const std::string longReferences = "$B1=" + Repeated("$B+", 340);
    // Rows marked kTextual need the text itself: $B2$B3 over 1 and 2 reads as the number 12, or
    // 0x0C, which no step on two separate bytes gives. Rows marked kRefused fail whatever the
    // store holds. A row can be kTextual and still not apply, because its length is known just
    // when the bytes are put in.
    const ChecksumCase cases[] = {
        // The checksum texts of the built-in set, on commands as assembly hands them over.
        {"Pelco-D sum",
         "$B7=$B2+$B3+$B4+$B5+$B6",
         {0, 0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x11},
         true,
         7,
         0x15,
         Form::kSteps},
        {"negated sum, wrapping below zero",
         "$B11=-$B2-$B3-$B4-$B5-$B6-$B7-$B8-$B9-$B10",
         {0, 0xFF, 0x09, 0x09, 0x14, 0xFE, 0xFE, 0x00, 0x01, 0x00, 0x00, 0xDD},
         true,
         11,
         0xDD,
         Form::kSteps},
        {"constants, difference masked",
         "$B11=$C0xFFFF-$B2-$B3-$B4-$B5-$B6-$B7-$B8-$B9&$C0x00FF",
         {0, 0xA0, 0x01, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0xFF, 0xAF, 0x00},
         true,
         11,
         0xF5,
         Form::kSteps},
        {"xor with a constant",
         "$B7=$B1^$B2^$B3^$B4^$B5^$B6^$C0xFF",
         {0, 0xF1, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00},
         true,
         7,
         0x04,
         Form::kSteps},
        {"text after the last operand is ignored",
         "$B8=$B1^$B2^$B3^$B4^$B5^$B6^$B7;;",
         {0, 0xA0, 0x02, 0x00, 0x04, 0x0C, 0x3F, 0xAF, 0x00},
         true,
         8,
         0x3A,
         Form::kSteps},
        {"Pelco-P xor",
         "$B8=$B2^$B3^$B4^$B5^$B6",
         {0, 0xA0, 0x00, 0x00, 0x04, 0x0C, 0x3F, 0xAF, 0x00},
         true,
         8,
         0x37,
         Form::kSteps},
        {"xor of the first five",
         "$B6=$B1^$B2^$B3^$B4^$B5",
         {0, 0x02, 0x00, 0x18, 0x01, 0x01},
         true,
         6,
         0x1A,
         Form::kSteps},
        {"shorter masked difference",
         "$B9=$C0xFFFF-$B2-$B3-$B4-$B5-$B6-$B7-$B8&$C0x00FF",
         {0, 0xA0, 0x00, 0x02, 0x01, 0x00, 0x01, 0x08, 0x00, 0x00},
         true,
         9,
         0xF3,
         Form::kSteps},
        {"sum masked to seven bits",
         "$B7=$B1+$B2+$B3+$B4+$B5+$B6&$C0x7F",
         {0, 0x81, 0x02, 0x03, 0x04, 0x05, 0x06},
         true,
         7,
         0x15,
         Form::kSteps},
        // Byte references and the target.
        {"lower-case b works like B",
         "$b7=$b2+$b3+$b4+$b5+$b6",
         {0, 0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x11},
         true,
         7,
         0x15,
         Form::kSteps},
        {"$B without digits reads position 0",
         "$B3=$B+$B1",
         {0x40, 0x02},
         true,
         3,
         0x42,
         Form::kSteps},
        {"a position after the command reads 0x00",
         "$B2=$B1+$B50",
         {0, 0x07},
         true,
         2,
         0x07,
         Form::kSteps},
        {"the target byte reads as the definition gives it",
         "$B2=$B2+1",
         {0, 0x00, 0x10},
         true,
         2,
         0x11,
         Form::kSteps},
        {"a target after the command", "$B23=$B1", {0, 0x09}, true, 23, 0x09, Form::kSteps},
        {"target 0", "$B0=$B1", {0, 0x09}, true, 0, 0x09, Form::kSteps},
        {"without = the digits of the whole text are the target",
         "$B2+$B3",
         {0, 0, 0x01, 0x02},
         true,
         23,
         0x03,
         Form::kSteps},
        {"leading zeros of a target", "$B007=$B1", {0, 0x05}, true, 7, 0x05, Form::kSteps},
        {"blanks are ignored", "$B3 = $B1 + $B2", {0, 0x01, 0x02}, true, 3, 0x03, Form::kSteps},
        // Constants.
        {"$C0X reads like $C0x", "$B1=$c0X1F", {}, true, 1, 0x1F, Form::kSteps},
        {"a constant reads up to its first non-digit",
         "$B1=$C0x12x34",
         {},
         true,
         1,
         0x12,
         Form::kSteps},
        {"a negative constant brings a minus",
         "$B1=$C0xFFFFFFFF+$B2",
         {0, 0, 0x05},
         true,
         1,
         0x04,
         Form::kSteps},
        {"the lowest constant", "$B1=$C0x80000000", {}, true, 1, 0x00, Form::kSteps},
        // Operands and operators.
        {"a byte divisor that is not 0",
         "$B1=$B2+$B3/$B4",
         {0, 0, 0x07, 0x08, 0x05},
         true,
         1,
         0x03,
         Form::kSteps},
        {"a byte divisor that is 0",
         "$B1=$B2+$B3/$B4",
         {0, 0, 0x07, 0x08, 0x00},
         true,
         1,
         0x07,
         Form::kSteps},
        {"a leading minus", "$B1=-$B2", {0, 0, 0x01}, true, 1, 0xFF, Form::kSteps},
        {"an empty expression is 0", "$B1=", {0, 0x33}, true, 1, 0x00, Form::kSteps},
        {"text before a byte stops the operand",
         "$B1=x$B2+3",
         {0, 0, 0x05},
         true,
         1,
         0x03,
         Form::kSteps},
        {"text after a byte ends it", "$B1=$B2x9", {0, 0, 0x05}, true, 1, 0x05, Form::kSteps},
        {"white space before a byte", "$B1=\v$B2", {0, 0, 0x05}, true, 1, 0x05, Form::kSteps},
        {"two references read as one number",
         "$B1=$B2$B3",
         {0, 0, 0x01, 0x02},
         true,
         1,
         0x0C,
         Form::kTextual},
        {"a run of 300 additions, then another operator",
         "$B1=$B2" + Repeated("+1", 300) + "-$B2",
         {0, 0, 0x05},
         true,
         1,
         0x2C,
         Form::kSteps},
        {"digits run into a reference", "$B1=1$B2", {0, 0, 0x05}, true, 1, 0x0F, Form::kTextual},
        {"a group", "$B1=($B2+$B3)*2", {0, 0, 0x01, 0x02}, true, 1, 0x06, Form::kTextual},
        {"references that may outgrow the working text (short bytes)",
         longReferences,
         {0x00},
         true,
         1,
         0x00,
         Form::kTextual},
        // Texts that cannot be applied.
        {"references that outgrow the working text",
         longReferences,
         {0xFF},
         false,
         0,
         0,
         Form::kTextual},
        {"a text longer than the working text",
         "$B1=" + std::string(1024, '1'),
         {},
         false,
         0,
         0,
         Form::kRefused},
        {"$d is not a reference", "$B1=$d", {}, false, 0, 0, Form::kRefused},
        {"$X is not a constant", "$B1=$X1", {}, false, 0, 0, Form::kRefused},
        {"$ before a digit", "$B1=$5", {}, false, 0, 0, Form::kRefused},
        {"$ last", "$B1=$B2+$", {}, false, 0, 0, Form::kRefused},
        {"a target without digits", "=$B2", {}, false, 0, 0, Form::kRefused},
        {"a target of 16 digits", "$B0000000000000001=1", {}, false, 0, 0, Form::kRefused},
        {"a target beyond the store", "$B128=1", {}, false, 0, 0, Form::kRefused},
        {"a reference beyond the store", "$B1=$B128", {}, false, 0, 0, Form::kRefused},
        {"a reference of 16 digits", "$B1=$B0000000000000001", {}, false, 0, 0, Form::kRefused},
        {"a constant without 0x", "$B1=$C255", {}, false, 0, 0, Form::kRefused},
        {"a constant without digits", "$B1=$C0x", {}, false, 0, 0, Form::kRefused},
        {"a constant above 0xFFFFFFFF", "$B1=$C0x100000000", {}, false, 0, 0, Form::kRefused},
        {"a constant run of 16 characters",
         "$B1=$C0x00000000000001",
         {},
         false,
         0,
         0,
         Form::kRefused},
    };
    // One evaluator runs through all rows, including the refused ones, so a failed text must not
    // spoil the rows after it.
    CChecksumEvaluator evaluator;
    for (const ChecksumCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + ": " + c.text);
        const ByteStore store = Store(c.store);
        CompiledChecksum compiled;
        compiled.Compile(c.text);
        // The form is checked apart from the byte. A text that slipped from steps to the textual
        // form could still give the right byte, and the comparisons below would not notice.
        EXPECT_EQ(compiled.GetForm(), c.form);
        // The braced list is evaluated in order and lives as long as the loop, so the reference
        // stays valid. The first pass is the textual way, the second the compiled one; the trace
        // names the rule but not the way.
        for (const Outcome& outcome :
             {Textual(c.text, store, evaluator), Compiled(compiled, store)}) {
            ASSERT_EQ(outcome.applies, c.applies);
            if (c.applies) {
                EXPECT_EQ(outcome.check.position, c.position);
                // Widened to int because a uint8_t would be printed as a character when the check
                // fails.
                EXPECT_EQ(int{outcome.check.value}, int{c.value});
            }
        }
    }
}

// Random texts of byte references, constants, numbers, operators and stray characters without
// groups, over stores full of small values and zeros: the steps must always agree with the text.
TEST(Checksum, CompiledStepsGiveWhatTheTextGives) {
    // Pieces are drawn with equal chance, so listing "/" and "-" twice doubles theirs, and "/0"
    // adds sure divisions by zero. Neighbours can also join into something new: "$B1" and "7"
    // become a reference to position 17, and "$B12" and "255" a reference beyond the store. No
    // piece holds a parenthesis, which keeps groups out.
    const std::vector<std::string> pieces = {"$B1",
                                             "$B2",
                                             "$b3",
                                             "$B",
                                             "$B0",
                                             "$B12",
                                             "$C0xFF",
                                             "$C0xffffffff",
                                             "$C0X80000000",
                                             "$C0x0",
                                             "0",
                                             "7",
                                             "255",
                                             "x",
                                             ";",
                                             " ",
                                             "\v",
                                             "+",
                                             "-",
                                             "*",
                                             "/",
                                             "/",
                                             "^",
                                             "|",
                                             "&",
                                             "-",
                                             "/0"};
    // The fixed seed makes each run use the same sequence of numbers, so a failing text comes up
    // again on the next run.
    std::mt19937 random(11);
    CChecksumEvaluator evaluator;
    std::size_t compiledTexts = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = "$B" + std::to_string(random() % 12) + "=";
        // Between 0 and 11 pieces; with 0 the expression is empty and counts as 0.
        for (std::size_t n = random() % 12; n > 0; --n) {
            text += pieces[random() % pieces.size()];
        }
        CompiledChecksum compiled;
        compiled.Compile(text);
        compiledTexts += compiled.GetForm() == Form::kSteps ? 1 : 0;
        // The text is compiled once and applied to four stores, so a result that depended on the
        // bytes of an earlier store would differ from the textual one.
        for (int bytes = 0; bytes < 4; ++bytes) {
            ByteStore store{};
            // Positions 0 to 12 cover the highest position a single piece can name. References
            // formed by joined pieces may point further and then read 0x00.
            for (std::size_t i = 0; i < 13; ++i) {
                // At least about one byte in three is 0, so that byte divisors are often 0. The
                // cast keeps the low 8 bits of the random number.
                store[i] = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
            }
            const Outcome textual = Textual(text, store, evaluator);
            const Outcome steps = Compiled(compiled, store);
            // Refusals are compared as well: a text that one way takes and the other refuses fails
            // here. The checks below run in both cases, so a refusal must also leave the same
            // position and value.
            ASSERT_EQ(steps.applies, textual.applies) << text;
            ASSERT_EQ(steps.check.position, textual.check.position) << text;
            ASSERT_EQ(int{steps.check.value}, int{textual.check.value}) << text;
        }
    }
    // Guards the test against losing its purpose: if few texts became steps, the loop would pass
    // while hardly comparing steps with text. More than half of the 4000 must.
    EXPECT_GT(compiledTexts, 2000u);
}

// A folded checksum takes the operands of a command's own bytes at load and the address byte at
// each command; it must give the steps' byte for every command and address.
TEST(Checksum, FoldedStepsGiveWhatTheStepsGive) {
    // These are all well-formed, unlike the pieces of the test above, because a refused text has
    // nothing to fold. $B7 and $B12 can lie beyond a short command.
    const std::vector<std::string> operands = {"$B1",  "$B2",    "$B3",          "$B7",
                                               "$B12", "$C0xFF", "$C0xffffffff", "$C0x80000000",
                                               "0",    "7",      "255"};
    // There is no "/" since a text that divides does not fold. The order matters: the draw below
    // often takes the first two characters alone, which must stay "+" and "-".
    const std::string operators = "+-*^|&";
    std::mt19937 random(5);
    std::size_t folded = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = "$B" + std::to_string(random() % 12) + "=";
        text += random() % 4 == 0 ? "-" : "";
        text += operands[random() % operands.size()];
        // Runs of one operator, so that constants fold together.
        for (std::size_t n = random() % 10; n > 0; --n) {
            // In two of three draws the choice is limited to "+" and "-", which makes long runs
            // likely; otherwise any of the six operators may come and break a run.
            text += operators[random() % (random() % 3 == 0 ? operators.size() : 2)];
            text += operands[random() % operands.size()];
        }
        CompiledChecksum compiled;
        compiled.Compile(text);
        // From 0 to 13, so the address may fall on the target, on a byte the text reads, or on one
        // it does not read.
        const std::size_t addressPosition = random() % 14;
        // Folding needs the text and the address position but no command bytes, so one folding
        // serves all four commands below.
        const velandrix::FoldedChecksum folding = compiled.Fold(addressPosition);
        // Texts that need more room than a folding has are left out here; the count at the end
        // makes sure that enough remain.
        if (!folding.IsUsable()) {
            continue;
        }
        ++folded;
        for (int command = 0; command < 4; ++command) {
            std::array<uint8_t, velandrix::kByteStoreSize> bytes{};
            const std::size_t count = 1 + random() % 12;
            for (std::size_t i = 0; i < count; ++i) {
                bytes[i] = static_cast<uint8_t>(random());
            }
            velandrix::FoldedChecksum::Constants constants;
            // The constants belong to one command and one folding. They are made once here, before
            // the address loop, and must then hold for every address byte.
            compiled.FoldConstants(bytes.data(), count, folding, constants);
            // The ends of the byte range and both sides of the sign bit, where a byte widened as a
            // signed value would give a different result.
            for (int address : {0, 1, 0x7F, 0x80, 0xFF}) {
                const auto addressByte = static_cast<uint8_t>(address);
                CheckByte check{};
                // The unfolded steps are the reference. They get the address byte beside the
                // command bytes, so the same array serves all addresses unchanged. A text that
                // folds must also apply.
                ASSERT_TRUE(
                    compiled.Evaluate({bytes.data(), count, addressPosition, addressByte}, check));
                ASSERT_EQ(folding.Target(), check.position) << text;
                ASSERT_EQ(int{folding.CheckValue(constants, addressByte)}, int{check.value})
                    << text << " address position " << addressPosition;
            }
        }
    }
    // Without this bound, a Fold that turned down nearly everything would skip its way to a pass.
    EXPECT_GT(folded, 1500u);
}

// What folds: texts that divide, or need more room than a folding has, keep the steps.
TEST(Checksum, FoldsTextsWithoutDivisionThatFitItsRoom) {
    // A run of one operator gathers into one constant: for 0x00, 0x04, 0x0C and 0x00 the first
    // text needs just address + 0x10, which is 0x15 for address 5. The rows marked five steps and
    // four constants change operator at each operand, so nothing gathers and the room runs out.
    const struct {
        const char* text;
        std::size_t addressPosition;
        bool usable;
    } cases[] = {
        {"$B7=$B2+$B3+$B4+$B5+$B6", 2, true},
        {"$B8=$B1^$B2^$B3^$B4^$B5^$B6^$B7", 2, true},
        {"$B11=$C0xFFFF-$B2-$B3-$B4-$B5-$B6-$B7-$B8-$B9&$C0x00FF", 2, true},
        {"$B4=$B1+$B2+$B3", 9, true},               // the address is never read
        {"$B4=$B2+$B1^$B2|$B3&$B2*$B3", 2, false},  // five steps
        {"$B4=$B1+$B2^$B3|$B1&$B3*$B1", 2, false},  // four constants
        {"$B4=$B1+$B2/$B3", 2, false},
        {"$B4=($B1+$B2)", 2, false},  // textual
    };
    for (const auto& c : cases) {
        CompiledChecksum compiled;
        compiled.Compile(c.text);
        // Fold may be called on a textual checksum too; it then answers with a folding that is not
        // usable.
        EXPECT_EQ(compiled.Fold(c.addressPosition).IsUsable(), c.usable) << c.text;
    }
}

// Commands are built on the host's hot path: every checksum of the built-in set runs as steps.
TEST(Checksum, EveryBuiltInChecksumCompilesToSteps) {
    std::size_t checked = 0;
    for (int32_t index = 4; index <= 55; ++index) {
        const std::string name(velandrix::DefinitionOfIndex(index));
        // A new camera for each index, so no checksum text can remain from the definition before.
        velandrix::Camera h;
        ASSERT_TRUE(h.LoadBuiltIn(name)) << name;
        const std::string_view text = h.ChecksumText();
        // "$D" marks commands that are sent without a check byte. It is no expression and would be
        // refused by Compile, so these definitions are passed over like those without a checksum.
        if (text.empty() || text.find("$D") != std::string::npos) {
            continue;
        }
        CompiledChecksum compiled;
        compiled.Compile(text);
        EXPECT_EQ(compiled.GetForm(), Form::kSteps) << name << ": " << text;
        ++checked;
    }
    // An exact count, so that a definition which loses its checksum text, and would be skipped in
    // silence, is noticed. It has to be changed when the built-in set gains or loses a checksum in
    // this index range.
    EXPECT_EQ(checked, 33u);
}

}  // namespace
