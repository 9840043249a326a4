// Frames read by the fields of their protocol: frames written from the public tables of Pelco-D,
// Pelco-P and VISCA (not from the built-in texts), the family each built-in text is of, and the
// recogniser's reading of a frame that no line of a text builds.
#include "interface/protocol_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/frame_recogniser.h"

namespace velandrix {
namespace {

using Bytes = std::vector<uint8_t>;

// One row of a table: the bytes of a frame and what ReadFields must give for them. The members
// with defaults stand last, so a row can stop where the rest is at its default: VISCA's "zoom
// tele" names only ZOOMIN and so expects no speeds, number 0 and no turbo.
struct FieldCase {
    const char* what;
    Bytes bytes;
    std::vector<std::string> functions;  // empty: not a frame of the protocol
    // An empty optional means that the reading gives no such speed, which differs from a speed of
    // 0: a Pelco zoom frame expects pan 0 and tilt 0, a VISCA zoom frame expects neither. A {} in
    // a row stands for the empty value.
    std::optional<int32_t> pan = std::nullopt;
    std::optional<int32_t> tilt = std::nullopt;
    std::optional<int32_t> lens = std::nullopt;
    // Compared in rows that leave it out too, so a move or a stop has to read with number 0.
    int32_t number = 0;  // of the first action
    bool turbo = false;
};

// Only the first actionCount entries of actions belong to the reading, so the loop ends there.
// Their order is kept, and the comparison with a row's functions depends on it.
std::vector<std::string> FunctionsOf(const FieldReading& reading) {
    std::vector<std::string> functions;
    for (std::size_t i = 0; i < reading.actionCount; ++i) {
        functions.emplace_back(reading.actions[i].function);
    }
    return functions;
}

// Checks a whole table for one family. SCOPED_TRACE adds the row's text to a failure message,
// which would otherwise point only at a line of this loop.
void ExpectReadings(ProtocolFamily family, const std::vector<FieldCase>& cases) {
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<FieldReading> read = ReadFields(family, c.bytes.data(), c.bytes.size());
        // A row without functions asks for a refusal. There is no reading to compare then, so its
        // other members are not looked at.
        if (c.functions.empty()) {
            EXPECT_FALSE(read);
            continue;
        }
        // ASSERT leaves the function, so an empty optional is not dereferenced below; the rows
        // after the failing one are then not run. The EXPECTs that follow let the remaining checks
        // of a row go on.
        ASSERT_TRUE(read);
        // The reading has to cover the whole frame, with its check byte or terminator.
        EXPECT_EQ(read->length, c.bytes.size());
        EXPECT_EQ(FunctionsOf(*read), c.functions);
        // Optionals are compared as optionals: an empty one does not equal 0, so a speed reported
        // where the row has {} fails.
        EXPECT_EQ(read->speeds.pan, c.pan);
        EXPECT_EQ(read->speeds.tilt, c.tilt);
        EXPECT_EQ(read->speeds.lens, c.lens);
        EXPECT_EQ(read->speeds.turbo, c.turbo);
        EXPECT_EQ(read->actions[0].number, c.number);
    }
}

// A Pelco frame with no movement bit set stops everything at once, so it reads as four actions, in
// this order. Speeds left in the data bytes do not change that: 0x20 and 0x20 are still reported
// as pan and tilt.
const std::vector<std::string> kPelcoStop = {"PANTILTSTOP", "ZOOMSTOP", "FOCUSSTOP", "IRISSTOP"};

// FF, address, command 1, command 2, data 1 (pan speed), data 2 (tilt speed), sum of 2 to 6.
TEST(ProtocolFields, ReadsPelcoDByItsBitsAndSpeedBytes) {
    // The check byte is the sum modulo 256: for left 01+00+04+2A+00 = 2F, for turbo 01+00+04+FF+00
    // = 104, kept as 04. Movement bits combine in command 2: 2C is left 04, up 08 and zoom in 20,
    // read as one diagonal move and then the zoom. The preset commands are not such sets of bits:
    // 07 goes to a preset although it holds 02 and 04, while 06 is left with right and is refused.
    // The refused rows with 06, 88 and 0F have a right check byte, so the command alone refuses
    // them.
    ExpectReadings(
        ProtocolFamily::kPelcoD,
        {
            {"left between the steps",
             {0xFF, 0x01, 0x00, 0x04, 0x2A, 0x00, 0x2F},
             {"PANLEFT"},
             0x2A,
             0},
            {"right at speed 0", {0xFF, 0x02, 0x00, 0x02, 0x00, 0x00, 0x04}, {"PANRIGHT"}, 0, 0},
            {"turbo",
             {0xFF, 0x01, 0x00, 0x04, 0xFF, 0x00, 0x04},
             {"PANLEFT"},
             0xFF,
             0,
             {},
             0,
             true},
            {"up", {0xFF, 0x01, 0x00, 0x08, 0x00, 0x21, 0x2A}, {"TILTUP"}, 0, 0x21},
            {"down-right",
             {0xFF, 0x01, 0x00, 0x12, 0x11, 0x22, 0x46},
             {"MOVEDOWNRIGHT"},
             0x11,
             0x22},
            {"up-left and zoom in",
             {0xFF, 0x01, 0x00, 0x2C, 0x10, 0x10, 0x4D},
             {"MOVEUPLEFT", "ZOOMIN"},
             0x10,
             0x10},
            {"zoom out", {0xFF, 0x01, 0x00, 0x40, 0x00, 0x00, 0x41}, {"ZOOMOUT"}, 0, 0},
            {"focus far", {0xFF, 0x01, 0x00, 0x80, 0x00, 0x00, 0x81}, {"FOCUSOUT"}, 0, 0},
            {"focus near", {0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02}, {"FOCUSIN"}, 0, 0},
            {"iris open", {0xFF, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03}, {"IRISOPEN"}, 0, 0},
            {"iris close", {0xFF, 0x01, 0x04, 0x00, 0x00, 0x00, 0x05}, {"IRISCLOSE"}, 0, 0},
            {"stop with speeds",
             {0xFF, 0x01, 0x00, 0x00, 0x20, 0x20, 0x41},
             kPelcoStop,
             0x20,
             0x20},
            {"go to preset 40",
             {0xFF, 0x01, 0x00, 0x07, 0x00, 0x28, 0x30},
             {"PRESETGOTO"},
             {},
             {},
             {},
             40},
            {"set preset 100",
             {0xFF, 0x01, 0x00, 0x03, 0x00, 0x64, 0x68},
             {"PRESETSET"},
             {},
             {},
             {},
             100},
            {"clear preset 33",
             {0xFF, 0x01, 0x00, 0x05, 0x00, 0x21, 0x27},
             {"PRESETCLEAR"},
             {},
             {},
             {},
             33},
            {"wrong check byte", {0xFF, 0x01, 0x00, 0x04, 0x2A, 0x00, 0x30}, {}},
            {"left and right at once", {0xFF, 0x01, 0x00, 0x06, 0x10, 0x00, 0x17}, {}},
            {"camera on is no move", {0xFF, 0x01, 0x88, 0x00, 0x00, 0x00, 0x89}, {}},
            {"an extended command not read", {0xFF, 0x01, 0x00, 0x0F, 0x00, 0x00, 0x10}, {}},
            {"short", {0xFF, 0x01, 0x00, 0x04, 0x2A, 0x00}, {}},
        });
}

// A0, address (camera 1 is 00), data 1-4, AF, XOR of bytes 1 to 7.
TEST(ProtocolFields, ReadsPelcoPByItsBitsAndSpeedBytes) {
    // The XOR takes in A0 and AF, which together give 0F: for left 0F^04^2A = 21. Without them it
    // is 2E, the row to be refused. In the row with AE for AF the check byte, 20, fits the bytes,
    // so only the end byte is wrong. The bits are not those of Pelco-D throughout: focus far is 01
    // in data 1 here and 80 in command 2 there, and turbo pan is 40 against FF.
    ExpectReadings(
        ProtocolFamily::kPelcoP,
        {
            {"left between the steps",
             {0xA0, 0x00, 0x00, 0x04, 0x2A, 0x00, 0xAF, 0x21},
             {"PANLEFT"},
             0x2A,
             0},
            {"turbo",
             {0xA0, 0x00, 0x00, 0x02, 0x40, 0x00, 0xAF, 0x4D},
             {"PANRIGHT"},
             0x40,
             0,
             {},
             0,
             true},
            {"down", {0xA0, 0x01, 0x00, 0x10, 0x00, 0x15, 0xAF, 0x0B}, {"TILTDOWN"}, 0, 0x15},
            {"zoom tele", {0xA0, 0x00, 0x00, 0x20, 0x00, 0x00, 0xAF, 0x2F}, {"ZOOMIN"}, 0, 0},
            {"focus far", {0xA0, 0x00, 0x01, 0x00, 0x00, 0x00, 0xAF, 0x0E}, {"FOCUSOUT"}, 0, 0},
            {"iris close", {0xA0, 0x00, 0x08, 0x00, 0x00, 0x00, 0xAF, 0x07}, {"IRISCLOSE"}, 0, 0},
            {"stop", {0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x0F}, kPelcoStop, 0, 0},
            {"go to preset 50",
             {0xA0, 0x00, 0x00, 0x07, 0x00, 0x32, 0xAF, 0x3A},
             {"PRESETGOTO"},
             {},
             {},
             {},
             50},
            {"the XOR of bytes 2 to 6 only", {0xA0, 0x00, 0x00, 0x04, 0x2A, 0x00, 0xAF, 0x2E}, {}},
            {"no ETX", {0xA0, 0x00, 0x00, 0x04, 0x2A, 0x00, 0xAE, 0x20}, {}},
        });
}

// 8x, message, FF.
TEST(ProtocolFields, ReadsViscaByItsCommandBytesWithAnySpeed) {
    // With no check byte, a frame is known by its command bytes and the closing FF. The last two
    // bytes of a drive command before FF are directions: 01 left or up, 02 right or down, 03 none.
    // So 03 03 is a stop whatever speeds precede it, and 04 is refused. A zoom or focus byte can
    // hold a direction and a speed: 35 is wide at 5, reported in lens, while plain 02 gives no
    // speed. Address set is read only as a broadcast (88), IF_Clear for one camera too.
    ExpectReadings(
        ProtocolFamily::kVisca,
        {
            {"a stop that carries the last speeds",
             {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0A, 0x03, 0x03, 0xFF},
             {"PANTILTSTOP"},
             0x0C,
             0x0A},
            {"left at 0x0D",
             {0x82, 0x01, 0x06, 0x01, 0x0D, 0x00, 0x01, 0x03, 0xFF},
             {"PANLEFT"},
             0x0D,
             0},
            {"down-right",
             {0x81, 0x01, 0x06, 0x01, 0x18, 0x14, 0x02, 0x02, 0xFF},
             {"MOVEDOWNRIGHT"},
             0x18,
             0x14},
            {"up", {0x81, 0x01, 0x06, 0x01, 0x00, 0x07, 0x03, 0x01, 0xFF}, {"TILTUP"}, 0, 7},
            {"zoom tele", {0x81, 0x01, 0x04, 0x07, 0x02, 0xFF}, {"ZOOMIN"}},
            {"zoom wide at speed 5", {0x81, 0x01, 0x04, 0x07, 0x35, 0xFF}, {"ZOOMOUT"}, {}, {}, 5},
            {"zoom stop", {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}, {"ZOOMSTOP"}},
            {"focus near at speed 1", {0x81, 0x01, 0x04, 0x08, 0x31, 0xFF}, {"FOCUSIN"}, {}, {}, 1},
            {"focus far", {0x81, 0x01, 0x04, 0x08, 0x02, 0xFF}, {"FOCUSOUT"}},
            {"iris up", {0x81, 0x01, 0x04, 0x0B, 0x02, 0xFF}, {"IRISOPEN"}},
            {"recall memory 40",
             {0x81, 0x01, 0x04, 0x3F, 0x02, 0x28, 0xFF},
             {"PRESETGOTO"},
             {},
             {},
             {},
             40},
            {"set memory 0", {0x81, 0x01, 0x04, 0x3F, 0x01, 0x00, 0xFF}, {"PRESETSET"}},
            {"home", {0x81, 0x01, 0x06, 0x04, 0xFF}, {"PANTILTHOME"}},
            {"address set", {0x88, 0x30, 0x01, 0xFF}, {"ADDRESSSET"}, {}, {}, {}, 1},
            {"IF_Clear broadcast", {0x88, 0x01, 0x00, 0x01, 0xFF}, {"IFCLEAR"}},
            {"IF_Clear to camera 2", {0x82, 0x01, 0x00, 0x01, 0xFF}, {"IFCLEAR"}},
            {"power inquiry", {0x81, 0x09, 0x04, 0x00, 0xFF}, {"POWERINQUIRY"}},
            {"address set to one camera", {0x81, 0x30, 0x01, 0xFF}, {}},
            {"zoom at speed 8", {0x81, 0x01, 0x04, 0x07, 0x28, 0xFF}, {}},
            {"drive with a direction 04",
             {0x81, 0x01, 0x06, 0x01, 0x01, 0x01, 0x04, 0x03, 0xFF},
             {}},
            {"no terminator yet", {0x81, 0x01, 0x06, 0x01, 0x0C}, {}},
            {"a reply", {0x90, 0x41, 0xFF}, {}},
        });
}

// Each built-in text of the three families is read as its family, by its bytes (ORVA_ORVA is
// the VISCA text of ORVA_VISCA under its other name).
TEST(ProtocolFields, KnowsTheFamilyOfEachBuiltInTextByItsBytes) {
    for (std::string_view name : BuiltInNames()) {
        SCOPED_TRACE(std::string(name));
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        const std::string stored(name);
        // A text whose name matches none of the tests below has to give kNone, so the loop also
        // catches a text wrongly taken for one of the three families.
        ProtocolFamily expected = ProtocolFamily::kNone;
        // The search minds upper and lower case. The name serves here only to choose the expected
        // answer.
        if (stored.find("PELCO-D") != std::string::npos) {
            expected = ProtocolFamily::kPelcoD;
        } else if (stored.find("PELCO-P") != std::string::npos) {
            expected = ProtocolFamily::kPelcoP;
        } else if (stored.find("VISCA") != std::string::npos || stored == "ORVA_ORVA") {
            expected = ProtocolFamily::kVisca;
        }
        EXPECT_EQ(FamilyOf(camera), expected);
    }
}

// A frame that no line builds: its origins in the text's terms (the nearest speed's parameter,
// the text's preset and address numbering), marked as no line; a line's frame keeps its line,
// and its speeds are read on request.
TEST(ProtocolFields, TheRecogniserReadsWhatNoLineBuildsInTheTextsTerms) {
    Camera pelcoP;
    ASSERT_TRUE(pelcoP.LoadBuiltIn("Pelco_Pelco-P"));
    const FrameRecogniser recogniser(pelcoP);
    // Camera 3 (address byte 02), pan left 0x1A: between the text's 0x18 (2) and 0x24 (3).
    const Bytes left = {0xA0, 0x02, 0x00, 0x04, 0x1A, 0x00, 0xAF, 0x13};
    // 0x1A is 2 above 0x18 and 10 below 0x24, so the nearest step, parameter 2, is reported and
    // not the byte itself. The frame's check byte is 0F^02^04^1A = 13.
    std::optional<Recognition> read = recogniser.Match(left.data(), left.size());
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->textLine);
    // Fatal on a mismatch, because origins[0] is read next.
    ASSERT_EQ(read->origins.size(), 1u);
    EXPECT_EQ(read->origins[0].function, "PANLEFT");
    EXPECT_EQ(read->origins[0].parameter, 2);
    EXPECT_EQ(read->origins[0].address, 3);

    // Command takes the address before the parameter: this is camera 1 at step 3.
    const Bytes line = pelcoP.Command("PANLEFT", 1, 3)->ToVector();
    read = recogniser.Match(line.data(), line.size());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->textLine);
    // FieldsOf gives the speed as it stands in the frame, 0x24, and not as the step 3 that the
    // frame was built from.
    const std::optional<FieldReading> fields = recogniser.FieldsOf(line.data(), line.size());
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->speeds.pan, 0x24);

    Camera sony;
    ASSERT_TRUE(sony.LoadBuiltIn("Sony_Visca"));
    const FrameRecogniser visca(sony);
    // Memory 40 is the text's preset 41 (memory 0 is preset 1).
    const Bytes recall = {0x83, 0x01, 0x04, 0x3F, 0x02, 0x28, 0xFF};
    // Match gives the number in the text's terms, 41, where ReadFields gives 40 for the same
    // command in the table above. The address is the low digit of 83.
    read = visca.Match(recall.data(), recall.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->origins[0].function, "PRESETGOTO");
    EXPECT_EQ(read->origins[0].parameter, 41);
    EXPECT_EQ(read->origins[0].address, 3);
}

}  // namespace
}  // namespace velandrix
