// Decoding position replies: frames found anywhere in the received bytes, by the layouts of
// the definition's reply templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "position/position_definitions.h"
#include "position/position_reply.h"

namespace {

using velandrix::CProtocol;
using velandrix::PositionReplyDecoder;
using velandrix::PositionUnits;
using namespace velandrix::position_test;

using Bytes = std::vector<uint8_t>;
using Unit = std::optional<int32_t>;
// Stands for an axis that no frame wrote, which is not the same as a unit of 0: zoom bytes found
// in no row give 0, while a reply without a zoom frame gives no value at all.
constexpr std::nullopt_t kNone = std::nullopt;

// One decode and what it must give. The cases are filled in by position, so the order pan, tilt,
// zoom matters: the three share a type, and swapping two of them would still compile.
struct ReplyCase {
    const char* behaviour;
    Bytes received;
    Unit pan;
    Unit tilt;
    Unit zoom;
};

// Decodes a copy of the bytes held in a buffer of exactly their size, so that a read past the
// end shows under the address sanitizer.
PositionUnits Decode(PositionReplyDecoder& decoder, const CProtocol& definition,
                     const Bytes& received, int32_t deviceAddress = 1) {
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[received.size()]);
    std::copy(received.begin(), received.end(), exact.get());
    // The buffer is freed when this returns, so nothing may go on pointing into the received bytes
    // after the call.
    return decoder.Decode(definition, deviceAddress, exact.get(), received.size());
}

// Compares all three axes for every case, so a case also shows that a frame of one axis leaves the
// others unwritten. The expectations don't stop the loop; the behaviour text tells which case
// failed.
void CheckCases(const CProtocol& definition, std::initializer_list<ReplyCase> cases,
                int32_t deviceAddress = 1) {
    for (const ReplyCase& c : cases) {
        // A decoder keeps the patterns it built at an earlier decode, so each case gets a new one
        // and can't depend on the cases before it.
        PositionReplyDecoder decoder;
        const PositionUnits units = Decode(decoder, definition, c.received, deviceAddress);
        EXPECT_EQ(units.pan, c.pan) << c.behaviour;
        EXPECT_EQ(units.tilt, c.tilt) << c.behaviour;
        EXPECT_EQ(units.zoom, c.zoom) << c.behaviour;
    }
}

// Values come low byte first: 21 03 is 0x0321, which is 801. The last byte of a frame takes any
// value, as 00 01 09 02 00 00 gives 2 although the XOR of its first five bytes is 0A. In the case
// of moving on by a whole frame, the pan frame 00 01 09 00 01 0A gives 0x0100, or 256; a scan that
// stepped into it would find 00 01 0A 7B 00 70 at its fourth byte and report a tilt of 123.
TEST(PositionReply, DynaColorFrames) {
    CheckCases(
        ParseBuiltIn(kDynaColor),
        {
            {"three frames after a noise byte",
             {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70, 0x00,
              0x01, 0xB2, 0xBC, 0x3D, 0x32},
             801,
             123,
             19},
            {"noise before, between and after",
             {0x01, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70, 0x55, 0x00, 0x01, 0x09, 0x02, 0x00, 0x00,
              0x09},
             2,
             123,
             kNone},
            {"the second of two pan frames wins",
             {0x00, 0x01, 0x09, 0x01, 0x00, 0x00, 0x00, 0x01, 0x09, 0x02, 0x00, 0x00},
             2,
             kNone,
             kNone},
            {"value bytes are unsigned", {0x00, 0x01, 0x09, 0xFF, 0xFF, 0x00}, 65535, kNone, kNone},
            {"the counter-clockwise bit stays in the value",
             {0x00, 0x01, 0x09, 0x21, 0x83, 0x00},
             0x8321,
             kNone,
             kNone},
            {"only a tilt frame leaves pan and zoom unwritten",
             {0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70},
             kNone,
             123,
             kNone},
            {"after a frame the scan moves on by a whole frame, not into it",
             {0x00, 0x01, 0x09, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70},
             256,
             kNone,
             kNone},
            {"zoom bytes 00 00 are row 1", {0x00, 0x01, 0xB2, 0x00, 0x00, 0x00}, kNone, kNone, 1},
            {"zoom bytes in no row give 0", {0x00, 0x01, 0xB2, 0x12, 0x34, 0x00}, kNone, kNone, 0},
            {"fewer bytes than a frame find nothing",
             {0x00, 0x01, 0x09, 0x21, 0x03},
             kNone,
             kNone,
             kNone},
            {"a frame cut off at the end is not read",
             {0x55, 0x00, 0x01, 0x09, 0x21, 0x03},
             kNone,
             kNone,
             kNone},
        });
}

