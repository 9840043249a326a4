// VISCA position replies through the C ABI: the pan-tilt and zoom replies of the built-in VISCA
// texts, the replies of other cameras, and the round trip from an absolute command or a request
// to the reply a camera sends back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/c_handle.h"

namespace {

using namespace velandrix::protocol_test;

// The VISCA texts with a position request.
const char* const kTexts[] = {"SONY_VISCA", "ORVA_ORVA", "ORVA_VISCA", "RQ-3301_VISCA",
                              "RQ-3302_VISCA"};
// Marks an output the decoder left alone. Four nibbles hold 16 bits, from -32768 to 32767 when
// signed, so no reply can decode to this value and a real 0 stays distinct from no answer.
constexpr int32_t kUnwritten = -99999;

// Each value starts as unwritten, so a test can tell which axes a buffer reported.
struct Units {
    int32_t pan = kUnwritten;
    int32_t tilt = kUnwritten;
    int32_t zoom = kUnwritten;
};

// Decodes into fresh units. The call must answer 1 even for a buffer without a usable reply; what
// was found shows only in which units changed.
Units Decoded(CPTZInterface* h, const Bytes& received) {
    Units units;
    EXPECT_EQ(PTZGetUnitFromBuffer(h, received.data(), static_cast<int32_t>(received.size()),
                                   &units.pan, &units.tilt, &units.zoom),
              1);
    return units;
}

// The completion with data that camera `camera` sends: y0 50, the value nibbles, FF.
Bytes Reply(int32_t camera, const Bytes& nibbles) {
    // A reply header has the camera plus 8 in its high nibble: camera 1 gives 90 and camera 7
    // gives F0. Camera 8 would be 100 hex and the cast would cut it to 00, so callers must stay
    // within 1 to 7.
    Bytes reply{static_cast<uint8_t>((camera + 8) << 4), 0x50};
    reply.insert(reply.end(), nibbles.begin(), nibbles.end());
    reply.push_back(0xFF);
    return reply;
}

// Pan-tilt and zoom replies start alike, header then 50, and differ in carrying eight or four
// nibbles. Values are signed 16-bit: 0F 0B 03 08 is FB38, which is 64312 - 65536 = -1224. One
// buffer may hold several messages in either order, and those from another camera must change
// nothing.
TEST(ViscaReplies, PanTiltAndZoomOfTheBuiltInTexts) {
    const struct {
        const char* what;
        int32_t deviceAddress;
        Bytes received;
        int32_t pan;
        int32_t tilt;
        int32_t zoom;
    } cases[] = {
        {"pan 0x0073, tilt 0x02B3",
         1,
         {0x90, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03, 0xFF},
         115,
         691,
         kUnwritten},
        {"values below 0 in two's complement",
         1,
         {0x90, 0x50, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0B, 0x03, 0x08, 0xFF},
         -1,
         -1224,
         kUnwritten},
        {"the zoom reply",
         1,
         {0x90, 0x50, 0x04, 0x00, 0x00, 0x00, 0xFF},
         kUnwritten,
         kUnwritten,
         0x4000},
        {"an acknowledgement, then both replies",
         3,
         {0xB0, 0x41, 0xFF, 0xB0, 0x50, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xB0,
          0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03, 0xFF},
         115,
         691,
         0x1234},
        {"camera 1's reply on camera 2's handle",
         2,
         {0x90, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03, 0xFF},
         kUnwritten,
         kUnwritten,
         kUnwritten},
        {"camera 2's reply among camera 1's",
         2,
         {0x90, 0x50, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xA0, 0x50, 0x02, 0x00, 0x00, 0x00, 0xFF},
         kUnwritten,
         kUnwritten,
         0x2000},
        {"device address 8 carries no camera",
         8,
         {0x00, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03, 0xFF},
         kUnwritten,
         kUnwritten,
         kUnwritten},
    };
    for (const char* text : kTexts) {
        for (const auto& c : cases) {
            // A new handle per case gives each its own device address and keeps one case's
            // decoding from affecting the next.
            const Handle h = BuiltIn(text, c.deviceAddress);
            ASSERT_NE(h, nullptr) << text;
            const Units units = Decoded(h.get(), c.received);
            EXPECT_EQ(units.pan, c.pan) << text << ": " << c.what;
            EXPECT_EQ(units.tilt, c.tilt) << text << ": " << c.what;
            EXPECT_EQ(units.zoom, c.zoom) << text << ": " << c.what;
        }
    }
}

// The camera that moved to an absolute position reports it in the same nibbles; the reply to a
// request comes from the camera its header addresses.
TEST(ViscaReplies, AbsoluteCommandsAndRequestsRoundTrip) {
    // The pairs cover zero, both signs and mixed signs. -8178 travels as E00E, so a decoder that
    // lost the sign would return 57358.
    const struct {
        int32_t pan;
        int32_t tilt;
    } positions[] = {{0, 0}, {115, 691}, {-8178, -1224}, {8178, 3671}, {-1, 1}};
    for (const char* text : kTexts) {
        for (int32_t camera : {1, 2, 7}) {
            const Handle h = BuiltIn(text, camera);
            ASSERT_NE(h, nullptr) << text;
            const Answer request = Request(h.get(), 0);
            ASSERT_TRUE(request) << text;
            // The sender is taken from the request's own header, 82 - 80 = 2, so the replies built
            // below answer the camera that was really asked.
            const int32_t requested = request->front() - 0x80;
            EXPECT_EQ(requested, camera) << text;
            for (const auto& position : positions) {
                const std::string what = std::string(text) + ", camera " + std::to_string(camera) +
                                         ", pan " + std::to_string(position.pan) + ", tilt " +
                                         std::to_string(position.tilt);
                const Answer command =
                    AbsoluteByUnit(h.get(), "SETABSOLUTEPT", 0, position.pan, position.tilt, 0);
                // The size is checked before the iterators below reach into the command. Of its 15
                // bytes, 6 to 13 are the eight position nibbles, between the six leading bytes and
                // the closing FF.
                ASSERT_TRUE(command && command->size() == 15) << what;
                const Units units = Decoded(
                    h.get(), Reply(requested, Bytes(command->begin() + 6, command->begin() + 14)));
                EXPECT_EQ(units.pan, position.pan) << what;
                EXPECT_EQ(units.tilt, position.tilt) << what;
            }
            // 1234 hex has four different nibbles, so a wrong order would show; 0 proves that a
            // zero is written and not merely left out.
            for (int32_t zoom : {0, 0x1234, 0x4000}) {
                const Answer command = AbsoluteByUnit(h.get(), "SETABSOLUTEZ", 0, 0, 0, zoom);
                // A zoom command has 9 bytes, with its four nibbles at 4 to 7.
                ASSERT_TRUE(command && command->size() == 9) << text;
                const Answer zoomRequest = Request(h.get(), 1);
                ASSERT_TRUE(zoomRequest) << text;
                // The zoom inquiry must address the same camera as the pan-tilt request. The
                // parentheses around Bytes keep the macro from splitting the list at its commas.
                EXPECT_EQ(*zoomRequest, (Bytes{request->front(), 0x09, 0x04, 0x47, 0xFF})) << text;
                const Units units = Decoded(
                    h.get(), Reply(requested, Bytes(command->begin() + 4, command->begin() + 8)));
                EXPECT_EQ(units.zoom, zoom) << text << ", camera " << camera;
            }
        }
    }
}

}  // namespace
