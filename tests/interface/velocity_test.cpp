// Camera::VelocityFrames on small definitions: the direction a velocity picks, the speeds filled
// in proportion, turbo only at full velocity, the check byte computed after the speeds, the fall
// back to the nearest fixed speed, the stops, and the velocities refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "interface/camera.h"

namespace {

using Bytes = std::vector<uint8_t>;
using velandrix::Velocity;

// A Pelco-D-like camera: variable lines for left and up-right, fixed lines for the rest.
const char* const kVariable =
    "[ATTRIBUTES]\n"
    "ADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\n"
    "PSPEED; 0x00,0x3F,0xFF\nTSPEED; 1,0x3F\nZSPEED; 0,7\n"
    "[PANTILT]\n"
    "PANLEFT;  1; 0; 0xFF,0x01,0x00,0x04,0x08,0x00,0x00\n"
    "PANRIGHT; 1; 0; 0xFF,0x01,0x00,0x02,0x08,0x00,0x00\n"
    "PANRIGHT; 2; 0; 0xFF,0x01,0x00,0x02,0x10,0x00,0x00\n"
    "PANRIGHT; 5; 0; 0xFF,0x01,0x00,0x02,0x28,0x00,0x00\n"
    "PANTILTSTOP; 0; 0; 0xFF,0x01,0x00,0x00,0x00,0x00,0x00\n"
    "[ZOOM]\n"
    "ZOOMIN;   1; 0; 0xFF,0x01,0x00,0x20,0x00,0x00,0x00\n"
    "ZOOMSTOP; 0; 0; 0xFF,0x01,0x00,0x00,0x00,0x00,0x00\n"
    "[VELOCITY]\n"
    "VPANLEFT;     0; 0; 0xFF,0x01,0x00,0x04,P_SP,0x00,0x00\n"
    "VMOVEUPRIGHT; 0; 0; 0xFF,0x01,0x00,0x0A,P_SP,T_SP,0x00\n"
    "VZOOMOUT;     0; 0; 0xFF,0x01,0x00,0x40,Z_SP|0x30,0x00,0x00\n";

// A refused velocity and a motion without frames both end as an empty list here. Tests that must
// tell a refusal apart call VelocityFrames themselves and check has_value().
std::vector<Bytes> Frames(velandrix::Camera& camera, int32_t address, Velocity velocity) {
    std::vector<Bytes> frames;
    if (const std::optional<velandrix::Motion> motion = camera.VelocityFrames(address, velocity)) {
        for (const velandrix::Frame& frame : *motion) {
            frames.push_back(frame.ToVector());
        }
    }
    return frames;
}

// The rule is printed when a case fails, so it should state the arithmetic behind the expected
// bytes.
struct VelocityCase {
    const char* rule;
    Velocity velocity;
    std::vector<Bytes> frames;
};

TEST(VelocityFrames, FillSpeedsInProportionOrFallBackToTheNearestFixedSpeed) {
    // All cases use address 5, the second byte, and the last byte is the low byte of the sum of
    // bytes 2 to 6. At full velocity to the left that is 05+00+04+FF+00 = 108, so 08. Zoom out at
    // 0.5 gives 0.5 x 7 = 3.5, rounded to 4, and 4 ORed with 30 is 34. Where pan left and zoom in
    // share a frame, 04 and 20 combine to 24, and the sum is taken afterwards: 05+24+20 = 49.
    const VelocityCase cases[] = {
        {"half left: 0.5 x 0x3F = 31.5, rounded half away to 0x20; sum after the speed",
         {-0.5f, 0, 0},
         {{0xFF, 0x05, 0x00, 0x04, 0x20, 0x00, 0x29}}},
        {"turbo only at full velocity",
         {-1.0f, 0, 0},
         {{0xFF, 0x05, 0x00, 0x04, 0xFF, 0x00, 0x08}}},
        {"just below full velocity the highest speed",
         {-0.999f, 0, 0},
         {{0xFF, 0x05, 0x00, 0x04, 0x3F, 0x00, 0x48}}},
        {"a tiny velocity gives the lowest speed",
         {-0.001f, 0, 0},
         {{0xFF, 0x05, 0x00, 0x04, 0x00, 0x00, 0x09}}},
        {"a diagonal fills each axis by its own component; the tilt range has no turbo",
         {0.5f, 1.0f, 0},
         {{0xFF, 0x05, 0x00, 0x0A, 0x20, 0x3F, 0x6E}}},
        {"the lowest speed holds below it: tilt 0.001 x 63 rounds to 0, lowest 1",
         {0.25f, 0.001f, 0},
         {{0xFF, 0x05, 0x00, 0x0A, 0x10, 0x01, 0x20}}},
        {"a speed ORed with its byte's other bits",
         {0, 0, -0.5f},
         {{0xFF, 0x05, 0x00, 0x40, 0x34, 0x00, 0x79}}},
        {"no variable line: the nearest fixed speed, 0.5 x 5 = 2.5 rounds to 3, nearest 2",
         {0.5f, 0, 0},
         {{0xFF, 0x05, 0x00, 0x02, 0x10, 0x00, 0x17}}},
        {"0.7 x 5 = 3.5 rounds to 4, nearer 5 than 2",
         {0.7f, 0, 0},
         {{0xFF, 0x05, 0x00, 0x02, 0x28, 0x00, 0x2F}}},
        {"zoom in has one fixed speed", {0, 0, 0.1f}, {{0xFF, 0x05, 0x00, 0x20, 0x00, 0x00, 0x25}}},
        {"one stop ends every axis: pan-tilt and zoom in one frame, their bytes ORed",
         {-0.5f, 0, 1.0f},
         {{0xFF, 0x05, 0x00, 0x24, 0x20, 0x00, 0x49}}},
        {"velocity 0: the stops, once where pan-tilt and zoom share their bytes",
         {0, 0, 0},
         {{0xFF, 0x05, 0x00, 0x00, 0x00, 0x00, 0x05}}},
        {"no line for the direction (down): nothing", {0, -0.5f, 0}, {}},
        {"a diagonal without its line: nothing, not a lone axis", {-0.5f, 0.5f, 0}, {}},
    };
    // One camera answers all cases in turn, so a result must not depend on the velocity asked
    // before it.
    velandrix::Camera camera;
    ASSERT_TRUE(camera.LoadText(kVariable));
    for (const VelocityCase& c : cases) {
        EXPECT_EQ(Frames(camera, 5, c.velocity), c.frames) << c.rule;
    }
}

// One velocity to cameras in turn, then another: every frame carries its camera's address and
// the check byte of its own bytes ($B7 the sum of $B2 to $B6), whatever was asked before it.
TEST(VelocityFrames, CamerasInTurnEachGetTheirOwnCheckByte) {
    velandrix::Camera camera;
    ASSERT_TRUE(camera.LoadText(kVariable));
    // The first velocity returns at the end, after others have filled the same lines with
    // different speeds; bytes left over from those would show in the sum.
    const Velocity velocities[] = {{-0.5f, 0, 0}, {-0.999f, 0, 0}, {0.5f, 1.0f, 0}, {-0.5f, 0, 0}};
    for (const Velocity& velocity : velocities) {
        // Address 5 comes first and last, so an address or check byte kept from camera 7 would be
        // noticed.
        for (const int32_t address : {5, 6, 7, 5}) {
            const std::vector<Bytes> frames = Frames(camera, address, velocity);
            // The assertion must precede frames[0], since Frames gives an empty list on refusal.
            ASSERT_EQ(frames.size(), 1u);
            const Bytes& f = frames[0];
            EXPECT_EQ(f[1], address);
            // The bytes are added as int; the cast brings the sum back to one byte, as a check
            // byte holds it.
            EXPECT_EQ(f[6], static_cast<uint8_t>(f[1] + f[2] + f[3] + f[4] + f[5]))
                << "camera " << address << ", pan " << velocity.pan;
        }
    }
}

TEST(VelocityFrames, RefuseComponentsOutsideTheRangeAndAddressesNotCarried) {
    // Every ordered comparison with NaN is false, so a test that only asks whether a component is
    // below -1 or above 1 would let it through. It needs its own case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Velocity refused[] = {{1.001f, 0, 0}, {0, -1.5f, 0},    {0, 0, 2.0f},
                                {nan, 0, 0},    {0, 0, infinity}, {-infinity, 0, 0}};
    velandrix::Camera camera;
    // The added line lands after the [VELOCITY] lines rather than under [ATTRIBUTES], and the test
    // relies on its limit still taking effect.
    ASSERT_TRUE(camera.LoadText(std::string(kVariable) + "ADDRIDMAX; 8\n"));
    for (const Velocity& velocity : refused) {
        // Address 1 is within the limit, so the velocity must be the reason for the refusal.
        EXPECT_FALSE(camera.VelocityFrames(1, velocity).has_value())
            << velocity.pan << " " << velocity.tilt << " " << velocity.zoom;
    }
    // Address 9 is one above the limit of 8, while the velocity is one that other tests accept.
    // The next line shows that a stop is refused for such an address too.
    EXPECT_FALSE(camera.VelocityFrames(9, {-0.5f, 0, 0}).has_value());
    EXPECT_FALSE(camera.VelocityFrames(9, {0, 0, 0}).has_value());
    // After unloading there are no lines left, so even velocity 0, which otherwise gives stops,
    // has no answer.
    camera.Unload();
    EXPECT_FALSE(camera.VelocityFrames(1, {0, 0, 0}).has_value());
}

