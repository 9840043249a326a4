// The VISCA rule: which first bytes are headers of commands and replies, what a packet is, and
// which definitions speak VISCA, for the built-in texts and for texts of one's own.
#include "interface/visca.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/camera.h"
#include "interface/frame_recogniser.h"
#include "support/visca_text.h"

namespace velandrix {
namespace {

TEST(ViscaHeader, CommandsGoToCamerasOneToSevenOrToAllAndRepliesComeFromOneToSeven) {
    // The counter is an int because a uint8_t could never exceed FF and the loop would not end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto header = static_cast<uint8_t>(byte);
        EXPECT_EQ(visca::IsCommandHeader(header), byte >= 0x81 && byte <= 0x88) << byte;
        // The replies are the seven multiples of 16 from 90 to F0; a header such as 91 is none.
        EXPECT_EQ(visca::IsReplyHeader(header), byte >= 0x90 && byte <= 0xF0 && byte % 16 == 0)
            << byte;
    }
    // Building a header and reading it back must give the same camera, for commands and replies
    // alike.
    for (int32_t camera = visca::kFirstCamera; camera <= visca::kLastCamera; ++camera) {
        EXPECT_EQ(visca::CommandAddress(visca::CommandHeader(camera)), camera);
        EXPECT_EQ(visca::ReplyAddress(visca::ReplyHeader(camera)), camera);
    }
    // Round trips alone would pass if both directions were shifted by the same amount, so two
    // headers are checked against fixed values.
    EXPECT_EQ(visca::CommandHeader(visca::kBroadcast), 0x88);
    EXPECT_EQ(visca::ReplyHeader(1), 0x90);
}

TEST(ViscaPacket, IsAHeaderAMessageAndItsOnlyFF) {
    // Each packet is put to both questions, so a command must not also pass as a reply. The bad
    // headers 8A, 80 and 91 come with a proper length and terminator, which leaves the header as
    // the only reason for refusal.
    const struct {
        std::vector<uint8_t> bytes;
        bool command;
        bool reply;
    } cases[] = {
        {{0x81, 0x01, 0x04, 0x07, 0x00, 0xFF}, true, false},
        {{0x88, 0x01, 0x00, 0x01, 0xFF}, true, false},
        {{0x90, 0x41, 0xFF}, false, true},
        {{0x81, 0xFF}, false, false},                    // shorter than three bytes
        {{0x81, 0x01, 0x04, 0x07, 0x00}, false, false},  // no terminator
        {{0x81, 0xFF, 0x01, 0xFF}, false, false},        // ends at its first FF
        {{0x8A, 0x01, 0x06, 0x04, 0xFF}, false, false},  // 8A begins no packet
        {{0x80, 0x01, 0x06, 0x04, 0xFF}, false, false},
        {{0x91, 0x41, 0xFF}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visca::IsCommandPacket(c.bytes.data(), c.bytes.size()), c.command)
            << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(visca::IsReplyPacket(c.bytes.data(), c.bytes.size()), c.reply)
            << ::testing::PrintToString(c.bytes);
    }
}

TEST(SpeaksVisca, IsToldByTheBytesOfTheBuiltInTexts) {
    for (std::string_view name : BuiltInNames()) {
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        // The expected answer comes from the name, the tested one from the loaded text. A new
        // built-in text that speaks VISCA without VISCA in its name has to be added here, as
        // ORVA_ORVA is.
        const bool visca = name.find("VISCA") != std::string_view::npos || name == "ORVA_ORVA";
        EXPECT_EQ(SpeaksVisca(camera), visca) << name;
        // The recogniser must agree with SpeaksVisca for every text, not just for the VISCA ones.
        EXPECT_EQ(FrameRecogniser(camera).IsVisca(), visca) << name;
    }
}

TEST(SpeaksVisca, TakesHeadersOneToSevenAndBroadcastAndNoOther) {
    for (const test::HeaderCase& c : test::kHeaderCases) {
        Camera camera;
        ASSERT_TRUE(camera.LoadText(test::TextWithHeader(c.header)));
        // The header is widened to int so that a failure prints a number, not a character.
        EXPECT_EQ(SpeaksVisca(camera), c.visca) << int{c.header};
        EXPECT_EQ(FrameRecogniser(camera).IsVisca(), c.visca) << int{c.header};
    }
    Camera ownFile;
    // PANLEFT is a proper packet to camera 3, but PANRIGHT ends in FE and so has no terminator.
    // One good command must not be enough.
    ASSERT_TRUE(ownFile.LoadText(
        "[ATTRIBUTES]\nCHECKSUM; $D\n[PANTILT]\nPANLEFT; 1; 0;0x83,0x01,0x06,0x01,0xFF\n"
        "PANRIGHT; 1; 0;0x83,0x01,0x06,0x02,0xFE\n"));
    EXPECT_FALSE(SpeaksVisca(ownFile)) << "one command that is no VISCA packet decides";
}

}  // namespace
}  // namespace velandrix
