// The virtual camera driven with frames written from the public tables of Pelco-D, Pelco-P and
// VISCA, not from the built-in texts: speeds between the text's steps, turbo, presets beyond
// its lines, a VISCA stop that carries the last speeds, the VISCA start-up of a chain, and
// completion only once a move has ended; the rate of each axis by the speed byte it gets.
#include <gtest/gtest.h>

#include <cmath>

#include "common/bytes.h"
#include "simulator/event_log.h"
#include "simulator_fixture.h"

namespace velandrix::simulator {
namespace {

using testing::Simulated;

TEST(ProtocolFrames, PelcoDSpeedsBetweenTheStepsTurboAndPresetsBeyondTheLinesDriveTheCamera) {
    Simulated pelco("Pelco_Pelco-D");
    // Pan right at 0x2A, between the text's 0x24 (speed 3) and 0x30 (speed 4): logged as speed
    // 3, moving at its own byte's share of the fastest rate, 100 x 42 / 63 degrees a second.
    const FrameEvent right = pelco.SendOne({0xFF, 0x01, 0x00, 0x02, 0x2A, 0x00, 0x2D});
    EXPECT_TRUE(right.accepted);
    ASSERT_TRUE(right.frame.recognition && right.frame.recognition->fields);
    EXPECT_FALSE(right.frame.recognition->textLine);
    EXPECT_EQ(right.frame.recognition->fields->speeds.pan, 0x2A);
    const std::string logged = EventJson(right, 0);
    EXPECT_NE(logged.find("\"function\":\"PANRIGHT\",\"parameter\":3,\"address\":1"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("\"speeds\":{\"pan\":42,\"tilt\":0,\"lens\":null,\"turbo\":false},"
                          "\"textLine\":false"),
              std::string::npos)
        << logged;
    EXPECT_NEAR(pelco.StateAfter(1).position.pan, 100 * 42 / 63.0 * 100, 2);  // hundredths

    // A stop that carries speeds stops every axis.
    const FrameEvent stop = pelco.SendOne({0xFF, 0x01, 0x00, 0x00, 0x20, 0x20, 0x41});
    const int32_t stopped = stop.state.position.pan;
    EXPECT_FALSE(pelco.StateAfter(1).moving[0]);

    // Preset 40 (the text has 1 to 32) stored here, recalled after a turbo move right.
    pelco.SendOne({0xFF, 0x01, 0x00, 0x03, 0x00, 0x28, 0x2C});
    EXPECT_EQ(pelco.Virtual().State().presets.count(40), 1u);
    const FrameEvent turbo = pelco.SendOne({0xFF, 0x01, 0x00, 0x02, 0xFF, 0x00, 0x02});
    EXPECT_TRUE(turbo.frame.recognition->fields->speeds.turbo);
    EXPECT_EQ(turbo.frame.recognition->origins.front().parameter, 5);
    pelco.StateAfter(0.5);
    pelco.SendOne({0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01});
    EXPECT_NE(pelco.Virtual().State().position.pan, stopped);
    pelco.SendOne({0xFF, 0x01, 0x00, 0x07, 0x00, 0x28, 0x30});
    EXPECT_EQ(pelco.StateAfter(30).position.pan, stopped);
}

float DegreesOn(const Degrees& degrees, int axis) {
    return axis == 0 ? degrees.pan : axis == 1 ? degrees.tilt : degrees.zoom;
}

// How far `axis` moves in degrees (zoom percent) a second after `frame`, from a camera at rest.
double RateAfter(std::string_view definition, const Bytes& frame, int axis,
                 CameraOptions options = {}) {
    Simulated simulated(definition, std::move(options));
    const Units from = simulated.SendOne(frame).state.position;
    const Units to = simulated.StateAfter(0.5).position;
    const double moved = std::fabs(DegreesOn(simulated.Builder().ToDegrees(to), axis) -
                                   DegreesOn(simulated.Builder().ToDegrees(from), axis));
    return (moved > 180 ? 360 - moved : moved) / 0.5;  // a pan past 0 on a full turn
}

// An axis with a speed range moves at fastest x byte / highest: a byte below the lowest as the
// lowest, byte 0 of a range from 0 at half the rate of byte 1, the turbo byte and any byte above
// the highest at the fastest rate. An axis without a range, or a frame without its speed byte,
// moves at the rate of its speed parameter.
TEST(ProtocolFrames, EachAxisWithASpeedRangeMovesAtItsBytesShareOfTheFastestRate) {
    constexpr const char* kPelcoD = "Pelco_Pelco-D";  // pan and tilt 00-3F, turbo FF
    constexpr const char* kVisca = "Sony_Visca";      // pan 01-18, tilt 01-14, zoom 0-7
    const struct {
        const char* definition;
        Bytes frame;
        int axis;  // 0 pan, 1 tilt, 2 zoom
        double rate;
    } moves[] = {
        // pan 20 hex: the bytes of the text's OSDLEFT, a pan move of the protocol all the same
        {kPelcoD, {0xFF, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25}, 0, 100 * 32 / 63.0},
        {kPelcoD, {0xFF, 0x01, 0x00, 0x02, 0x0C, 0x00, 0x0F}, 0, 100 * 12 / 63.0},  // PANRIGHT 1
        {kPelcoD, {0xFF, 0x01, 0x00, 0x04, 0xFF, 0x00, 0x04}, 0, 100},              // turbo
        {kPelcoD, {0xFF, 0x01, 0x00, 0x04, 0x50, 0x00, 0x55}, 0, 100},  // above the highest
        {kPelcoD, {0xFF, 0x01, 0x00, 0x08, 0x00, 0x10, 0x19}, 1, 100 * 16 / 63.0},
        {kPelcoD, {0xFF, 0x01, 0x00, 0x04, 0x00, 0x00, 0x05}, 0, 100 * 0.5 / 63},  // pan byte 0
        {kPelcoD, {0xFF, 0x01, 0x00, 0x08, 0x00, 0x00, 0x09}, 1, 100 * 0.5 / 63},  // tilt byte 0
        {kVisca, {0x81, 0x01, 0x06, 0x01, 0x0C, 0x01, 0x01, 0x03, 0xFF}, 0, 100 * 12 / 24.0},
        {kVisca, {0x81, 0x01, 0x06, 0x01, 0x00, 0x01, 0x01, 0x03, 0xFF}, 0, 100 / 24.0},  // lowest
        {kVisca, {0x81, 0x01, 0x04, 0x07, 0x22, 0xFF}, 2, 100 * 2 / 7.0},  // zoom at speed 2
        {kVisca, {0x81, 0x01, 0x04, 0x07, 0x20, 0xFF}, 2, 100 * 0.5 / 7},  // tele at speed 0
        {kVisca, {0x81, 0x01, 0x04, 0x07, 0x02, 0xFF}, 2, 5},  // standard speed: parameter 1
    };
    for (const auto& move : moves) {
        EXPECT_NEAR(RateAfter(move.definition, move.frame, move.axis), move.rate, 0.2)
            << move.definition << " " << common::HexText(move.frame);
    }
    // --rates scales the table, and with it the fastest rate that the bytes are a share of.
    CameraOptions faster;
    ASSERT_TRUE(ParseRates("pan:10,20,40,80,160", faster.rates));
    EXPECT_NEAR(RateAfter(kPelcoD, moves[0].frame, 0, faster), 160 * 32 / 63.0, 0.2);
}

// A diagonal of the core's velocity call at 30 degrees moves pan and tilt each at its own byte's
// rate, so that the path keeps the angle within one speed step.
TEST(ProtocolFrames, ADiagonalOfTheVelocityCallKeepsItsAngle) {
    const double radians = 30 * std::acos(-1.0) / 180;
    const Velocity velocity{static_cast<float>(std::cos(radians)),
                            static_cast<float>(std::sin(radians)), 0};
    for (const char* definition : {"Pelco_Pelco-D", "Sony_Visca"}) {
        SCOPED_TRACE(definition);
        Simulated simulated(definition);
        const std::optional<Motion> motion = simulated.Builder().VelocityFrames(1, velocity);
        ASSERT_TRUE(motion && motion->size() == 1);
        const Units from = simulated.SendOne((*motion)[0].ToVector()).state.position;
        const Degrees start = simulated.Builder().ToDegrees(from);
        const Degrees end = simulated.Builder().ToDegrees(simulated.StateAfter(0.25).position);
        const double angle =
            std::atan2(std::fabs(end.tilt - start.tilt), std::fabs(end.pan - start.pan)) * 180 /
            std::acos(-1.0);
        // One tilt step of the Pelco-D range 0..63 at 30 degrees is about 0.8 degrees of angle.
        EXPECT_NEAR(angle, 30, 0.8);
    }
}

// A text that no field reader knows moves at the speed byte of its variable-speed line's frame
// as well: pan right at a third and at the whole of its highest speed, in the ratio 1 : 3,
// logged with the speed it carries.
TEST(ProtocolFrames, VariableSpeedFramesOfAnyTextMoveTheCameraAtTheirBytesRate) {
    for (const char* definition : {"SAMSUNG_SAMSUNG", "PANASONIC_PANASONIC"}) {
        SCOPED_TRACE(definition);
        std::vector<double> rates;
        for (float pan : {0.3f, 0.9f}) {
            Simulated simulated(definition);
            const std::optional<Motion> motion = simulated.Builder().VelocityFrames(1, {pan, 0, 0});
            ASSERT_TRUE(motion && motion->size() == 1);
            const FrameEvent event = simulated.SendOne((*motion)[0].ToVector());
            const int32_t speed = simulated.Builder().SpeedsOf(SpeedAxis::kPan)->SpeedOf(pan);
            const std::string logged = EventJson(event, 0);
            EXPECT_NE(logged.find("\"function\":\"PANRIGHT\""), std::string::npos) << logged;
            EXPECT_NE(logged.find("\"speeds\":{\"pan\":" + std::to_string(speed) + ","),
                      std::string::npos)
                << logged;
            const int32_t from = event.state.position.pan;
            rates.push_back((simulated.StateAfter(0.5).position.pan - from) / 0.5 / speed);
        }
        EXPECT_GT(rates[0], 0);
        EXPECT_NEAR(rates[1] / rates[0], 1, 0.02) << "the rate per speed step";
    }
}

TEST(ProtocolFrames, PelcoPMovesAndStopsAtAnySpeedForItsCameraNumbering) {
    CameraOptions options;
    options.addresses = {2};
    Simulated pelco("Pelco_Pelco-P", options);
    // Camera 2 is address byte 01; tilt up at 0x1F, zoom tele in the same frame.
    const FrameEvent up = pelco.SendOne({0xA0, 0x01, 0x00, 0x28, 0x00, 0x1F, 0xAF, 0x39});
    EXPECT_TRUE(up.accepted);
    EXPECT_TRUE(up.state.moving[1]);
    EXPECT_TRUE(up.state.moving[2]);
    // Camera 1 is not simulated.
    EXPECT_FALSE(pelco.SendOne({0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x0F}).accepted);
    const FrameEvent stop = pelco.SendOne({0xA0, 0x01, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x0E});
    EXPECT_TRUE(stop.accepted);
    EXPECT_FALSE(stop.state.moving[1] || stop.state.moving[2]);
}

TEST(ProtocolFrames, AViscaStopCarryingTheLastSpeedsStopsTheCamera) {
    Simulated visca("Sony_Visca");
    const FrameEvent left = visca.SendOne({0x81, 0x01, 0x06, 0x01, 0x0D, 0x00, 0x01, 0x03, 0xFF});
    EXPECT_EQ(left.replies, (std::vector<Bytes>{{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}}));
    EXPECT_TRUE(visca.StateAfter(1).moving[0]);
    const FrameEvent stop = visca.SendOne({0x81, 0x01, 0x06, 0x01, 0x0C, 0x0A, 0x03, 0x03, 0xFF});
    EXPECT_FALSE(stop.frame.unreadablePacket);
    EXPECT_EQ(stop.replies, (std::vector<Bytes>{{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}}));
    EXPECT_FALSE(visca.StateAfter(1).moving[0]);
    // Zoom tele at variable speed 7, a speed the text has no line for.
    EXPECT_TRUE(visca.SendOne({0x81, 0x01, 0x04, 0x07, 0x27, 0xFF}).state.moving[2]);
}

TEST(ProtocolFrames, AnswersTheViscaStartUpOfAChainAndThePowerInquiry) {
    CameraOptions options;
    options.addresses = {1, 2};
    Simulated visca("Sony_Visca", options);
    struct Exchange {
        const char* what;
        Bytes sent;
        std::vector<Bytes> replies;
    };
    const Exchange exchanges[] = {
        {"address set: the last of two cameras",
         {0x88, 0x30, 0x01, 0xFF},
         {{0x88, 0x30, 0x03, 0xFF}}},
        {"IF_Clear broadcast", {0x88, 0x01, 0x00, 0x01, 0xFF}, {{0x88, 0x01, 0x00, 0x01, 0xFF}}},
        {"IF_Clear to camera 2", {0x82, 0x01, 0x00, 0x01, 0xFF}, {{0xA0, 0x51, 0xFF}}},
        {"power inquiry", {0x81, 0x09, 0x04, 0x00, 0xFF}, {{0x90, 0x50, 0x02, 0xFF}}},
        {"IF_Clear to camera 3, not simulated", {0x83, 0x01, 0x00, 0x01, 0xFF}, {}},
    };
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.what);
        const FrameEvent event = visca.SendOne(exchange.sent);
        EXPECT_FALSE(event.frame.unreadablePacket);
        EXPECT_EQ(event.replies, exchange.replies);
        EXPECT_TRUE(event.later.empty());
    }
    EXPECT_TRUE(visca.Virtual().State().flags.empty());
}

// An absolute move and a preset recall are acknowledged at once and completed at the time the
// move ends at the simulated rates.
TEST(ProtocolFrames, CompletesAnAbsoluteMoveAndAPresetRecallOnceTheMoveHasEnded) {
    Simulated visca("Sony_Visca");
    const std::optional<Frame> absolute =
        visca.Builder().AbsoluteByUnits("SETABSOLUTEPT", Units{4000, 0, 0}, {});
    ASSERT_TRUE(absolute);
    const FrameEvent moved = visca.SendOne(absolute->ToVector());
    EXPECT_EQ(moved.replies, (std::vector<Bytes>{{0x90, 0x41, 0xFF}}));
    ASSERT_EQ(moved.later.size(), 1u);
    EXPECT_EQ(moved.later[0].bytes, (Bytes{0x90, 0x51, 0xFF}));
    const double due = moved.later[0].due;
    EXPECT_GT(due, visca.now);
    visca.now = due - 0.01;
    EXPECT_TRUE(visca.Virtual().State().moving[0]);
    visca.now = due;
    EXPECT_FALSE(visca.Virtual().State().moving[0]);
    EXPECT_EQ(visca.Virtual().State().position.pan, 4000);

    // Memory 0 stored here; recalled from pan 0 after home.
    visca.SendOne({0x81, 0x01, 0x04, 0x3F, 0x01, 0x00, 0xFF});
    visca.SendOne({0x81, 0x01, 0x06, 0x04, 0xFF});
    visca.StateAfter(60);
    const FrameEvent recalled = visca.SendOne({0x81, 0x01, 0x04, 0x3F, 0x02, 0x00, 0xFF});
    EXPECT_EQ(recalled.replies, (std::vector<Bytes>{{0x90, 0x41, 0xFF}}));
    ASSERT_EQ(recalled.later.size(), 1u);
    EXPECT_NEAR(recalled.later[0].due - visca.now, due - 100.0, 1e-6);
    // A recall where the camera stands completes at once.
    visca.now = recalled.later[0].due;
    const FrameEvent again = visca.SendOne({0x81, 0x01, 0x04, 0x3F, 0x02, 0x00, 0xFF});
    EXPECT_EQ(again.replies, (std::vector<Bytes>{{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}}));
}

}  // namespace
}  // namespace velandrix::simulator