// The bytes start with a whole DynaColor pan frame, so they would give 801 if reply patterns came
// from anywhere but the definition passed in.
TEST(PositionReply, DefinitionsWithoutRepliesFindNothing) {
    const Bytes received{0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0xFF, 0x00};
    for (std::string_view name : {"SAMSUNG_SAMSUNG", "GE_KALATEL"}) {
        PositionReplyDecoder decoder;
        const PositionUnits units = Decode(decoder, ParseBuiltIn(name), received);
        // Tests whether the axes hold a value, not what it is, so an axis wrongly written as 0
        // fails here too.
        EXPECT_FALSE(units.pan || units.tilt || units.zoom) << name;
    }
}

// A pan and a tilt template with the given lengths.
std::string Layout(const char* frameLength, const char* headerLength, const char* panTemplate) {
    // The lengths are passed as text so that a case can write 0 or a negative number into the
    // definition. The tilt template is fixed at six items, which lets a case with an unusable pan
    // template show whether tilt is still read.
    return std::string("[A]\nREQUESTPACKAGESIZE;") + frameLength + "\nREQUESTPACKAGEHEADERSIZE;" +
           headerLength + "\nGETABSOLUTEPAN;0;0;" + panTemplate +
           "\nGETABSOLUTETILT;0;0;0x00,0x01,0x0A,T_LO,T_HI,CHEK\n";
}

// A frame or header length that can't be used stops both axes, since both templates share it. A
// fault in the pan template alone stops only pan: with a seventh item in a frame of 6, the scan
// passes over the first six bytes and still reads 7B 00 at the tilt frame as 123. The length of
// 600 exceeds the 12 bytes received, so no frame fits.
TEST(PositionReply, LayoutsThatCannotBeReadSafely) {
    // A pan frame followed by a tilt frame; each layout below must end and read nothing
    // outside the bytes.
    const Bytes received{0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70};
    const struct {
        const char* behaviour;
        std::string text;
        Unit pan;
        Unit tilt;
    } cases[] = {
        {"a frame length of 0", Layout("0", "3", "0x00,0x01,0x09,P_LO,P_HI,CHEK"), kNone, kNone},
        {"a negative frame length", Layout("-6", "3", "0x00,0x01,0x09,P_LO,P_HI,CHEK"), kNone,
         kNone},
        {"a header length of 0", Layout("6", "0", "0x00,0x01,0x09,P_LO,P_HI,CHEK"), kNone, kNone},
        {"a header longer than the frame", Layout("2", "3", "0x00,0x01,0x09,P_LO,P_HI,CHEK"), kNone,
         kNone},
        {"a pan check byte beyond the frame skips pan frames only",
         Layout("6", "3", "0x00,0x01,0x09,P_LO,P_HI,0x00,CHEK"), kNone, 123},
        {"a pan value byte far beyond the frame",
         Layout("6", "3", "0x00,0x01,0x09,P_LO,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,P_HI"), kNone, 123},
        {"a header with fewer bytes than its length never matches",
         Layout("6", "4", "0x00,0x01,0x09,P_LO,P_HI,CHEK"), kNone, kNone},
        {"a frame length beyond the bytes", Layout("600", "3", "0x00,0x01,0x09,P_LO,P_HI,CHEK"),
         kNone, kNone},
        {"a fixed pan byte beyond the frame skips pan frames only",
         Layout("6", "3", "0x00,0x01,0x09,P_LO,P_HI,CHEK,0xFF"), kNone, 123},
    };
    for (const auto& c : cases) {
        PositionReplyDecoder decoder;
        const PositionUnits units = Decode(decoder, ParseText(c.text), received);
        // Zoom is not compared because Layout writes no zoom template.
        EXPECT_EQ(units.pan, c.pan) << c.behaviour;
        EXPECT_EQ(units.tilt, c.tilt) << c.behaviour;
    }
}

