// Frames of variable-speed lines recognised from the text itself, for the built-in texts whose
// protocol no field reader knows: the velocity frames the core builds come back with their move,
// speeds and address; a wrong check byte, a speed outside its range or a speed byte without the
// bits of its OR is no frame; a stream reader keeps a variable frame longer than every fixed
// line until it is whole.
#include "interface/variable_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interface/frame_recogniser.h"
#include "interface/stream_reader.h"

namespace velandrix {
namespace {

using Bytes = std::vector<uint8_t>;

// One line of kind kVelocity is enough, so the search stops at the first; a text without such a
// line gives false.
bool HasVariableLines(const Camera& camera) {
    for (const FunctionInfo& function : camera.Functions()) {
        if (function.kind == FunctionKind::kVelocity) {
            return true;
        }
    }
    return false;
}

// The built-in texts with variable-speed lines that no protocol's fields read.
std::vector<std::string> TextsReadByTheirLinesAlone() {
    // The names keep the order of BuiltInNames(), and the list is empty when no text qualifies,
    // which the test below guards against.
    std::vector<std::string> names;
    for (std::string_view name : BuiltInNames()) {
        Camera camera;
        // The order of the conditions matters: the text must be loaded before its functions are
        // looked at, and a recogniser is built only for a text that has variable lines. A text
        // that fails to load is left out here without a failure.
        if (camera.LoadBuiltIn(name) && HasVariableLines(camera) &&
            FrameRecogniser(camera).Family() == ProtocolFamily::kNone) {
            names.emplace_back(name);
        }
    }
    return names;
}

// The speed a frame must report for one axis. The sign of the component only chooses the
// direction, so the range is asked with the absolute value. An axis the move leaves at rest must
// report no speed at all, which differs from speed 0. The range is dereferenced unchecked, so a
// moving axis needs one in the camera's text.
std::optional<int32_t> ExpectedSpeed(const Camera& camera, SpeedAxis axis, float component,
                                     bool moves) {
    if (!moves) {
        return std::nullopt;
    }
    return camera.SpeedsOf(axis)->SpeedOf(std::fabs(component));
}

// The functions of each frame of a motion: the pan-tilt move and the zoom move, in one frame
// where the text sends both so.
std::vector<std::vector<std::string>> ExpectedFunctions(const Velocity& velocity,
                                                        std::size_t frames) {
    std::vector<std::vector<std::string>> functions;
    // A null move means that pan and tilt ask for nothing, and then no frame is expected for them.
    if (const MoveFunction* move = PanTiltMove(velocity.pan, velocity.tilt)) {
        functions.push_back({std::string(move->name)});
    }
    if (const MoveFunction* zoom = LensMove(MoveAxis::kZoom, velocity.zoom)) {
        // The number of frames actually built tells whether the text merges both moves. With pan
        // 0.5, tilt 0.25 and zoom 1, the list holds one entry here: if one frame was built, the
        // zoom name joins that entry; if two were built, 1 differs from 2 and the zoom gets its
        // own entry after the pan-tilt move.
        if (frames == functions.size()) {
            functions.back().emplace_back(zoom->name);
        } else {
            functions.push_back({std::string(zoom->name)});
        }
    }
    return functions;
}

// The origins keep their order, so the comparison with ExpectedFunctions also demands the pan-tilt
// move before the zoom in a merged frame.
std::vector<std::string> FunctionsOf(const Recognition& recognition) {
    std::vector<std::string> functions;
    for (const FrameOrigin& origin : recognition.origins) {
        functions.emplace_back(origin.function);
    }
    return functions;
}

TEST(VariableLines, VelocityFramesOfEveryTextWithoutFieldsComeBackWithTheirMovesAndSpeeds) {
    const std::vector<std::string> names = TextsReadByTheirLinesAlone();
    // Without this check an empty list of names would let the loops below pass with nothing
    // tested.
    for (const char* expected : {"SAMSUNG_SAMSUNG", "PANASONIC_PANASONIC"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    // Single axes, diagonals and full speed; the last two add a zoom, so they reach the branch for
    // merged or separate frames.
    const Velocity kVelocities[] = {{-0.37f, 0, 0},   {0.5f, 0.25f, 0}, {0, -0.9f, 0},
                                    {-1, 1, 0},       {0.7f, -0.2f, 0}, {0, 0.1f, 0},
                                    {0.5f, 0.25f, 1}, {-0.3f, 0, -0.5f}};
    for (const std::string& name : names) {
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        // One recogniser serves every velocity and address of a text, so a match must not depend
        // on the frames matched before it.
        const FrameRecogniser recogniser(camera);
        for (const Velocity& velocity : kVelocities) {
            // Two addresses, so that a recogniser reporting a constant address fails.
            for (int32_t address : {1, 3}) {
                SCOPED_TRACE(name + " velocity " + std::to_string(velocity.pan) + "," +
                             std::to_string(velocity.tilt) + "," + std::to_string(velocity.zoom) +
                             " address " + std::to_string(address));
                const std::optional<Motion> motion = camera.VelocityFrames(address, velocity);
                ASSERT_TRUE(motion);
                // The frame count is passed in to settle merging only. The next assertion still
                // catches a wrong count: a pan-tilt velocity without zoom expects one entry
                // however many frames were built. It must also come before the loop, which indexes
                // both lists with the same i.
                const auto functions = ExpectedFunctions(velocity, motion->size());
                ASSERT_EQ(motion->size(), functions.size());
                for (std::size_t i = 0; i < motion->size(); ++i) {
                    const Frame& frame = (*motion)[i];
                    const std::optional<Recognition> found =
                        recogniser.Match(frame.data(), frame.size());
                    ASSERT_TRUE(found);
                    // The match must cover the whole frame, not a shorter line that happens to be
                    // its beginning.
                    EXPECT_EQ(found->length, frame.size());
                    EXPECT_EQ(FunctionsOf(*found), functions[i]);
                    EXPECT_EQ(found->origins.front().address, address);
                    // The first name decides what is checked: in a merged frame it is the pan-tilt
                    // move, while a separate zoom frame has the zoom and is skipped below.
                    const MoveFunction* move = FindMove(functions[i].front());
                    if (found->textLine || move->axis != MoveAxis::kPanTilt) {
                        continue;  // the bytes of a fixed line: read as that line, as before
                    }
                    ASSERT_TRUE(found->fields);
                    // Whether an axis moves is taken from the recognised direction, not from the
                    // velocity. For a pure pan, move->tilt is 0 and the tilt speed must be empty.
                    EXPECT_EQ(found->fields->speeds.pan,
                              ExpectedSpeed(camera, SpeedAxis::kPan, velocity.pan, move->pan != 0));
                    EXPECT_EQ(
                        found->fields->speeds.tilt,
                        ExpectedSpeed(camera, SpeedAxis::kTilt, velocity.tilt, move->tilt != 0));
                    // Even a slow move must name a parameter of at least 1, never 0.
                    EXPECT_GE(found->origins.front().parameter, 1);
                }
            }
        }
    }
}

// The parameter given is that of the fixed line whose speed is nearest: Samsung's steps are
// 08 10 18 20 28, Panasonic's 1 2 4 5 7.
TEST(VariableLines, AVariableFrameNamesTheNearestFixedSpeed) {
    struct Case {
        const char* text;
        Velocity velocity;
        int32_t speed;
        int32_t parameter;
    };
    // The parameter is the place of the nearest step, counted from 1. Speed 0x17 is 23, one away
    // from 0x18 (24), the third step, so 3; speed 3 lies below the whole list and takes the first
    // step, 8, so 1. Panasonic's 4 and 7 equal the third and fifth steps exactly.
    for (const Case& c : {Case{"SAMSUNG_SAMSUNG", {-0.37f, 0, 0}, 0x17, 3},
                          Case{"SAMSUNG_SAMSUNG", {-0.05f, 0, 0}, 0x03, 1},
                          Case{"PANASONIC_PANASONIC", {-0.6f, 0, 0}, 4, 3},
                          Case{"PANASONIC_PANASONIC", {-1, 0, 0}, 7, 5}}) {
        SCOPED_TRACE(c.text);
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(c.text));
        const FrameRecogniser recogniser(camera);
        // A pan alone needs a single frame, so the first one is the whole motion.
        const Frame frame = (*camera.VelocityFrames(1, c.velocity))[0];
        const std::optional<Recognition> found = recogniser.Match(frame.data(), frame.size());
        ASSERT_TRUE(found && found->fields);
        // The frame must be matched through its variable line, even where its speed equals a fixed
        // step, as with Panasonic's 4 and 7.
        EXPECT_FALSE(found->textLine);
        EXPECT_EQ(found->fields->speeds.pan, c.speed);
        EXPECT_EQ(found->origins.front().parameter, c.parameter);
    }
}

// Samsung's check byte: the low byte of FFFF minus bytes 2 to 8.
Bytes WithSamsungCheck(Bytes bytes) {
    uint32_t value = 0xFFFF;
    // The first byte is not summed, and the last is only the place for the result, so callers pass
    // 0 there. For the pan-left frame below, 00+01+01+00+01+17+00 is 1A, FFFF minus 1A is FFE5,
    // and the check byte becomes E5.
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
        value -= bytes[i];
    }
    bytes.back() = static_cast<uint8_t>(value & 0xFF);
    return bytes;
}

// Panasonic's pan-left frame of camera 1 with the speed digit `digit`.
Bytes PanasonicPanLeft(uint8_t digit) {
    // The literal is split after \x02 because a hex escape takes every hex digit that follows:
    // joined to AD01 it would no longer be the single byte 02.
    const std::string text =
        "\x02"
        "AD01;GCF:2021368:2022";
    Bytes bytes(text.begin(), text.end());
    for (uint8_t byte : {digit, uint8_t{'0'}, uint8_t{'0'}, uint8_t{0x03}}) {
        bytes.push_back(byte);
    }
    return bytes;
}

TEST(VariableLines, FramesThatNoVariableLineBuildsAreNotRecognised) {
    struct Case {
        const char* what;
        const char* text;
        Bytes bytes;
        bool recognised;
    };
    const Bytes samsungLeft = WithSamsungCheck({0xA0, 0x00, 0x01, 0x01, 0x00, 0x01, 0x17, 0x00, 0});
    Bytes wrongCheck = samsungLeft;
    // Flipping one bit turns E5 into E4 and leaves the other bytes as they were, so the check byte
    // alone decides this case.
    wrongCheck.back() ^= 0x01;
    // Each refused frame differs from an accepted one in a single respect. The Samsung frames with
    // a bad speed get a freshly computed check byte, so they cannot be refused for that instead.
    // For Panasonic, '3' is 33, which is 30 ORed with 3; '8' is 38 and gives 8, above 7; 03 has a
    // speed in range but lacks the bits of 30.
    const Case cases[] = {
        {"Samsung pan 17", "SAMSUNG_SAMSUNG", samsungLeft, true},
        {"a wrong check byte", "SAMSUNG_SAMSUNG", wrongCheck, false},
        {"pan speed 40 beyond 3F", "SAMSUNG_SAMSUNG",
         WithSamsungCheck({0xA0, 0x00, 0x01, 0x01, 0x00, 0x01, 0x40, 0x00, 0}), false},
        {"a tilt speed in a pan-only line", "SAMSUNG_SAMSUNG",
         WithSamsungCheck({0xA0, 0x00, 0x01, 0x01, 0x00, 0x01, 0x17, 0x05, 0}), false},
        {"Panasonic speed '3'", "PANASONIC_PANASONIC", PanasonicPanLeft('3'), true},
        {"speed '8' beyond 7", "PANASONIC_PANASONIC", PanasonicPanLeft('8'), false},
        {"speed 03 without the bits of its OR 30", "PANASONIC_PANASONIC", PanasonicPanLeft(0x03),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(c.text));
        const FrameRecogniser recogniser(camera);
        const std::optional<Recognition> found = recogniser.Match(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(found.has_value(), c.recognised);
    }
}

// A text whose variable line is longer than every fixed line: the reader must wait for it.
const char* const kLongVariableLine =
    "[ATTRIBUTES]\n"
    "ADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B6=$B2+$B3+$B4+$B5\nPSPEED; 0,0x3F\n"
    "[PANTILT]\n"
    "PANLEFT; 1; 0; 0xB0,0x01,0x04,0x08,0x00\n"
    "PANTILTSTOP; 0; 0; 0xB0,0x01,0x00,0x00,0x00\n"
    "[VELOCITY]\n"
    "VPANLEFT; 0; 0; 0xB0,0x01,0x04,0x55,P_SP,0x00\n";

TEST(VariableLines, AStreamReaderHoldsAVariableFrameUntilItIsWhole) {
    Camera camera;
    ASSERT_TRUE(camera.LoadText(kLongVariableLine));
    const FrameRecogniser recogniser(camera);
    // The fixed lines have five bytes and the variable line six, so the length must count variable
    // lines too. A reader that stopped at five would cut the frame before its check byte.
    EXPECT_EQ(recogniser.LongestLength(), 6u);
    // Half of 3F is 31.5, which rounds to 32, or 20 in hex. The address 2 replaces the second
    // byte, and the check byte is 02+04+55+20 = 7B.
    const Bytes frame = (*camera.VelocityFrames(2, {-0.5f, 0, 0}))[0].ToVector();
    ASSERT_EQ(frame, (Bytes{0xB0, 0x02, 0x04, 0x55, 0x20, 0x7B}));
    // Both sets of reading rules must give the same two pieces; reader and list are new in each
    // round, so nothing is carried over.
    for (ReadingRules rules : {kCameraReading, kWatcherReading}) {
        StreamReader reader(recogniser, rules);
        std::vector<ReceivedFrame> taken;
        const StreamReader::Sink sink = [&](ReceivedFrame&& received) {
            taken.push_back(std::move(received));
        };
        // The noise ends in B0, the first byte of the frame. The reader may take it for a start,
        // and must drop that idea when the real B0 follows, without losing a byte of either.
        const Bytes noise = {0x00, 0xB0};
        reader.Feed(noise.data(), noise.size(), sink);
        // Feeding single bytes makes the reader decide again at every length, including five,
        // where the fixed lines are already complete.
        for (uint8_t byte : frame) {
            reader.Feed(&byte, 1, sink);
        }
        reader.Idle(sink);
        // The noise must come out as one piece ahead of the frame, and the frame undivided.
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_EQ(taken[0].bytes, noise);
        EXPECT_EQ(taken[1].bytes, frame);
        ASSERT_TRUE(taken[1].recognition);
        // The move is reported under the name of the fixed line, PANLEFT, although the line that
        // matched is VPANLEFT.
        EXPECT_EQ(taken[1].recognition->origins.front().function, "PANLEFT");
        EXPECT_EQ(taken[1].recognition->origins.front().address, 2);
        EXPECT_EQ(taken[1].recognition->fields->speeds.pan, 0x20);
    }
}

}  // namespace
}  // namespace velandrix