TEST(VelocityFrames, ALineWhoseSpeedHasNoRangeFallsBackToTheFixedLines) {
    // TSPEED missing: VMOVEUPRIGHT cannot be filled, and the fixed MOVEUPRIGHT line is taken.
    velandrix::Camera camera;
    ASSERT_TRUE(
        camera.LoadText("[ATTRIBUTES]\nCOMMANDTYPE; 1\nPSPEED; 0,10\n[MOVE]\n"
                        "MOVEUPRIGHT; 3; 0; 0x0A,0x03\nVMOVEUPRIGHT; 0; 0; "
                        "0x0A,P_SP,T_SP\nVPANRIGHT; 0; 0; 0x02,P_SP\n"));
    // This text has no address position or checksum, so the frame is exactly the bytes of the
    // fixed line.
    EXPECT_EQ(Frames(camera, 1, {0.5f, 0.5f, 0}), std::vector<Bytes>({{0x0A, 0x03}}));
    // A missing TSPEED disables only the lines that use T_SP; VPANRIGHT needs P_SP alone and is
    // filled. 0.45 x 10 is 4.5, rounded half away from zero to 5. The float 0.45f lies slightly
    // below 0.45: multiplied in float the product rounds to exactly 4.5, but in double it would
    // stay below and give 4.
    EXPECT_EQ(Frames(camera, 1, {0.45f, 0, 0}), std::vector<Bytes>({{0x02, 0x05}}));
}