// The same frame is read through different templates, so each result shows what one kind of item
// does. The items after the three header bytes meet 21, 03 and 2A in turn: P_LO,XX,P_HI takes 21
// as the low and 2A as the high byte, giving 0x2A21. P_H2 and P_L2 take only the low nibble of
// their byte, 1 and 3, and put them at bits 8 and 0, giving 0x0103.
TEST(PositionReply, TemplateItems) {
    const Bytes received{0x00, 0x01, 0x09, 0x21, 0x03, 0x2A};
    const struct {
        const char* behaviour;
        const char* panTemplate;
        Unit pan;
    } cases[] = {
        {"the high byte alone", "0x00,0x01,0x09,T_LO,P_HI,CHEK", 0x0300},
        {"the first occurrence of a placeholder counts", "0x00,0x01,0x09,P_LO,P_LO,CHEK", 0x21},
        {"a hexadecimal item after the header is a byte the frame holds",
         "0x00,0x01,0x09,0x21,P_LO,P_HI", 0x2A03},
        {"a frame without that byte is no frame of the template", "0x00,0x01,0x09,0x05,P_LO,P_HI",
         kNone},
        {"an item that is neither byte nor placeholder takes any byte",
         "0x00,0x01,0x09,XX,P_LO,CHEK", 0x03},
        {"high byte first", "0x00,0x01,0x09,P_HI,P_LO,CHEK", 0x2103},
        {"nibbles of each byte, high to low", "0x00,0x01,0x09,P_H2,P_L2,CHEK", 0x0103},
        {"bytes and nibbles together", "0x00,0x01,0x09,P_L2,P_HI,CHEK", 0x0301},
        {"a low and a high byte apart", "0x00,0x01,0x09,P_LO,XX,P_HI", 0x2A21},
        {"no pan placeholder gives no pan", "0x00,0x01,0x09,T_LO,T_HI,CHEK", kNone},
        {"no placeholder at all gives no pan", "0x00,0x01,0x09", kNone},
    };
    for (const auto& c : cases) {
        PositionReplyDecoder decoder;
        EXPECT_EQ(Decode(decoder, ParseText(Layout("6", "3", c.panTemplate)), received).pan, c.pan)
            << c.behaviour;
    }
}

// With a minimum below zero, the 16 bits are two's complement: FE FF low byte first is 0xFFFE, or
// -2, and high byte first 0xFEFF, which is 65279 - 65536 = -257. That result lies below the PMIN
// of -100, so the range decides the sign but does not limit the value.
TEST(PositionReply, TwoBytesOfAnAxisThatReachesBelowZero) {
    const Bytes received{0x00, 0x01, 0x09, 0xFE, 0xFF, 0xFF};
    const struct {
        const char* behaviour;
        const char* panTemplate;
        Unit pan;
    } cases[] = {
        {"low byte first", "0x00,0x01,0x09,P_LO,P_HI,CHEK", -2},
        {"high byte first", "0x00,0x01,0x09,P_HI,P_LO,CHEK", -257},
        {"apart", "0x00,0x01,0x09,P_LO,CHEK,P_HI", -2},
    };
    for (const auto& c : cases) {
        PositionReplyDecoder decoder;
        // Layout writes no PMIN, and without one the same bytes would be read as unsigned, so the
        // text is put together here.
        const CProtocol definition = ParseText(
            std::string("[A]\nREQUESTPACKAGESIZE;6\nREQUESTPACKAGEHEADERSIZE;3\nPMIN;-100\n"
                        "GETABSOLUTEPAN;0;0;") +
            c.panTemplate + "\n");
        EXPECT_EQ(Decode(decoder, definition, received).pan, c.pan) << c.behaviour;
    }
}

