// Velocities through the C ABI against frames worked out by hand from each family's published
// command table: the direction, each speed in proportion to its component (the speed byte is |v|
// times the axis's highest speed, rounded half away from zero, at least its lowest), turbo only
// at full velocity, the check byte computed over the speeds, the stops for velocity 0.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "protocols/c_handle.h"
#include "velandrix_ext.h"

namespace {

using namespace velandrix::protocol_test;

// The frames of a velocity as hex texts joined by " | "; "-" for none.
std::string Motion(CPTZInterface* h, int32_t address, float pan, float tilt, float zoom) {
    uint8_t buffer[VELANDRIX_MOTION_BYTES];
    int32_t lengths[VELANDRIX_MOTION_FRAMES] = {};
    int32_t count = 0;
    if (velandrix_velocity(h, address, pan, tilt, zoom, buffer, lengths, &count) != 1) {
        return "-";
    }
    std::string text;
    const uint8_t* frame = buffer;
    for (int32_t i = 0; i < count; ++i) {
        text += (i ? " | " : "") + HexText(Bytes(frame, frame + lengths[i]));
        frame += lengths[i];
    }
    return text;
}

struct Row {
    const char* rule;
    int32_t address;
    float pan, tilt, zoom;
    const char* frames;
};

void ExpectMotions(const std::vector<std::string>& texts, const std::vector<Row>& rows) {
    for (const std::string& text : texts) {
        const Handle h = BuiltIn(text);
        ASSERT_NE(h, nullptr) << text;
        for (const Row& row : rows) {
            EXPECT_EQ(Motion(h.get(), row.address, row.pan, row.tilt, row.zoom), row.frames)
                << text << ": " << row.rule;
        }
    }
}

// FF, address, command 1, command 2, pan speed 00-3F (FF turbo), tilt speed 00-3F, the sum of
// bytes 2 to 6.
TEST(FamilyVelocity, PelcoD) {
    ExpectMotions(
        {"PELCO_PELCO-D", "DM-4401_PELCO-D", "DYNACOLOR_PELCO-D", "EYEVIEW_PELCO-D",
         "MESSOA_PELCO-D"},
        {
            {"pan left 0.5: 31.5 rounds to 0x20", 1, -0.5f, 0, 0, "FF 01 00 04 20 00 25"},
            {"camera 2", 2, -0.5f, 0, 0, "FF 02 00 04 20 00 26"},
            {"pan right at full velocity: turbo", 1, 1.0f, 0, 0, "FF 01 00 02 FF 00 02"},
            {"just below full velocity: 0x3F, no turbo", 1, 0.999f, 0, 0, "FF 01 00 02 3F 00 42"},
            {"tilt has no turbo", 1, 0, 1.0f, 0, "FF 01 00 08 00 3F 48"},
            {"tilt down 0.25: 15.75 rounds to 0x10", 1, 0, -0.25f, 0, "FF 01 00 10 00 10 21"},
            {"up-left: turbo pan, half tilt", 1, -1.0f, 0.5f, 0, "FF 01 00 0C FF 20 2C"},
            {"down-right 0.1, 0.9", 1, 0.1f, -0.9f, 0, "FF 01 00 12 06 39 52"},
            {"zoom has no speed in the frame: the fixed zoom in", 1, 0, 0, 0.5f,
             "FF 01 00 20 00 00 21"},
            {"pan and zoom in one frame: each frame sets every axis", 1, 0.5f, 0, -1.0f,
             "FF 01 00 42 20 00 63"},
            {"velocity 0: the one stop", 1, 0, 0, 0, "FF 01 00 00 00 00 01"},
            {"beyond -1..1: nothing", 1, -1.5f, 0, 0, "-"},
        });
}

// A0, address (camera 1 is 00), data 1, data 2, pan speed 00-3F (40 turbo), tilt speed, AF, the
// exclusive or of bytes 1 to 7.
TEST(FamilyVelocity, PelcoP) {
    ExpectMotions(
        {"PELCO_PELCO-P", "PELCO_PELCO-P-V2", "DM-4402_PELCO-P", "MESSOA_PELCO-P"},
        {
            {"pan left 0.5", 1, -0.5f, 0, 0, "A0 00 00 04 20 00 AF 2B"},
            {"pan right at full velocity: turbo 40", 1, 1.0f, 0, 0, "A0 00 00 02 40 00 AF 4D"},
            {"tilt up 0.5", 1, 0, 0.5f, 0, "A0 00 00 08 00 20 AF 27"},
            {"up-right at full velocity: turbo pan, top tilt", 1, 1.0f, 1.0f, 0,
             "A0 00 00 0A 40 3F AF 7A"},
            {"velocity 0", 1, 0, 0, 0, "A0 00 00 00 00 00 AF 0F"},
            {"pan left and zoom in, one frame", 1, -0.5f, 0, 0.5f, "A0 00 00 24 20 00 AF 0B"},
        });
}

// 8x 01 06 01 VV WW XX YY FF: pan speed 01-18, tilt speed 01-14; zoom 8x 01 04 07 2p / 3p FF
// with p 0-7; no turbo.
TEST(FamilyVelocity, Visca) {
    ExpectMotions(
        {"SONY_VISCA", "ORVA_VISCA", "RQ-3301_VISCA", "RQ-3302_VISCA"},
        {
            {"pan 0.5, tilt 0.25: VV 0C, WW 05", 1, 0.5f, 0.25f, 0, "81 01 06 01 0C 05 02 01 FF"},
            {"camera 3", 3, 0.5f, 0, 0, "83 01 06 01 0C 00 02 03 FF"},
            {"full velocity: the highest speed", 1, -1.0f, 0, 0, "81 01 06 01 18 00 01 03 FF"},
            {"a tiny tilt: the lowest speed 01", 1, 0, -0.01f, 0, "81 01 06 01 00 01 03 02 FF"},
            {"down-left", 1, -0.75f, -0.75f, 0, "81 01 06 01 12 0F 01 02 FF"},
            {"zoom tele at full velocity", 1, 0, 0, 1.0f, "81 01 04 07 27 FF"},
            {"zoom wide 0.5: 3.5 rounds to 4", 1, 0, 0, -0.5f, "81 01 04 07 34 FF"},
            {"a tiny zoom: speed 0", 1, 0, 0, 0.01f, "81 01 04 07 20 FF"},
            {"pan and zoom", 1, 0.5f, 0, 0.5f, "81 01 06 01 0C 00 02 03 FF | 81 01 04 07 24 FF"},
            {"velocity 0: pan-tilt stop and zoom stop", 1, 0, 0, 0,
             "81 01 06 01 00 00 03 03 FF | 81 01 04 07 00 FF"},
            {"camera 8 is beyond the chain", 8, 0.5f, 0, 0, "-"},
        });
    ExpectMotions({"HARRISONTECH_VISCA"},
                  {{"a text without diagonals has no diagonal", 1, 0.5f, 0.5f, 0, "-"},
                   {"its pan", 1, 0.5f, 0, 0, "81 01 06 01 0C 00 02 03 FF"}});
}

// GCF:2021368:2022XY0 between STX and ETX: X the pan speed, Y the tilt speed, digits 0-7.
TEST(FamilyVelocity, Panasonic) {
    const std::string unit = "02 41 44 30 31 3B 47 43 46 3A 32 30 32 31 33 36 ";
    ExpectMotions(
        {"PANASONIC_PANASONIC"},
        {
            {"pan left 0.5: X 4", 1, -0.5f, 0, 0, (unit + "38 3A 32 30 32 32 34 30 30 03").c_str()},
            {"up-right 1, 0.25: X 7, Y 2", 1, 1.0f, 0.25f, 0,
             (unit + "42 3A 32 30 32 32 37 32 30 03").c_str()},
            {"camera 2", 2, 0, -1.0f, 0,
             "02 41 44 30 32 3B 47 43 46 3A 32 30 32 31 33 36 45 3A 32 30 32 32 30 37 "
             "30 03"},
        });
}

// Samsung: A0, 00, camera, 01, lens, direction, pan speed, tilt speed, FFFF minus the sum of
// bytes 2 to 8, low byte. The manual's example: pan left at speed 20 to camera 1.
TEST(FamilyVelocity, Samsung) {
    ExpectMotions(
        {"SAMSUNG_SAMSUNG"},
        {
            {"the manual's pan left at speed 20", 1, -0.5f, 0, 0, "A0 00 01 01 00 01 20 00 DC"},
            {"right-up 0.5, 1", 1, 0.5f, 1.0f, 0, "A0 00 01 01 00 06 20 3F 98"},
            {"pan left and zoom tele, one frame: lens and direction bits", 1, -0.5f, 0, 0.5f,
             "A0 00 01 01 20 01 20 00 BC"},
        });
    // Samsung-T: A0, camera, 00, command 1, command 2, pan speed, tilt speed, data 3, data 4, AF,
    // the complement of the low byte of the sum of bytes 2 to 9.
    ExpectMotions({"EYEVIEW_EYEVIEW-V1", "EYEVIEW_EYEVIEW-V2", "VIDO_B02"},
                  {{"pan left 0.5", 1, -0.5f, 0, 0, "A0 01 00 00 04 20 00 00 FF AF DB"},
                   {"pan left and zoom in at the fixed zoom speed 3, one frame", 1, -0.5f, 0, 0.5f,
                    "A0 01 00 00 24 20 00 03 FF AF B8"}});
}

// The fixed speeds where a text has no variable-speed line: the nearest of 1 to 5 (0.5 x 5 = 2.5
// rounds to 3).
TEST(FamilyVelocity, TextsWithoutVariableLinesTakeTheNearestFixedSpeed) {
    const Handle h = BuiltIn("TOA_TOA");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Motion(h.get(), 1, -0.5f, 0, 0), HexText(CommandById(h.get(), 2, 1, 3)));
    EXPECT_EQ(Motion(h.get(), 1, -1.0f, 0, 0), HexText(CommandById(h.get(), 2, 1, 5)));
    EXPECT_EQ(Motion(h.get(), 1, -0.01f, 0, 0), HexText(CommandById(h.get(), 2, 1, 1)));
}

