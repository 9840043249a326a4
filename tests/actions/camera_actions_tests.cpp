// The camera actions against a fake line: which frames each action writes, for definitions
// that differ where the mapping has choices to make (Pelco-D: one stop for every axis, no home;
// SONY_VISCA: home, absolute pan-tilt without zoom range; DynaColor: no stop line, absolute
// pan-tilt-zoom, position replies).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <thread>

#include "actions/camera_actions.h"
#include "support/no_stop_text.h"
#include "support/simulated_state.h"

namespace velandrix::actions {
namespace {

// Records what is written; the replies set before a write can be read after it.
class FakeLine : public FrameLine {
  public:
    // Counts itself in and out, so a second writer that enters before the first has left finds the
    // counter above 1 and marks the overlap. The frame is recorded before the failure is looked
    // at, so a failed write shows in written too.
    common::Result<void, std::string> Write(const Bytes& bytes) override {
        if (++writing_ > 1) {
            overlapped = true;
        }
        // Gives other threads a chance to run while the counter is raised; without it two writers
        // would rarely meet here even if nothing kept them apart.
        std::this_thread::yield();
        written.push_back(bytes);
        // Replies become readable with the write that asks for them and are then dropped from the
        // queue, so they answer one write and the next request meets silence.
        readable.insert(readable.end(), replies.begin(), replies.end());
        replies.clear();
        --writing_;
        if (failure) {
            return *failure;
        }
        return {};
    }
    // Hands out one queued chunk a call, which lets a test split a reply across reads. With
    // nothing queued it sleeps for the whole timeout, so a caller that waits in a loop spends real
    // time instead of spinning.
    Bytes Read(Milliseconds timeout) override {
        if (readable.empty()) {
            std::this_thread::sleep_for(timeout);
            return {};
        }
        Bytes reply = readable.front();
        readable.pop_front();
        return reply;
    }

    std::vector<Bytes> written;
    std::deque<Bytes> replies;
    std::deque<Bytes> readable;
    std::optional<std::string> failure;
    bool overlapped = false;