TEST(VelocityFrames, VelocityZeroTakesTheStopsOfTheTableOfMoves) {
    // No stop lines: a move stops with its speed-0 line; a text without zoom has no zoom stop.
    velandrix::Camera camera;
    ASSERT_TRUE(
        camera.LoadText("[ATTRIBUTES]\nCOMMANDTYPE; 1\n[PANTILT]\n"
                        "PANLEFT; 0; 0; 0x4C,0x00\nPANLEFT; 1; 0; 0x4C,0x01\n"));
    // Of the two PANLEFT lines, the one with speed 0 serves as the stop, and the missing zoom does
    // not make the request fail.
    EXPECT_EQ(Frames(camera, 1, {0, 0, 0}), std::vector<Bytes>({{0x4C, 0x00}}));
    // Loading again must replace the first text: if its PANLEFT line of speed 0 remained, the
    // request below would still find a stop. ZOOMIN here has only speed 1, so there is nothing to
    // stop it with.
    ASSERT_TRUE(camera.LoadText("[ATTRIBUTES]\nCOMMANDTYPE; 1\n[ZOOM]\nZOOMIN; 1; 0; 0x3A\n"));
    EXPECT_FALSE(camera.VelocityFrames(1, {0, 0, 0}).has_value()) << "nothing stops the zoom";
}

TEST(VelocityFrames, ADiagonalAtThirtyDegreesKeepsItsRatioWithinOneSpeedStep) {
    velandrix::Camera camera;
    ASSERT_TRUE(camera.LoadText(kVariable));
    // At thirty degrees the pan is 0.866 x 63 = 54.6, so 55, and the tilt is 0.5 x 63, about 31.5,
    // so 31 or 32 depending on the last bit of the sine.
    const float pan = std::cos(static_cast<float>(M_PI) / 6.0f);
    const float tilt = std::sin(static_cast<float>(M_PI) / 6.0f);
    const std::vector<Bytes> frames = Frames(camera, 1, {pan, tilt, 0});
    ASSERT_EQ(frames.size(), 1u);
    // Bytes 5 and 6 hold the pan and tilt speeds of VMOVEUPRIGHT, the line this direction picks.
    const double panSpeed = frames[0][4];
    const double tiltSpeed = frames[0][5];
    // Each speed is rounded by at most half a step. The pan's error counts 0.577 times, so the two
    // together stay below 0.8 and a tolerance of 1 is enough. Here 55 x 0.577 is 31.75, within one
    // step of both 31 and 32.
    EXPECT_NEAR(tiltSpeed, panSpeed * std::tan(M_PI / 6.0), 1.0);
}

}  // namespace