// The two definitions differ only in the second header byte, 01 or 02, so a frame shows which
// definition the patterns in use were built from. A caller that changes the definition under a
// decoder has to call Clear, or the old patterns go on being used.
TEST(PositionReply, PatternsLastUntilCleared) {
    const CProtocol first = ParseText(Layout("6", "3", "0x00,0x01,0x09,P_LO,P_HI,CHEK"));
    const CProtocol second = ParseText(Layout("6", "3", "0x00,0x02,0x09,P_LO,P_HI,CHEK"));
    const Bytes firstFrame{0x00, 0x01, 0x09, 0x21, 0x03, 0x2A};
    const Bytes secondFrame{0x00, 0x02, 0x09, 0x22, 0x03, 0x2A};
    PositionReplyDecoder decoder;
    EXPECT_EQ(Decode(decoder, first, firstFrame).pan, Unit(0x0321));
    // The second definition would match this frame, but the patterns kept from the first decode
    // look for 00 01 09 and find nothing.
    EXPECT_EQ(Decode(decoder, second, secondFrame).pan, kNone) << "built from the first";
    decoder.Clear();
    EXPECT_EQ(Decode(decoder, second, secondFrame).pan, Unit(0x0322)) << "rebuilt";
    // Clearing must drop the first definition's patterns and not just add the second's: the frame
    // that matched at the start no longer does.
    EXPECT_EQ(Decode(decoder, second, firstFrame).pan, kNone);
}

TEST(PositionReply, PatternsWithoutAPanTemplateAreRebuiltUnchanged) {
    // The tilt template has two header bytes for a header length of 3, so it never matches;
    // rebuilding it at every decode must not fill its header with a third byte.
    const CProtocol definition = ParseText(
        "[A]\nREQUESTPACKAGESIZE;6\nREQUESTPACKAGEHEADERSIZE;3\n"
        "GETABSOLUTETILT;0;0;0x00,0x01,T_LO,T_HI,CHEK\n");
    // The third byte is 00 on purpose: a header that had grown from 00 01 to 00 01 00 would match
    // these bytes and report a tilt.
    const Bytes received{0x00, 0x01, 0x00, 0x7B, 0x00, 0x70};
    PositionReplyDecoder decoder;
    // One decoder is used throughout, as a header that grows by rebuilding shows only from the
    // second call on.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(Decode(decoder, definition, received).tilt, kNone) << "call " << call;
    }
}

// Replies in nibbles as a VISCA camera sends them: pan and tilt in one 11-byte frame, zoom in a
// 7-byte one, both headed 90 50, each frame as long as its template.
constexpr std::string_view kNibbleReplies =
    "[A]\nREQUESTPACKAGEHEADERSIZE;2\nPMIN;-8178\nPMAX;8178\nTMIN;0\nTMAX;3671\n"
    "GETABSOLUTEPAN;0;0;0x90,0x50,P_H1,P_H2,P_L1,P_L2,T_H1,T_H2,T_L1,T_L2,0xFF\n"
    "GETABSOLUTEZOOM;0;0;0x90,0x50,Z_H1,Z_H2,Z_L1,Z_L2,0xFF\n";

// Each placeholder gives four bits, highest first: 00 00 07 03 is 0x0073. The pan nibbles E 0 0 F
// make 0xE00F, and 57359 - 65536 = -8177 because PMIN is below 0; the tilt 0xFFFF stays positive
// and is not cut to TMAX. Both frames start with 90 50, so the fixed FF at the end decides: at the
// start of the zoom frame, the eleventh byte is 00, which rules out a pan-tilt frame there.
TEST(PositionReply, NibbleFrames) {
    CheckCases(
        ParseText(kNibbleReplies),
        {
            {"pan and tilt of one frame",
             {0x90, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03, 0xFF},
             0x0073,
             0x02B3,
             kNone},
            {"a pan range below 0 is two's complement, a tilt range from 0 is not",
             {0x90, 0x50, 0x0E, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0xFF},
             -8177,
             0xFFFF,
             kNone},
            {"only the low nibble of a nibble byte counts",
             {0x90, 0x50, 0x10, 0x20, 0x37, 0x43, 0x50, 0x62, 0x7B, 0x83, 0xFF},
             0x0073,
             0x02B3,
             kNone},
            {"the zoom frame", {0x90, 0x50, 0x04, 0x00, 0x00, 0x00, 0xFF}, kNone, kNone, 0x4000},
            {"a zoom frame, then a pan-tilt frame: the terminators tell them apart",
             {0x90, 0x50, 0x01, 0x02, 0x03, 0x04, 0xFF, 0x90, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00,
              0x02, 0x0B, 0x03, 0xFF},
             0x0073,
             0x02B3,
             0x1234},
            {"an acknowledgement and a completion around a frame",
             {0x90, 0x41, 0xFF, 0x90, 0x50, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x90, 0x51, 0xFF},
             kNone,
             kNone,
             0x4000},
            {"a frame cut before its terminator",
             {0x90, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03},
             kNone,
             kNone,
             kNone},
        });
}