  private:
    std::atomic<int> writing_{0};
};

struct Fixture {
    // Builds a camera on its own fake line. The checks are EXPECT and not ASSERT because ASSERT
    // returns from the function, which a constructor does not allow.
    explicit Fixture(const char* definition, int32_t address = 1, ActionOptions options = {}) {
        auto owned = std::make_unique<FakeLine>();
        // Taken before the line is moved into the SharedLine. The pointer does not own the line,
        // so it is good for as long as the shared line lives.
        line = owned.get();
        auto camera = std::make_unique<Camera>();
        // A definition text (it starts with a section) or a built-in name.
        EXPECT_TRUE(definition[0] == '[' ? camera->LoadText(definition, address)
                                         : camera->LoadBuiltIn(definition, address));
        actions = std::make_unique<CameraActions>(
            std::move(camera), address, std::make_shared<SharedLine>(std::move(owned)), options);
    }
    FakeLine* line;
    std::unique_ptr<CameraActions> actions;
};

TEST(NearestStep, SpeedsPickEvenlySpacedStepsAndNeverFallBelowTheSlowest) {
    // Five steps stand for the speeds 0.2, 0.4, 0.6, 0.8 and 1.0: 0.29 is nearer to 0.2 and gives
    // 1, 0.31 is nearer to 0.4 and gives 2, and 0.5, half way, goes up to 3. The sign is ignored,
    // 0.01 is held to the slowest step and 7.0 to the fastest.
    const std::vector<int32_t> steps = {1, 2, 3, 4, 5};
    const struct {
        float speed;
        int32_t step;
    } cases[] = {{1.0f, 5}, {-1.0f, 5}, {0.5f, 3}, {0.29f, 1}, {0.31f, 2}, {0.01f, 1}, {7.0f, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(NearestStep(steps, c.speed), c.step) << c.speed;
    }
    EXPECT_EQ(NearestStep({1}, 0.2f), 1);
}

// Pelco-D's speeds 00-3F in proportion, turbo FF at full pan; a frame whose bytes are a fixed
// line's is named as that line.
TEST(Move, VelocitiesMoveAtTheCamerasOwnSpeeds) {
    // A speed byte is the velocity times 0x3F, rounded: 0.5 x 63 = 31.5 gives 0x20 and 0.2 x 63 =
    // 12.6 gives 0x0D. The last byte is the sum of those after 0xFF, modulo 256, so the first case
    // has 0x01 + 0x04 + 0xFF = 0x104 and ends in 0x04. Zoom has a single speed here, so 0.3 sends
    // parameter 1.
    const struct {
        Velocity velocity;
        const char* function;
        int32_t parameter;
        Bytes bytes;
    } cases[] = {
        {{-1, 0, 0}, "VPANLEFT", 0, {0xFF, 0x01, 0x00, 0x04, 0xFF, 0x00, 0x04}},
        {{0.5f, 0, 0}, "VPANRIGHT", 0, {0xFF, 0x01, 0x00, 0x02, 0x20, 0x00, 0x23}},
        {{0, 0.1f, 0}, "VTILTUP", 0, {0xFF, 0x01, 0x00, 0x08, 0x00, 0x06, 0x0F}},
        {{0, -1, 0}, "TILTDOWN", 5, {0xFF, 0x01, 0x00, 0x10, 0x00, 0x3F, 0x50}},
        {{0.2f, -0.9f, 0}, "VMOVEDOWNRIGHT", 0, {0xFF, 0x01, 0x00, 0x12, 0x0D, 0x39, 0x59}},
        {{0.37f, 0.45f, 0}, "VMOVEUPRIGHT", 0, {0xFF, 0x01, 0x00, 0x0A, 0x17, 0x1C, 0x3E}},
        {{0, 0, 0.3f}, "ZOOMIN", 1, {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that written holds the frame of this move alone and no
        // earlier motion can influence it.
        Fixture fixture("Pelco_Pelco-D");
        ASSERT_TRUE(fixture.actions->Move(c.velocity)) << c.function;
        ASSERT_EQ(fixture.line->written.size(), 1u) << c.function;
        EXPECT_EQ(fixture.line->written[0], c.bytes) << c.function;
        const SentFrame last = fixture.actions->LastFrames().back();
        EXPECT_EQ(last.function, c.function);
        EXPECT_EQ(last.parameter, c.parameter);
    }
}

TEST(Move, AVelocityOutsideMinusOneToOneIsRefusedAndNothingIsSent) {
    Fixture fixture("Pelco_Pelco-D");
    // NaN has a case of its own because it compares false with both bounds: a check for below -1
    // or above 1 would let it through.
    for (const Velocity& velocity :
         {Velocity{1.5f, 0, 0}, Velocity{0, -1.01f, 0}, Velocity{0, 0, std::nanf("")}}) {
        const Done moved = fixture.actions->Move(velocity);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.GetError().kind, ActionErrorKind::kBadArgument);
    }
    EXPECT_TRUE(fixture.line->written.empty());
    // A refused move must leave the moving state alone as well, or a later stop would act on a
    // motion that was not started.
    EXPECT_FALSE(fixture.actions->PanTiltMoving());
}

TEST(Move, WithoutDiagonalFunctionsADiagonalMovesAlongTheLargerAxis) {
    Fixture fixture("DynaColor_DynaColor");  // no MOVEUPLEFT ...
    // The smaller axis is dropped and the larger one keeps its own speed: 0.5 of five steps gives
    // TILTUP 3, and 0.9, half way between steps 4 and 5, gives PANLEFT 5.
    ASSERT_TRUE(fixture.actions->Move({0.3f, 0.5f, 0}));
    ASSERT_TRUE(fixture.actions->Move({-0.9f, -0.2f, 0}));
    const std::vector<SentFrame> frames = fixture.actions->LastFrames();
    EXPECT_EQ(frames[0].function, "TILTUP");
    EXPECT_EQ(frames[0].parameter, 3);
    EXPECT_EQ(frames[1].function, "PANLEFT");
    EXPECT_EQ(frames[1].parameter, 5);
}

TEST(Move, AddressGoesIntoEveryFrame) {
    Fixture fixture("Pelco_Pelco-D", 5);
    ASSERT_TRUE(fixture.actions->Move({-0.2f, 0, 0}));
    // The address is part of the checksum: 0x05 + 0x04 + 0x0D = 0x16.
    EXPECT_EQ(fixture.line->written[0], (Bytes{0xFF, 0x05, 0x00, 0x04, 0x0D, 0x00, 0x16}));
}

TEST(Stop, OneSharedStopFrameGoesOutOnceAndMovingStateFollows) {
    Fixture fixture("Pelco_Pelco-D");
    // Pan and zoom start together, so the stop below has two motions to end, and Pelco-D's one
    // stop frame must serve both without being sent twice.
    ASSERT_TRUE(fixture.actions->Move({1, 0, 1}));
    EXPECT_TRUE(fixture.actions->PanTiltMoving());
    EXPECT_TRUE(fixture.actions->ZoomMoving());
    // Drops the frames of the move, so that the comparison below sees what Stop writes and nothing
    // else.
    fixture.line->written.clear();
    ASSERT_TRUE(fixture.actions->Stop(true, true));
    EXPECT_EQ(fixture.line->written,
              (std::vector<Bytes>{{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}}));
    EXPECT_FALSE(fixture.actions->PanTiltMoving());
    EXPECT_FALSE(fixture.actions->ZoomMoving());
}

TEST(Stop, WithoutAStopLineTheLastDirectionAtParameterZeroStops) {
    Fixture fixture("DynaColor_DynaColor");
    ASSERT_TRUE(fixture.actions->Supports(Action::kPanTiltStop));
    // The stop is made from the direction last moved, so this move has to come first: TILTDOWN
    // goes out again, this time with parameter 0.
    ASSERT_TRUE(fixture.actions->Move({0, -1, 0}));
    ASSERT_TRUE(fixture.actions->Stop(true, false));
    EXPECT_EQ(fixture.line->written.back(), (Bytes{0x01, 0x00, 0x18, 0x04, 0x00, 0x1D}));
    EXPECT_EQ(fixture.actions->LastFrames().back().function, "TILTDOWN");
}

TEST(Lens, FocusAndIrisDirectionsAndStops) {
    Fixture fixture("SONY_VISCA");
    ASSERT_TRUE(fixture.actions->Focus(1));
    ASSERT_TRUE(fixture.actions->Focus(0));
    ASSERT_TRUE(fixture.actions->Iris(-1));
    // In VISCA 0x81 addresses camera 1 and 0xFF ends the message. 04 08 is focus, where 02 moves
    // far and 00 stops; 04 0B is iris, where 03 steps down.
    EXPECT_EQ(fixture.line->written, (std::vector<Bytes>{{0x81, 0x01, 0x04, 0x08, 0x02, 0xFF},
                                                         {0x81, 0x01, 0x04, 0x08, 0x00, 0xFF},
                                                         {0x81, 0x01, 0x04, 0x0B, 0x03, 0xFF}}));
}

// The speed steps a direction moves with, and the size of one device unit, for moves that
// the bridge times or waits for.
TEST(Lens, SpeedStepsOfADirectionAndTheDegreesOfAUnit) {
    Fixture pelco("Pelco_Pelco-D");
    EXPECT_EQ(pelco.actions->SpeedSteps(Velocity{0.5f, 0, 0}),
              (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // A text with one zoom speed gives a list of one step, whatever the velocity's size; the still
    // velocity below names no direction and gives an empty list.
    EXPECT_EQ(pelco.actions->SpeedSteps(Velocity{0, 0, -1}), (std::vector<int32_t>{1}));
    EXPECT_TRUE(pelco.actions->SpeedSteps(Velocity{}).empty());
    const Degrees pelcoUnit = pelco.actions->DegreesPerUnit();
    EXPECT_NEAR(pelcoUnit.pan, 0.01f, 1e-5f);  // hundredths of a degree
    // Zoom is counted in percent, 100 of them spread over 99 units.
    EXPECT_NEAR(pelcoUnit.zoom, 100.0f / 99, 0.01f);
    Fixture dynacolor("DynaColor_DynaColor");
    const Degrees unit = dynacolor.actions->DegreesPerUnit();
    EXPECT_NEAR(unit.pan, 360.0f / 1599, 0.001f);
    EXPECT_NEAR(unit.tilt, 90.0f / 200, 0.001f);
    // Asking for steps and unit sizes is answered from the definition and must not put a frame on
    // the line.
    EXPECT_TRUE(pelco.line->written.empty());
}

// Automatic or manual focus and iris: FOCUSAUTO and IRISAUTO 1 or 0, where the text has them.
TEST(Lens, FocusAndIrisModes) {
    Fixture dynacolor("DynaColor_DynaColor");
    EXPECT_TRUE(dynacolor.actions->Supports(Action::kFocusAuto));
    ASSERT_TRUE(dynacolor.actions->FocusAuto(false));
    ASSERT_TRUE(dynacolor.actions->IrisAuto(true));
    // The definition can switch the iris to automatic but not back, so one value of the same
    // action works while the other is refused, and the refusal adds no frame.
    const Done manualIris = dynacolor.actions->IrisAuto(false);
    ASSERT_FALSE(manualIris);
    EXPECT_EQ(manualIris.GetError().kind, ActionErrorKind::kUnsupported);
    // DynaColor's last byte is the XOR of those before it, not their sum: 0x01 ^ 0x1D ^ 0x01 =
    // 0x1D, where a sum would give 0x1F.
    EXPECT_EQ(dynacolor.line->written, (std::vector<Bytes>{{0x01, 0x00, 0x1C, 0x00, 0x00, 0x1D},
                                                           {0x01, 0x00, 0x1D, 0x01, 0x00, 0x1D}}));
    Fixture pelco("Pelco_Pelco-D");
    EXPECT_FALSE(pelco.actions->Supports(Action::kFocusAuto));
    EXPECT_FALSE(pelco.actions->Supports(Action::kIrisAuto));
    EXPECT_FALSE(pelco.actions->FocusAuto(true));
    EXPECT_TRUE(pelco.line->written.empty());
}

// VCL has no stop lines: each lens direction stops with its own parameter 0, and the simulated
// camera takes that as the stop.
TEST(Lens, WithoutAStopLineTheLastDirectionAtParameterZeroStops) {
    Fixture fixture("VCL_VCL");
    ASSERT_TRUE(fixture.actions->Supports(Action::kFocus));
    ASSERT_TRUE(fixture.actions->Focus(-1));
    // Replays what has been written so far, before the stop is sent: it shows that the first frame
    // did start the focus, so the stopped state at the end means something.
    EXPECT_EQ(testing::SimulatedAfter("VCL_VCL", fixture.line->written).focus,
              simulator::LensMotion::kNear);
    ASSERT_TRUE(fixture.actions->Focus(0));
    ASSERT_TRUE(fixture.actions->Move({0, 0, -1}));
    ASSERT_TRUE(fixture.actions->Stop(false, true));
    // The start and the stop of a direction differ in one bit, 0x10: 0x3C and 0x2C for the focus,
    // 0x3B and 0x2B for the zoom.
    EXPECT_EQ(fixture.line->written,
              (std::vector<Bytes>{{0x80, 0x3C}, {0x80, 0x2C}, {0x80, 0x3B}, {0x80, 0x2B}}))
        << "FOCUSIN 1, FOCUSIN 0, ZOOMOUT 1, ZOOMOUT 0";
    const simulator::CameraState state = testing::SimulatedAfter("VCL_VCL", fixture.line->written);
    EXPECT_EQ(state.focus, simulator::LensMotion::kStopped);
    EXPECT_FALSE(state.moving[2]) << "zoom";
}

// VISCA's iris has no stop: each command is a step, and 0 has nothing to send.
TEST(Lens, AnIrisWithoutAStopMovesBySteps) {
    Fixture fixture("SONY_VISCA");
    EXPECT_TRUE(fixture.actions->Supports(Action::kIris));
    EXPECT_TRUE(fixture.actions->InSteps(Action::kIris));
    EXPECT_FALSE(fixture.actions->InSteps(Action::kFocus));
    ASSERT_TRUE(fixture.actions->Iris(1));
    // Succeeds without writing, so that a caller can send a stop to any iris; the frame of the
    // step above stays the single one.
    ASSERT_TRUE(fixture.actions->Iris(0));
    EXPECT_EQ(fixture.line->written, (std::vector<Bytes>{{0x81, 0x01, 0x04, 0x0B, 0x02, 0xFF}}));
}

TEST(Move, AMoveThatCannotBeStoppedIsRefusedBeforeItStarts) {
    Fixture fixture(testing::kNoPanTiltStopText);
    EXPECT_FALSE(fixture.actions->Supports(Action::kPanTiltMove));
    EXPECT_FALSE(fixture.actions->Supports(Action::kPanTiltStop));
    EXPECT_EQ(fixture.actions->NoStop(Action::kPanTiltMove), testing::kNoPanTiltStopMessage);
    // Pan has no stop but zoom has one. The whole move is refused before its first frame, since
    // sending the zoom alone would leave the caller with an error and a moving camera.
    const Done move = fixture.actions->Move({-1, 0, 1});
    ASSERT_FALSE(move);
    EXPECT_EQ(move.GetError().message, testing::kNoPanTiltStopMessage);
    EXPECT_TRUE(fixture.line->written.empty()) << "neither the pan nor the zoom went out";
    EXPECT_TRUE(fixture.actions->Supports(Action::kZoomMove));
    // No message is given for an action that can be stopped, so a message means that the action
    // was turned down for want of a stop.
    EXPECT_FALSE(fixture.actions->NoStop(Action::kZoomMove));
}

TEST(Presets, NumbersOutsideTheDefinitionAreRefusedWithoutAFrame) {
    Fixture fixture("SONY_VISCA");
    EXPECT_EQ(fixture.actions->PresetNumbers().size(), 64u);
    ASSERT_TRUE(fixture.actions->SetPreset(3));
    ASSERT_TRUE(fixture.actions->GotoPreset(3));
    ASSERT_TRUE(fixture.actions->ClearPreset(3));
    // The frame counts presets from 0, so preset 3 goes out as 0x02. The byte before it is the
    // operation: 01 sets, 02 recalls and 00 clears.
    EXPECT_EQ(fixture.line->written,
              (std::vector<Bytes>{{0x81, 0x01, 0x04, 0x3F, 0x01, 0x02, 0xFF},
                                  {0x81, 0x01, 0x04, 0x3F, 0x02, 0x02, 0xFF},
                                  {0x81, 0x01, 0x04, 0x3F, 0x00, 0x02, 0xFF}}));
    // The definition has 64 presets, numbered from 1: 0 and 65 are the nearest numbers outside
    // them.
    for (int32_t number : {0, 65, -1}) {
        const Done refused = fixture.actions->GotoPreset(number);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.GetError().kind, ActionErrorKind::kBadArgument);
    }
    EXPECT_EQ(fixture.line->written.size(), 3u);
}

TEST(Home, HomeCommandOrHomePreset) {
    Fixture visca("SONY_VISCA");
    ASSERT_TRUE(visca.actions->Home());
    EXPECT_EQ(visca.line->written.back(), (Bytes{0x81, 0x01, 0x06, 0x04, 0xFF}));
    // VISCA's home command recalls a position but cannot store one, and without a home preset in
    // the options there is nothing else to set.
    EXPECT_FALSE(visca.actions->Supports(Action::kSetHome));

    Fixture pelco("Pelco_Pelco-D");
    EXPECT_FALSE(pelco.actions->Supports(Action::kHome));
    EXPECT_EQ(pelco.actions->Home().GetError().kind, ActionErrorKind::kUnsupported);

    ActionOptions options;
    // With this option a camera that has no home command gains both actions: SetHome stores preset
    // 32, which is 0x20 in the frames, and Home goes to it.
    options.homePreset = 32;
    Fixture preset("Pelco_Pelco-D", 1, options);
    ASSERT_TRUE(preset.actions->SetHome());
    ASSERT_TRUE(preset.actions->Home());
    EXPECT_EQ(preset.line->written,
              (std::vector<Bytes>{{0xFF, 0x01, 0x00, 0x03, 0x00, 0x20, 0x24},
                                  {0xFF, 0x01, 0x00, 0x07, 0x00, 0x20, 0x28}}));
}

TEST(Absolute, TemplatesByAxesGiven) {
    Fixture visca("SONY_VISCA");
    EXPECT_TRUE(visca.actions->Supports(Action::kAbsolutePanTilt));
    EXPECT_TRUE(visca.actions->Supports(Action::kAbsoluteZoom));  // 0x0000 wide to 0x4000 tele
    const Degrees spans = visca.actions->Spans();
    EXPECT_FLOAT_EQ(spans.pan, 355.0f);
    EXPECT_FLOAT_EQ(spans.tilt, 115.0f);
    // The middle of the pan range is unit 0; the bottom of the tilt range is -1224 (0xFB38).
    ASSERT_TRUE(visca.actions->AbsoluteMove({177.5f, 0.0f, std::nullopt}));
    // Each unit is sent as four bytes of one hex digit, so 0xFB38 becomes 0F 0B 03 08. The bytes
    // 0x18 and 0x14 before them are the pan and tilt speeds.
    EXPECT_EQ(visca.line->written.back(), (Bytes{0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x00, 0x00,
                                                 0x00, 0x00, 0x0F, 0x0B, 0x03, 0x08, 0xFF}));
    // Zoom alone goes through SETABSOLUTEZ: 50 percent is unit 0x2000.
    ASSERT_TRUE(visca.actions->AbsoluteMove({std::nullopt, std::nullopt, 50.0f}));
    EXPECT_EQ(visca.line->written.back(),
              (Bytes{0x81, 0x01, 0x04, 0x47, 0x02, 0x00, 0x00, 0x00, 0xFF}));
    // Pan without tilt fits none of the absolute templates, and the missing tilt is not filled in:
    // the call is a bad argument.
    EXPECT_EQ(visca.actions->AbsoluteMove({10.0f, std::nullopt, std::nullopt}).GetError().kind,
              ActionErrorKind::kBadArgument);

    // DynaColor has PT and PTZ but no Z: zoom alone goes through PTZ at the last pan and tilt.
    Fixture dyna("DynaColor_DynaColor");
    // Gives the camera a known pan and tilt; the zoom-only move below depends on it, as its frame
    // has to carry both.
    ASSERT_TRUE(dyna.actions->AbsoluteMove({0.0f, 0.0f, std::nullopt}));
    EXPECT_EQ(dyna.actions->LastFrames().back().function, "SETABSOLUTEPT");
    ASSERT_TRUE(dyna.actions->AbsoluteMove({std::nullopt, std::nullopt, 100.0f}));
    EXPECT_EQ(dyna.actions->LastFrames().back().function, "SETABSOLUTEPTZ");
    EXPECT_EQ(dyna.line->written.back()[2], 0xC2);
    EXPECT_FLOAT_EQ(*dyna.actions->LastTarget().zoom, 100.0f);
    // The zoom-only target kept the pan of the move before it instead of dropping it.
    EXPECT_FLOAT_EQ(*dyna.actions->LastTarget().pan, 0.0f);
}

TEST(Position, RepliesGiveUnitsAndDegreesOrNoReplyInTime) {
    ActionOptions options;
    // The silent read further down waits this long before it gives up, so a short timeout keeps
    // the test quick.
    options.replyTimeout = Milliseconds(50);
    Fixture fixture("DynaColor_DynaColor", 1, options);
    ASSERT_TRUE(fixture.actions->Supports(Action::kPosition));
    // Pan unit 801 (0x0321), tilt unit 123 (0x007B), split across reads.
    fixture.line->replies = {{0x00, 0x01, 0x09, 0x21, 0x03},
                             {0x2A, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70}};
    const Outcome<Position> position = fixture.actions->ReadPosition();
    ASSERT_TRUE(position) << position.GetError().message;
    EXPECT_EQ(*position.Value().units.pan, 801);
    EXPECT_EQ(*position.Value().units.tilt, 123);
    EXPECT_NEAR(*position.Value().pan, 180.0f, 0.5f);
    // 45 degrees is about 100 units of 0.45 degrees, so unit 123 also shows that the tilt range
    // does not start at unit 0.
    EXPECT_NEAR(*position.Value().tilt, 45.0f, 0.5f);
    EXPECT_FALSE(position.Value().zoom);
    EXPECT_EQ(fixture.line->written.back()[2], 0xC3);  // the request went out first

    // The queued replies went with the first request, so this one is sent and meets silence until
    // the timeout ends.
    const Outcome<Position> silent = fixture.actions->ReadPosition();
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.GetError().kind, ActionErrorKind::kNoReply);
    // A camera that did not answer is not asked again at once.
    const std::size_t requests = fixture.line->written.size();
    EXPECT_EQ(fixture.actions->ReadPosition().GetError().kind, ActionErrorKind::kNoReply);
    EXPECT_EQ(fixture.line->written.size(), requests);

    Fixture samsung("Samsung_Samsung");  // no position request
    EXPECT_FALSE(samsung.actions->Supports(Action::kPosition));
    EXPECT_EQ(samsung.actions->ReadPosition().GetError().kind, ActionErrorKind::kUnsupported);
    EXPECT_TRUE(samsung.line->written.empty());
}

TEST(Line, FailuresAreReturnedAndCamerasOnOneLineNeverOverlap) {
    Fixture failing("Pelco_Pelco-D");
    // The error text has to reach the caller inside the message, not just as the kind, so that the
    // cause of the failure can be shown.
    failing.line->failure = "cannot write to /dev/ttyS9: Input/output error";
    const Done refused = failing.actions->Move({1, 0, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.GetError().kind, ActionErrorKind::kLine);
    EXPECT_NE(refused.GetError().message.find("Input/output error"), std::string::npos);

    auto owned = std::make_unique<FakeLine>();
    FakeLine* line = owned.get();
    auto shared = std::make_shared<SharedLine>(std::move(owned));
    // Four cameras with addresses of their own share one line, so just the shared line can keep
    // their frames apart.
    std::vector<std::unique_ptr<CameraActions>> cameras;
    for (int32_t address = 1; address <= 4; ++address) {
        auto camera = std::make_unique<Camera>();
        ASSERT_TRUE(camera->LoadBuiltIn("Pelco_Pelco-D", address));
        cameras.push_back(std::make_unique<CameraActions>(std::move(camera), address, shared));
    }
    std::vector<std::thread> threads;
    for (auto& camera : cameras) {
        // The reference stays good because the vector is complete before the first thread starts
        // and outlives the joins below.
        threads.emplace_back([&camera] {
            for (int i = 0; i < 200; ++i) {
                (void)camera->Move({1, 0, 0});
                (void)camera->Stop(true, true);
            }
        });
    }
    // The line's plain members may be read from this thread only after the writers have ended.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(line->overlapped);
    // Four cameras write 200 moves and 200 stops each, one frame apiece. The count also stands in
    // for the results ignored in the threads: a refused call would leave it short.
    EXPECT_EQ(line->written.size(), 4u * 400u);
}

}  // namespace
}  // namespace velandrix::actions