// A diagonal at 30 degrees: the tilt speed stands to the pan speed as tan 30 (each relative to
// its axis's highest speed), within one tilt step.
TEST(FamilyVelocity, ADiagonalAtThirtyDegreesKeepsItsRatio) {
    struct Family {
        const char* text;
        std::size_t panByte, tiltByte;  // from 0
        double panHighest, tiltHighest;
    };
    const double angle = std::acos(-1.0) / 6.0;
    for (const Family& family :
         {Family{"PELCO_PELCO-D", 4, 5, 63, 63}, Family{"SONY_VISCA", 4, 5, 24, 20},
          Family{"SAMSUNG_SAMSUNG", 6, 7, 63, 63}}) {
        const Handle h = BuiltIn(family.text);
        ASSERT_NE(h, nullptr) << family.text;
        for (const double speed : {0.3, 0.6, 0.9}) {
            uint8_t buffer[VELANDRIX_MOTION_BYTES];
            int32_t lengths[VELANDRIX_MOTION_FRAMES];
            int32_t count = 0;
            ASSERT_EQ(velandrix_velocity(h.get(), 1, static_cast<float>(speed * std::cos(angle)),
                                         static_cast<float>(speed * std::sin(angle)), 0, buffer,
                                         lengths, &count),
                      1);
            const double pan = buffer[family.panByte] / family.panHighest;
            const double tilt = buffer[family.tiltByte];
            EXPECT_NEAR(tilt, pan * std::tan(angle) * family.tiltHighest, 1.0)
                << family.text << " at " << speed;
        }
    }
}

}  // namespace