// Both axes stand in the GETABSOLUTEPAN template, so the placeholders, and not the command's name,
// decide which axis a run belongs to. With the runs exchanged, the same bytes must give exchanged
// results.
TEST(PositionReply, NibbleRunsOfPanAndTiltInEitherOrder) {
    // Two's complement on both axes; the first run is FFFE, the second 0123.
    const Bytes received{0x90, 0x50, 0x0F, 0x0F, 0x0F, 0x0E, 0x00, 0x01, 0x02, 0x03, 0xFF};
    const std::string attributes = "[A]\nREQUESTPACKAGEHEADERSIZE;2\nPMIN;-8178\nTMIN;-1224\n";
    PositionReplyDecoder panFirst;
    const PositionUnits pan = Decode(
        panFirst,
        ParseText(attributes +
                  "GETABSOLUTEPAN;0;0;0x90,0x50,P_H1,P_H2,P_L1,P_L2,T_H1,T_H2,T_L1,T_L2,0xFF\n"),
        received);
    // The low nibbles F, F, F, E make 0xFFFE, read as -2. The other run, 0x0123, has its top bit
    // clear and stays the same on a signed axis.
    EXPECT_EQ(pan.pan, Unit(-2));
    EXPECT_EQ(pan.tilt, Unit(0x0123));
    PositionReplyDecoder tiltFirst;
    const PositionUnits tilt = Decode(
        tiltFirst,
        ParseText(attributes +
                  "GETABSOLUTEPAN;0;0;0x90,0x50,T_H1,T_H2,T_L1,T_L2,P_H1,P_H2,P_L1,P_L2,0xFF\n"),
        received);
    EXPECT_EQ(tilt.pan, Unit(0x0123));
    EXPECT_EQ(tilt.tilt, Unit(-2));
}

// Z_LO and Z_HI are looked up in the ABSZOOM rows, where 10 20 belongs to unit 2. Z_L2 is part of
// the unit itself, so 59 07 10 gives 7, although ZMAX is 2 and the template also has a Z_LO byte.
TEST(PositionReply, ZoomTableBytesAndZoomNibbles) {
    const CProtocol definition = ParseText(
        "[A]\nREQUESTPACKAGEHEADERSIZE;1\nZMIN;1\nZMAX;2\n"
        "GETABSOLUTEZOOM;0;0;0x5D,Z_LO,Z_HI\nGETABSOLUTEPAN;0;0;0x59,Z_L2,Z_LO\n"
        "ABSZOOM;1;0;0x00,0x00\nABSZOOM;2;0;0x10,0x20\n");
    CheckCases(definition,
               {
                   {"zoom table bytes give the row's unit", {0x5D, 0x10, 0x20}, kNone, kNone, 2},
                   {"zoom nibbles give the unit itself, before the table bytes",
                    {0x59, 0x07, 0x10},
                    kNone,
                    kNone,
                    7},
               });
}

