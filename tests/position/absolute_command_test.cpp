// Building absolute-position commands from templates: placeholders, nibbles, the zoom table,
// the counter-clockwise mask, the address byte, the two check bytes and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "position/absolute_command.h"
#include "position/position_definitions.h"

namespace {

using velandrix::AbsoluteCommand;
using velandrix::AbsoluteRequest;
using velandrix::AddressByte;
using velandrix::BuildAbsoluteCommand;
using velandrix::CProtocol;
using namespace velandrix::position_test;

using Bytes = std::vector<uint8_t>;

// The builder fills a buffer and a count. Just the first count bytes are the command, so comparing
// the whole buffer would also compare bytes that are not sent.
Bytes Sent(const AbsoluteCommand& command) {
    return Bytes(command.bytes.begin(), command.bytes.begin() + command.count);
}

// A definition for templates given inline; its zoom row is written with unusual numbers.
constexpr const char* kTemplateDefinition =
    "[ABSOLUTEZOOM]\n"
    "ABSZOOM; 20; 0;0x1FF,0x0X3\n";

// One template and the exact bytes it must give. The request lists pan, tilt, zoom, zoom mode and
// the counter-clockwise flag; zoom mode 0 looks the zoom unit up in the table. The address is a
// position counted from 1 and the byte to write there, so {2, 0x05} overwrites the second item.
struct TemplateCase {
    const char* behaviour;
    const char* text;
    AbsoluteRequest request;
    AddressByte address;
    Bytes bytes;
};

// Takes the array by reference so that its size is deduced. Each case gets a new command, so no
// byte of an earlier case can make a later one pass. A refused template ends the helper at once,
// because its bytes would mean nothing, while a wrong byte is reported and the loop goes on.
template <std::size_t N>
void ExpectBuilt(const CProtocol& definition, const TemplateCase (&cases)[N]) {
    for (const TemplateCase& c : cases) {
        AbsoluteCommand command;
        ASSERT_TRUE(BuildAbsoluteCommand(definition, c.text, c.request, c.address, command))
            << c.behaviour;
        EXPECT_EQ(Sent(command), c.bytes) << c.behaviour;
    }
}

// Numbers behind some cases: pan -8177 is 0xE00F in 16 bits, sent as 0E 00 00 0F. Zoom 0x14000 +
// 20 is 0x14014, whose low 16 bits give 04 00 01 04, and Z_LO is 00 there because zoom mode 1 does
// not use the table. A trailing comma adds an empty item, which is sent as 00.
TEST(BuildAbsoluteCommand, Templates) {
    // The definition supplies the zoom row for unit 20 and has no counter-clockwise mask; the
    // templates themselves come from the cases, not from the definition.
    const CProtocol definition = ParseText(kTemplateDefinition);
    // For the template with both check bytes, CHEK is 81 ^ 02 ^ 04 = 87 and SUM is 02 + 04 = 06.
    // Either one would change if it took in the other's final value, so the two must be computed
    // from the bytes as they were before both were written.
    const TemplateCase cases[] = {
        {"nibbles of a negative pan and a tilt, as two's complement",
         "0xAA,P_H1,P_H2,P_L1,P_L2,T_H1,T_H2,T_L1,T_L2",
         {-8177, 0x0A2F, 0, 0, 0},
         {1, 0xAA},
         {0xAA, 0x0E, 0x00, 0x00, 0x0F, 0x00, 0x0A, 0x02, 0x0F}},
        {"zoom nibbles carry the zoom unit itself, in any zoom mode",
         "0xAA,Z_H1,Z_H2,Z_L1,Z_L2,Z_LO",
         {0, 0, 0x14000 + 20, 1, 0},
         {1, 0xAA},
         {0xAA, 0x04, 0x00, 0x01, 0x04, 0x00}},
        {"only the low 16 bits are sent: pan 0x12345 is 23 45",
         "0xAA,P_HI,P_LO,T_HI,T_LO",
         {0x12345, -1, 0, 0, 0},
         {1, 0xAA},
         {0xAA, 0x23, 0x45, 0xFF, 0xFF}},
        {"hexadecimal items: low 8 bits; an upper-case prefix alone or a decimal item gives 00",
         "0x01,0x1FF,0X12,12,00xFF,junk,",
         {},
         {1, 0x01},
         {0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"placeholders match whole items, letter case included",
         "0x01,p_lo,P_LO2,P_LO",
         {0x34, 0, 0, 0, 0},
         {1, 0x01},
         {0x01, 0x00, 0x00, 0x34}},
        {"an empty template is one 0x00 item, then the address", "", {}, {1, 0x07}, {0x07}},
        {"the address byte replaces the template's item",
         "0x00,0x07,0x09",
         {},
         {2, 0x05},
         {0x00, 0x05, 0x09}},
        {"an address beyond the count is not sent and not summed",
         "0x01,0x02,SUM",
         {},
         {5, 0x80},
         {0x01, 0x02, 0x02}},
        {"CHEK is the XOR of every byte, SUM leaves byte 0 out, each seeing the other as 00",
         "0x81,0x02,CHEK,0x04,SUM",
         {},
         {1, 0x81},
         {0x81, 0x02, 0x87, 0x04, 0x06}},
        {"the last CHEK takes the XOR; an earlier one stays 00",
         "0x10,CHEK,0x01,CHEK",
         {},
         {1, 0x10},
         {0x10, 0x00, 0x01, 0x11}},
        {"the address byte counts in the check bytes",
         "0x00,0x02,CHEK",
         {},
         {1, 0x05},
         {0x05, 0x02, 0x07}},
        {"a nibble run of each value, zoom's first",
         "0xAA,Z_H1,Z_H2,Z_L1,Z_L2,P_H1,P_H2,P_L1,P_L2,T_H1,T_H2,T_L1,T_L2",
         {0x1234, 0x5678, 0x9ABC, 0, 0},
         {1, 0xAA},
         {0xAA, 0x09, 0x0A, 0x0B, 0x0C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
        {"one value in two runs gives both",
         "0xAA,P_H1,P_H2,P_L1,P_L2,0xFF,P_H1,P_H2,P_L1,P_L2",
         {0x1234, 0, 0, 0, 0},
         {1, 0xAA},
         {0xAA, 0x01, 0x02, 0x03, 0x04, 0xFF, 0x01, 0x02, 0x03, 0x04}},
        {"the address byte replaces a nibble of a run, and the others stay",
         "0xAA,P_H1,P_H2,P_L1,P_L2",
         {0x1234, 0, 0, 0, 0},
         {2, 0x81},
         {0xAA, 0x81, 0x02, 0x03, 0x04}},
        {"row numbers read by %X rules: 0x1FF gives FF, 0x0X3 gives 0",
         "0x01,Z_LO,Z_HI",
         {0, 0, 20, 0, 0},
         {1, 0x01},
         {0x01, 0xFF, 0x00}},
    };
    ExpectBuilt(definition, cases);
}

// The flag takes effect through the mask of the definition. This definition has none, so pan
// 0x0321 is sent as 03 21 although the flag is 1.
TEST(BuildAbsoluteCommand, CounterClockwiseWithoutAMaskChangesNothing) {
    AbsoluteCommand command;
    ASSERT_TRUE(BuildAbsoluteCommand(ParseText(kTemplateDefinition), "0x01,P_HI,P_LO",
                                     {0x0321, 0, 0, 0, 1}, {1, 0x01}, command));
    EXPECT_EQ(Sent(command), (Bytes{0x01, 0x03, 0x21}));
}

// The mask must be applied to the 16-bit pan before it is cut into nibbles: 0x0321 with 0x8000 is
// 0x8321, sent as 08 03 02 01.
TEST(BuildAbsoluteCommand, CounterClockwiseMaskInNibbles) {
    const CProtocol definition =
        ParseText(std::string("[ATTRIBUTES]\nPANCOUNTERCLOCK;0x8000\n") + kTemplateDefinition);
    // Both flag values run on one definition, which shows that the mask is applied per request and
    // not once for the definition.
    for (const uint8_t counterClockwise : {0, 1}) {
        AbsoluteCommand command;
        ASSERT_TRUE(BuildAbsoluteCommand(definition, "0x01,P_H1,P_H2,P_L1,P_L2",
                                         {0x0321, 0, 0, 0, counterClockwise}, {1, 0x01}, command));
        EXPECT_EQ(Sent(command), (Bytes{0x01, counterClockwise == 1 ? uint8_t{0x08} : uint8_t{0x00},
                                        0x03, 0x02, 0x01}));
    }
}

// Returns a template of count items, the first 0x01 and the others 0x02. A count below 1 still
// gives the one item.
std::string ItemsOf(int count) {
    std::string text = "0x01";
    for (int i = 1; i < count; ++i) {
        text += ",0x02";
    }
    return text;
}

// A template text, where its address stands, and whether it is built.
struct BuildCase {
    const char* behaviour;
    std::string text;
    int32_t addressPosition;
    bool built;
};

// Compares the answer alone, not the bytes, and goes on after a mismatch so that each wrong case
// is named. The request is all zeros and the address byte is a fixed 0x09, leaving the text and
// the address position as what varies.
void ExpectBuiltOrRefused(const CProtocol& definition, const std::vector<BuildCase>& cases) {
    for (const BuildCase& c : cases) {
        AbsoluteCommand command;
        EXPECT_EQ(BuildAbsoluteCommand(definition, c.text, {}, {c.addressPosition, 0x09}, command),
                  c.built)
            << c.behaviour;
    }
}

// The limit of 128 holds for the items and, separately, for the address position. With the single
// item 0x01, position 128 is accepted although nothing stands there, and 129 is refused.
TEST(BuildAbsoluteCommand, RefusesWhatTheBufferCannotHold) {
    ExpectBuiltOrRefused(
        ParseText(kTemplateDefinition),
        {
            {"128 items fit", ItemsOf(128), 1, true},
            {"129 items do not", ItemsOf(129), 1, false},
            {"address position 128 fits", "0x01", 128, true},
            {"address position 129 does not", "0x01", 129, false},
            {"address position 0 (a definition without ADDRIDPOS) does not", "0x01", 0, false},
            {"a negative address position does not", "0x01", -1, false},
        });
}

}  // namespace

namespace {

// Pelco-D's set-position and query frames of the public tables: FF, address, 00, command,
// data 1 (high byte), data 2 (low byte), check byte = sum of bytes 2 to 6 modulo 256.
constexpr const char* kPelcoSetPanTilt =
    "0xFF,0x01,0x00,0x4B,P_HI,P_LO,SUM/0xFF,0x01,0x00,0x4D,T_HI,T_LO,SUM";
// A slash ends one frame and begins the next. These frames hold no position placeholder, so their
// bytes depend on the address alone.
constexpr const char* kPelcoQueries =
    "0xFF,0x01,0x00,0x51,0x00,0x00,SUM/0xFF,0x01,0x00,0x53,0x00,0x00,SUM/"
    "0xFF,0x01,0x00,0x55,0x00,0x00,SUM";

// Address and check bytes start afresh at each slash. Pan 18000 is 0x4650, and 01 + 00 + 4B + 46 +
// 50 gives E2; the tilt frame then sums from its own second byte to F3. For camera 2 and pan
// 35999, 0x8C9F, the sum is 0x178 and 78 is sent. In the exclusive-or case, A0 ^ 12 gives B2 for
// the first frame and A0 ^ 01 ^ 56 ^ 07 gives F0 for the second.
TEST(BuildAbsoluteCommand, FramesOneAfterAnotherEachWithItsAddressAndCheckBytes) {
    const CProtocol definition = ParseText(kTemplateDefinition);
    const TemplateCase cases[] = {
        {"pan 180.00 and tilt 45.00 degrees to camera 1",
         kPelcoSetPanTilt,
         {18000, 4500, 0, 0, 0},
         {2, 0x01},
         {0xFF, 0x01, 0x00, 0x4B, 0x46, 0x50, 0xE2, 0xFF, 0x01, 0x00, 0x4D, 0x11, 0x94, 0xF3}},
        {"pan 359.99 and tilt 0 to camera 2: each check byte over its own frame",
         kPelcoSetPanTilt,
         {35999, 0, 0, 0, 0},
         {2, 0x02},
         {0xFF, 0x02, 0x00, 0x4B, 0x8C, 0x9F, 0x78, 0xFF, 0x02, 0x00, 0x4D, 0x00, 0x00, 0x4F}},
        {"the three queries, constant, to camera 3",
         kPelcoQueries,
         {},
         {2, 0x03},
         {0xFF, 0x03, 0x00, 0x51, 0x00, 0x00, 0x54, 0xFF, 0x03, 0x00, 0x53,
          0x00, 0x00, 0x56, 0xFF, 0x03, 0x00, 0x55, 0x00, 0x00, 0x58}},
        {"an exclusive-or check byte per frame, frames of different lengths",
         "0xA0,P_HI,CHEK/0xA0,0x01,T_LO,0x07,CHEK",
         {0x1234, 0x0056, 0, 0, 0},
         {1, 0xA0},
         {0xA0, 0x12, 0xB2, 0xA0, 0x01, 0x56, 0x07, 0xF0}},
        {"frames without check bytes and with nibbles",
         "0x81,P_H1,P_H2,P_L1,P_L2/0x81,T_H1,T_H2,T_L1,T_L2",
         {0x1234, 0xABCD, 0, 0, 0},
         {1, 0x82},
         {0x82, 0x01, 0x02, 0x03, 0x04, 0x82, 0x0A, 0x0B, 0x0C, 0x0D}},
    };
    ExpectBuilt(definition, cases);
}

// Several frames are judged more strictly than one: an address position beyond any of them refuses
// the whole command, whereas a single frame is sent without its address. At most eight frames are
// taken, and the 128 items are counted over the frames together, so 64 + 64 fit and 64 + 65 do
// not.
TEST(BuildAbsoluteCommand, RefusesFramesThatCannotCarryTheirAddress) {
    ExpectBuiltOrRefused(
        ParseText(kTemplateDefinition),
        {
            {"an address within every frame", "0xFF,0x01/0xFF,0x01", 2, true},
            {"an address beyond a later frame", "0xFF,0x01/0xFF", 2, false},
            {"an address beyond the first frame", "0xFF/0xFF,0x01", 2, false},
            {"eight frames", "0x01/0x01/0x01/0x01/0x01/0x01/0x01/0x01", 1, true},
            {"nine frames", "0x01/0x01/0x01/0x01/0x01/0x01/0x01/0x01/0x01", 1, false},
            {"128 items through every frame", ItemsOf(64) + "/" + ItemsOf(64), 1, true},
            {"129 items through every frame", ItemsOf(64) + "/" + ItemsOf(65), 1, false},
        });
}

}  // namespace
