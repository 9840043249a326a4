// The built-in texts of each published protocol family against frames worked out by hand from
// the protocol descriptions, for cameras 1 and 2 and the highest address the protocol carries,
// through the C ABI as a host asks for them. Beyond ADDRIDMAX no command is built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/c_handle.h"

namespace {

using namespace velandrix::protocol_test;

// Expected value of a row whose call must be refused. It converts to an empty Answer, which
// HexText prints as "-", so a refusal is compared the same way as a frame.
constexpr std::nullopt_t kNotDone = std::nullopt;

// One call and the bytes it must give. The address belongs to the call, not to the handle, so rows
// for different cameras can share one handle.
struct Frame {
    const char* what;
    const char* function;
    int32_t address;
    int32_t parameter;
    Answer bytes;
};

// Loads the text once, with the default device address 1, and asks for each row's command with the
// row's own address. Camera 2's frame from this handle therefore shows that the address passed
// with the call ends up in the bytes, not the one given at load. If the text does not load, the
// ASSERT leaves only this helper; a caller that loops over several texts goes on to the next one.
void ExpectFrames(const std::string& text, const std::vector<Frame>& frames) {
    const Handle h = BuiltIn(text);
    ASSERT_NE(h, nullptr) << text;
    for (const Frame& frame : frames) {
        // Both sides are compared as hex text, so a failure prints readable frames. A refused call
        // gives "-" while an answer of length 0 gives an empty string, so the two cannot be
        // mistaken for each other.
        EXPECT_EQ(HexText(Command(h.get(), frame.function, frame.address, frame.parameter)),
                  HexText(frame.bytes))
            << text << ": " << frame.what << " (" << frame.function << ", address " << frame.address
            << ", parameter " << frame.parameter << ")";
    }
}

// FF, address, command 1, command 2, data 1, data 2, sum of bytes 2 to 6.
TEST(ProtocolFamily, PelcoD) {
    ExpectFrames(
        "PELCO_PELCO-D",
        {
            {"pan left, speed 1", "PANLEFT", 1, 1, Bytes{0xFF, 0x01, 0x00, 0x04, 0x0C, 0x00, 0x11}},
            {"camera 2", "PANLEFT", 2, 1, Bytes{0xFF, 0x02, 0x00, 0x04, 0x0C, 0x00, 0x12}},
            {"camera 255, speed 5: the sum wraps", "PANLEFT", 255, 5,
             Bytes{0xFF, 0xFF, 0x00, 0x04, 0x3F, 0x00, 0x42}},
            {"tilt up, speed 3", "TILTUP", 2, 3, Bytes{0xFF, 0x02, 0x00, 0x08, 0x00, 0x24, 0x2E}},
            {"focus near sits in command 1", "FOCUSIN", 1, 1,
             Bytes{0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02}},
            {"go to preset 32", "PRESETGOTO", 255, 32,
             Bytes{0xFF, 0xFF, 0x00, 0x07, 0x00, 0x20, 0x26}},
            {"one stop for all", "PANTILTSTOP", 2, 0,
             Bytes{0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02}},
        });
}

// A0, address (camera 1 is 00), data 1 to 4, AF, XOR of bytes 1 to 7.
TEST(ProtocolFamily, PelcoP) {
    for (const char* text :
         {"PELCO_PELCO-P", "PELCO_PELCO-P-V1", "DM-4401_PELCO-P", "MESSOA_PELCO-P"}) {
        ExpectFrames(text, {
                               {"pan left, speed 1", "PANLEFT", 1, 1,
                                Bytes{0xA0, 0x00, 0x00, 0x04, 0x0C, 0x00, 0xAF, 0x07}},
                               {"camera 2", "PANLEFT", 2, 1,
                                Bytes{0xA0, 0x01, 0x00, 0x04, 0x0C, 0x00, 0xAF, 0x06}},
                               {"camera 256, speed 5", "PANLEFT", 256, 5,
                                Bytes{0xA0, 0xFF, 0x00, 0x04, 0x3F, 0x00, 0xAF, 0xCB}},
                               {"zoom out", "ZOOMOUT", 2, 1,
                                Bytes{0xA0, 0x01, 0x00, 0x40, 0x00, 0x00, 0xAF, 0x4E}},
                               {"iris open sits in data 1", "IRISOPEN", 1, 1,
                                Bytes{0xA0, 0x00, 0x04, 0x00, 0x00, 0x00, 0xAF, 0x0B}},
                               {"set preset 32", "PRESETSET", 256, 32,
                                Bytes{0xA0, 0xFF, 0x00, 0x03, 0x00, 0x20, 0xAF, 0xD3}},
                           });
    }
}

// 8n (camera n, 1 to 7), the message, FF; no check byte.
TEST(ProtocolFamily, Visca) {
    // The header is 80 plus the camera, so 87 is the last one for a single camera and 88 would
    // reach them all. Presets count from 1 but memories from 0, which is why parameter 1 recalls
    // memory 00. IRISSTOP is refused for camera 1, a valid address, so that row tests the missing
    // command and not the address range.
    for (const char* text : {"SONY_VISCA", "ORVA_ORVA", "ORVA_VISCA", "RQ-3301_VISCA",
                             "RQ-3302_VISCA", "HARRISONTECH_VISCA"}) {
        ExpectFrames(text,
                     {
                         {"pan left, speed 1", "PANLEFT", 1, 1,
                          Bytes{0x81, 0x01, 0x06, 0x01, 0x01, 0x00, 0x01, 0x03, 0xFF}},
                         {"camera 2", "PANLEFT", 2, 1,
                          Bytes{0x82, 0x01, 0x06, 0x01, 0x01, 0x00, 0x01, 0x03, 0xFF}},
                         {"camera 7, speed 5", "PANLEFT", 7, 5,
                          Bytes{0x87, 0x01, 0x06, 0x01, 0x18, 0x00, 0x01, 0x03, 0xFF}},
                         {"stop", "PANTILTSTOP", 2, 0,
                          Bytes{0x82, 0x01, 0x06, 0x01, 0x00, 0x00, 0x03, 0x03, 0xFF}},
                         {"recall memory 0", "PRESETGOTO", 7, 1,
                          Bytes{0x87, 0x01, 0x04, 0x3F, 0x02, 0x00, 0xFF}},
                         {"iris open", "IRISOPEN", 2, 1, Bytes{0x82, 0x01, 0x04, 0x0B, 0x02, 0xFF}},
                         {"no iris stop: the iris stays as it is", "IRISSTOP", 1, 0, kNotDone},
                         {"camera 8 is the broadcast, no camera", "PANLEFT", 8, 1, kNotDone},
                         {"camera 0", "PANLEFT", 0, 1, kNotDone},
                     });
    }
}

// 80 + (camera - 1), then command bytes below 80; no check byte.
TEST(ProtocolFamily, Vcl) {
    // Camera 128 gives 80 + 7F = FF, the top of the byte; 129 would overflow it and camera 0 would
    // give 7F, which lies below 80 where commands start. Parameter 0 turns PANLEFT into its stop:
    // the letter goes from 4C to 6C and the speed byte is dropped, leaving two bytes.
    for (const char* text : {"VCL_VCL", "DM-4401_VCL", "MESSOA_VCL"}) {
        ExpectFrames(text, {
                               {"pan left 'L', speed 1", "PANLEFT", 1, 1, Bytes{0x80, 0x4C, 0x0C}},
                               {"camera 2", "PANLEFT", 2, 1, Bytes{0x81, 0x4C, 0x0C}},
                               {"camera 128, speed 5", "PANLEFT", 128, 5, Bytes{0xFF, 0x4C, 0x3F}},
                               {"pan stop 'l'", "PANLEFT", 2, 0, Bytes{0x81, 0x6C}},
                               {"go to preset 5", "PRESETGOTO", 2, 5, Bytes{0x81, 0x42, 0x05}},
                               {"camera 129", "PANLEFT", 129, 1, kNotDone},
                               {"camera 0 would be a command byte", "PANLEFT", 0, 1, kNotDone},
                           });
    }
}

// 80 + address bits 7-4, 50 + address bits 3-0, then the extended command; no check byte.
TEST(ProtocolFamily, Vicon) {
    // Camera 15 is 0F hex: its high four bits leave 80 as it is and its low four make 5F. Camera
    // 16 would have to change the first byte to 81, and the expected result is a refusal, so 15 is
    // the highest address here. The speed fills the seventh and eighth bytes, 02 00 at speed 1 and
    // 0F 7F at speed 5.
    ExpectFrames("VICON_VICON",
                 {
                     {"pan left, speed 1", "PANLEFT", 1, 1,
                      Bytes{0x80, 0x51, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}},
                     {"camera 2", "PANLEFT", 2, 1,
                      Bytes{0x80, 0x52, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}},
                     {"camera 15, speed 5", "PANLEFT", 15, 5,
                      Bytes{0x80, 0x5F, 0x40, 0x00, 0x00, 0x00, 0x0F, 0x7F, 0x00, 0x00}},
                     {"zoom in", "ZOOMIN", 2, 1,
                      Bytes{0x80, 0x52, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
                     {"camera 16 needs address bits in byte 1", "PANLEFT", 16, 1, kNotDone},
                 });
}

// Address 01 to 40, control byte 1, control byte 2; stop is address, 00, FF.
TEST(ProtocolFamily, LiLin) {
    // The frame has no check byte and no place for a speed: pan left with parameter 3 still ends
    // in 00. The camera number is sent as it is, so camera 64 is 40 hex. Stop is told from a
    // movement by its last byte, FF.
    ExpectFrames("LILIN_LILIN",
                 {
                     {"pan right", "PANRIGHT", 1, 1, Bytes{0x01, 0x01, 0x00}},
                     {"camera 2, pan left", "PANLEFT", 2, 3, Bytes{0x02, 0x02, 0x00}},
                     {"camera 64, tilt up", "TILTUP", 64, 1, Bytes{0x40, 0x04, 0x00}},
                     {"stop", "PANTILTSTOP", 64, 0, Bytes{0x40, 0x00, 0xFF}},
                     {"zoom tele", "ZOOMIN", 2, 1, Bytes{0x02, 0x10, 0x00}},
                     {"camera 65", "PANLEFT", 65, 1, kNotDone},
                 });
}

// Absolute commands and requests carry the device address given at load, within the same range.
TEST(ProtocolFamily, ViscaAbsoluteCommandsAndRequests) {
    // Here the address belongs to the handle, because the absolute and request calls take none.
    // For a request, parameter 0 asks for pan and tilt and 1 for zoom.
    struct Case {
        const char* what;
        int32_t deviceAddress;
        const char* function;  // null: the position request of `parameter`
        int32_t parameter;
        Answer bytes;
    };
    // Positions are sent one hex digit per byte, high digit first: pan 115 is 0073 and becomes 00
    // 00 07 03, tilt 691 is 02B3 and becomes 00 02 0B 03. Zoom 4000 hex becomes 04 00 00 00 in the
    // same way.
    const Case cases[] = {
        {"absolute position, pan 115, tilt 691", 7, "SETABSOLUTEPT", 0,
         Bytes{0x87, 0x01, 0x06, 0x02, 0x18, 0x14, 0x00, 0x00, 0x07, 0x03, 0x00, 0x02, 0x0B, 0x03,
               0xFF}},
        {"zoom direct to the optical tele end", 2, "SETABSOLUTEZ", 0,
         Bytes{0x82, 0x01, 0x04, 0x47, 0x04, 0x00, 0x00, 0x00, 0xFF}},
        {"pan-tilt position inquiry", 2, nullptr, 0, Bytes{0x82, 0x09, 0x06, 0x12, 0xFF}},
        {"zoom position inquiry", 7, nullptr, 1, Bytes{0x87, 0x09, 0x04, 0x47, 0xFF}},
        {"device address 8", 8, nullptr, 0, kNotDone},
        {"device address 8, absolute", 8, "SETABSOLUTEPT", 0, kNotDone},
    };
    // The device address is fixed at load, so each case opens its own handle.
    for (const Case& c : cases) {
        const Handle h = BuiltIn("SONY_VISCA", c.deviceAddress);
        // This holds for device address 8 too: loading must succeed, and the refusal is expected
        // only when a command or request is asked for.
        ASSERT_NE(h, nullptr);
        // All three positions are passed to every absolute call; the function name decides which
        // of them reach the frame.
        const Answer answer =
            c.function ? AbsoluteByUnit(h.get(), c.function, c.parameter, 115, 691, 0x4000)
                       : Request(h.get(), c.parameter);
        EXPECT_EQ(HexText(answer), HexText(c.bytes)) << c.what;
    }
}

// Pelco-D's extended set-position and query commands, worked out from the public table: set pan
// 4B and set tilt 4D (data 1 the high byte, data 2 the low byte of hundredths of a degree), one
// command of two frames, each with its own check byte; the queries 51 (pan) and 53 (tilt), and 55
// (zoom) where the text has a zoom table.
TEST(ProtocolFamily, PelcoDPositions) {
    for (const char* text : {"DM-4401_PELCO-D", "DM-4402_PELCO-D", "DM-4403_PELCO-D",
                             "DM-4404_PELCO-D", "DM-4405_PELCO-D", "DYNACOLOR_PELCO-D",
                             "EYEVIEW_PELCO-D", "MESSOA_PELCO-D", "PELCO_PELCO-D"}) {
        const Handle h = BuiltIn(text);
        ASSERT_NE(h, nullptr) << text;
        // 180.00 degrees = 18000 = 0x4650: 01 + 00 + 4B + 46 + 50 = E2; 45.00 = 0x1194: F3.
        EXPECT_EQ(HexText(AbsoluteByUnit(h.get(), "SETABSOLUTEPT", 0, 18000, 4500, 0)),
                  "FF 01 00 4B 46 50 E2 FF 01 00 4D 11 94 F3")
            << text;
        const std::string queries = HexText(Request(h.get(), 0));
        EXPECT_EQ(queries.substr(0, 41), "FF 01 00 51 00 00 52 FF 01 00 53 00 00 54") << text;
    }
    EXPECT_EQ(HexText(Request(BuiltIn("PELCO_PELCO-D").get(), 0)),
              "FF 01 00 51 00 00 52 FF 01 00 53 00 00 54 FF 01 00 55 00 00 56");
}

}  // namespace