// A reply whose first byte is the camera's address: 0x90 for camera 1, 0x10 more per camera.
std::string AddressedReplies(const std::string& attributes, const std::string& start = "0x90") {
    // REPLYADDRIDPOS counts from 1, so position 1 is the first byte. The 0x90 written there in the
    // template gives way to the byte worked out for the device address.
    return "[A]\nREQUESTPACKAGEHEADERSIZE;2\nREPLYADDRIDPOS;1\nREPLYADDRIDSTART;" + start + "\n" +
           attributes + "\nGETABSOLUTEPAN;0;0;0x90,0x50,P_H1,P_H2,P_L1,P_L2,0xFF\n";
}

// The address byte is the start plus (address - 1) steps: 0x90 + 6 * 0x10 = 0xF0 for camera 7.
// Camera 8 would need 0x100, which doesn't fit a byte, so nothing matches.
TEST(PositionReply, FramesOfTheDeviceAddressOnly) {
    const Bytes camera1{0x90, 0x50, 0x00, 0x00, 0x01, 0x00, 0xFF};
    const Bytes camera2{0xA0, 0x50, 0x00, 0x00, 0x02, 0x00, 0xFF};
    const Bytes camera7{0xF0, 0x50, 0x00, 0x00, 0x07, 0x00, 0xFF};
    const struct {
        const char* behaviour;
        std::string attributes;
        int32_t deviceAddress;
        Bytes received;
        Unit pan;
    } cases[] = {
        {"camera 1's frame", "REPLYADDRIDSTEP;0x10", 1, camera1, 0x10},
        {"another camera's frame is passed over", "REPLYADDRIDSTEP;0x10", 2, camera1, kNone},
        {"camera 2's frame", "REPLYADDRIDSTEP;0x10", 2, camera2, 0x20},
        {"camera 7's frame", "REPLYADDRIDSTEP;16", 7, camera7, 0x70},
        {"an address whose byte would pass 0xFF", "REPLYADDRIDSTEP;0x10", 8, camera1, kNone},
        {"an address above ADDRIDMAX", "REPLYADDRIDSTEP;0x10\nADDRIDMAX;1", 2, camera2, kNone},
        {"a step of 1 without REPLYADDRIDSTEP",
         "",
         2,
         {0x91, 0x50, 0x00, 0x00, 0x05, 0x00, 0xFF},
         0x50},
    };
    for (const auto& c : cases) {
        PositionReplyDecoder decoder;
        EXPECT_EQ(
            Decode(decoder, ParseText(AddressedReplies(c.attributes)), c.received, c.deviceAddress)
                .pan,
            c.pan)
            << c.behaviour;
    }
    PositionReplyDecoder decoder;
    // The frame starts with 90 just as the template does, so falling back to the template's own
    // byte would wrongly give a pan of 0x10.
    EXPECT_EQ(Decode(decoder, ParseText(AddressedReplies("", "x90")), camera1).pan, kNone)
        << "a start that cannot be read matches nothing";
}

// A Pelco-D position reply: FF, the address, 00 59, the value, the check byte.
TEST(PositionReply, AnAddressAfterTheFirstByte) {
    // The header length of 4 takes in the address at position 2 and the fixed bytes 00 59 after
    // it. The value comes high byte first here, so 12 34 is 0x1234.
    const CProtocol definition = ParseText(
        "[A]\nREQUESTPACKAGEHEADERSIZE;4\nREPLYADDRIDPOS;2\nREPLYADDRIDSTART;1\n"
        "GETABSOLUTEPAN;0;0;0xFF,0x01,0x00,0x59,P_HI,P_LO,SUM\n");
    // The bytes before the real frame hold a false start, FF 01 02 FF: it has camera 1's address
    // but not the 00 that must follow. The frame for camera 2 begins at the fifth byte.
    const Bytes received{0x01, 0xFF, 0x01, 0x02, 0xFF, 0x02, 0x00, 0x59, 0x12, 0x34, 0x00, 0x01};
    PositionReplyDecoder decoder;
    EXPECT_EQ(Decode(decoder, definition, received, 2).pan, Unit(0x1234));
    // The same decoder serves another address without Clear, so the patterns it keeps must not be
    // tied to the address of the first decode.
    EXPECT_EQ(Decode(decoder, definition, received, 1).pan, kNone);
}

}  // namespace
