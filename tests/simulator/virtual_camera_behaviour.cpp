// The virtual camera against every built-in definition: what it recognises, how it moves, what
// it answers, and what it ignores.
#include "simulator/virtual_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulator_fixture.h"

namespace velandrix::simulator {
namespace {

using testing::CommandBytes;
using testing::LoadedCamera;
using testing::Simulated;

// A frame can have several origins, because different functions may build the same bytes:
// Pelco-D's PANTILTSTOP is also recognised as ZOOMSTOP. So the whole list is searched, not just
// its front. The parameter must match too; the address is left to the caller.
bool HasOrigin(const Recognition& recognition, std::string_view function, int32_t parameter) {
    for (const FrameOrigin& origin : recognition.origins) {
        if (origin.function == function && origin.parameter == parameter) {
            return true;
        }
    }
    return false;
}

// Whether the definition writes the camera address into its relative commands.
bool CommandsCarryAddress(Camera& camera, const FunctionInfo& function, int32_t parameter) {
    // The two calls differ only in the address, so a difference in the bytes can only come from
    // it.
    const std::optional<Frame> one = camera.Command(function.name, 1, parameter);
    const std::optional<Frame> two = camera.Command(function.name, 2, parameter);
    // When either address gives no frame there is nothing to compare, and the answer is false.
    return one && two && one->ToVector() != two->ToVector();
}

// Builds each relative command with one camera and sends it to another of the same definition. One
// Simulated takes all the frames of a definition in turn, so bytes left over from one frame would
// upset the event count of the next.
TEST(VirtualCamera, RecognisesEveryRelativeFunctionOfEveryBuiltInAsThatFunction) {
    for (std::string_view name : BuiltInNames()) {
        CameraOptions options;
        // Both addresses used in the loop below must be among those answered, or the check of
        // `accepted` would fail for frames that carry them.
        options.addresses = {1, 3};
        Simulated simulated(name, options);
        for (const FunctionInfo& function : simulated.Builder().Functions()) {
            // Templates are left out, since they are built from units and not from a parameter.
            if (function.kind != FunctionKind::kCommand) {
                continue;
            }
            for (int32_t parameter : function.parameters) {
                for (int32_t address : {1, 3}) {
                    const std::optional<Frame> frame =
                        simulated.Builder().Command(function.name, address, parameter);
                    // A definition need not build a frame for this combination; there is then
                    // nothing to send.
                    if (!frame) {
                        continue;
                    }
                    const std::string context = std::string(name) + " " + function.name + " " +
                                                std::to_string(parameter) + " at " +
                                                std::to_string(address);
                    const std::vector<FrameEvent> events = simulated.Send(frame->ToVector());
                    // The count is asserted, not just expected, because events[0] is read next.
                    ASSERT_EQ(events.size(), 1u) << context;
                    ASSERT_TRUE(events[0].frame.recognition) << context;
                    const Recognition& recognition = *events[0].frame.recognition;
                    // The function that built the frame has to be among the origins, not the only
                    // one, since other functions may share its bytes.
                    EXPECT_TRUE(HasOrigin(recognition, function.name, parameter)) << context;
                    EXPECT_TRUE(events[0].accepted) << context;
                    // The address the frame carries, or none where every camera gets the bytes.
                    const std::optional<int32_t> carried = recognition.origins.front().address;
                    if (CommandsCarryAddress(simulated.Builder(), function, parameter)) {
                        EXPECT_EQ(carried, address) << context;
                    } else {
                        // Bytes that do not change with the address cannot say which camera is
                        // meant, so an origin without an address passes. One that does name an
                        // address has to name the one asked for.
                        EXPECT_TRUE(!carried || carried == address) << context;
                    }
                }
            }
        }
    }
}

// Built-in definitions with a position request; each must have reply templates.
std::vector<std::string_view> DefinitionsWithRequests() {
    std::vector<std::string_view> names;
    for (std::string_view name : BuiltInNames()) {
        const std::unique_ptr<Camera> camera = LoadedCamera(name);
        // Request 0 is the first a definition can have, so a definition that gives no frame for it
        // has no position request. Missing reply templates are reported, but the name is still
        // listed, so the caller tests it as well.
        if (camera->PositionRequest(0)) {
            EXPECT_TRUE(camera->HasReplies()) << name;
            names.push_back(name);
        }
    }
    return names;
}

// Asks for the position with every request the definition has (VISCA: pan-tilt, then zoom);
// each one's replies must decode to the state's units.
void ExpectRepliesDecodeToState(Simulated& simulated, const std::string& context) {
    // Request numbers run from 0 without gaps, and the first that gives no frame ends the loop.
    // For VISCA, 0 asks for pan-tilt and 1 for zoom, and 2 returns. Having none at 0 is a failure,
    // so a definition without requests cannot pass by checking nothing.
    for (int32_t parameter = 0;; ++parameter) {
        const std::optional<Frame> request = simulated.Builder().PositionRequest(parameter);
        if (!request) {
            ASSERT_GT(parameter, 0) << context;
            return;
        }
        // A request of several frames (Pelco-D asks for each axis) is answered frame by frame.
        const std::vector<FrameEvent> events = simulated.Send(request->ToVector());
        ASSERT_FALSE(events.empty()) << context;
        // The replies of all frames are joined before decoding, because one reply may hold a
        // single axis; the units of pan, tilt and zoom then come out of one call to Reply.
        Bytes replies;
        for (const FrameEvent& event : events) {
            ASSERT_TRUE(event.frame.recognition) << context;
            EXPECT_EQ(event.frame.recognition->kind, FrameKind::kRequest) << context;
            ASSERT_FALSE(event.replies.empty()) << context;
            for (const Bytes& reply : event.replies) {
                replies.insert(replies.end(), reply.begin(), reply.end());
            }
        }
        // The last event can stand for all of them: the simulated clock does not move during Send,
        // so a moving camera is at the same place in each event.
        const FrameEvent& event = events.back();
        const ReplyUnits units = simulated.Builder().Reply(replies.data(), replies.size());
        // An axis missing from the replies passes the comparisons below, since value_or puts the
        // expected value in its place. This line makes sure that at least one axis was really
        // decoded.
        ASSERT_TRUE(units.pan || units.tilt || units.zoom) << context;
        EXPECT_EQ(units.pan.value_or(event.state.position.pan), event.state.position.pan)
            << context;
        EXPECT_EQ(units.tilt.value_or(event.state.position.tilt), event.state.position.tilt)
            << context;
        EXPECT_EQ(units.zoom.value_or(event.state.position.zoom), event.state.position.zoom)
            << context;
    }
}

// The absolute template with the most axes.
std::string WidestAbsoluteTemplate(Camera& camera) {
    std::string widest;
    for (const FunctionInfo& function : camera.Functions()) {
        // The length of the name stands for the number of axes: SETABSOLUTEPTZ, with 14 letters,
        // wins over SETABSOLUTEPT, with 13. Of names equally long the first is kept, and the
        // result is empty when no template matches.
        if (function.kind == FunctionKind::kTemplate &&
            function.name.rfind("SETABSOLUTE", 0) == 0 && function.name.size() > widest.size()) {
            widest = function.name;
        }
    }
    return widest;
}

// Two positions are checked for each definition: one reached by an absolute move, whose units are
// known beforehand, and one where a timed move happened to be stopped.
TEST(VirtualCamera, AnswersThePositionRequestWithRepliesThatDecodeToItsState) {
    const std::vector<std::string_view> names = DefinitionsWithRequests();
    // Without a lower bound the loop would pass with an empty list, for instance if position
    // requests were no longer found.
    ASSERT_GE(names.size(), 9u);
    for (std::string_view name : names) {
        Simulated simulated(name);
        Camera& builder = simulated.Builder();
        const std::string context(name);
        const std::string absolute = WidestAbsoluteTemplate(builder);
        ASSERT_FALSE(absolute.empty()) << context;
        // The target is turned into the definition's own units first, so the arrival can be
        // compared exactly, with no rounding between degrees and units.
        const Units target = builder.ToUnits({120.0f, 30.0f, 40.0f});
        const std::vector<FrameEvent> moved = simulated.Send(
            builder.AbsoluteByUnits(absolute, target, AbsoluteOptions())->ToVector());
        ASSERT_FALSE(moved.empty()) << context;
        for (const FrameEvent& frame : moved) {
            ASSERT_TRUE(frame.accepted) << context;
        }
        // The event carries the state at the moment the frame was taken, when the move has begun
        // but no time has passed.
        EXPECT_TRUE(moved.back().state.moving[0]) << context;
        // The 60 seconds pass only on the simulated clock, so the test does not wait for them.
        const CameraState arrived = simulated.StateAfter(60);
        EXPECT_EQ(arrived.position.pan, target.pan) << context;
        EXPECT_EQ(arrived.position.tilt, target.tilt) << context;
        EXPECT_FALSE(arrived.moving[0] || arrived.moving[1] || arrived.moving[2]) << context;
        ExpectRepliesDecodeToState(simulated, context + " after the absolute move");

        simulated.Command("PANRIGHT", 2);
        simulated.StateAfter(1.5);
        const FrameEvent stopped = simulated.StopPanTilt();
        // The pan must have left the target, or a PANRIGHT that did nothing would pass. The next
        // line shows that the stop holds: five seconds later the pan is unchanged.
        EXPECT_NE(stopped.state.position.pan, target.pan) << context;
        EXPECT_EQ(simulated.StateAfter(5).position.pan, stopped.state.position.pan) << context;
        ExpectRepliesDecodeToState(simulated, context + " after a timed move");
    }
}

// A request of one query per axis (Pelco-D's 51, 53 and 55) is answered query by query, each
// with its own axis's reply alone, as a camera on a shared bus answers.
TEST(VirtualCamera, AnswersEachQueryOfARequestOfSeveralFramesWithItsOwnReply) {
    const std::pair<std::string_view, std::vector<Axis>> cases[] = {
        {"PELCO_PELCO-D", {Axis::kPan, Axis::kTilt, Axis::kZoom}},
        {"DM-4401_PELCO-D", {Axis::kPan, Axis::kTilt}},
    };
    for (const auto& [name, axes] : cases) {
        Simulated simulated(name);
        const std::string context(name);
        const std::vector<FrameEvent> events =
            simulated.Send(simulated.Builder().PositionRequest(0)->ToVector());
        // The sizes must agree before events[i] is read by the index of an axis.
        ASSERT_EQ(events.size(), axes.size()) << context;
        for (std::size_t i = 0; i < axes.size(); ++i) {
            // The expected reply is built from the position in the same event, for camera 1.
            // Comparing whole lists also rules out a second reply to the same query.
            const std::optional<Frame> reply =
                PositionReplyFrame(simulated.Builder(), axes[i], events[i].state.position, 1);
            ASSERT_TRUE(reply) << context;
            EXPECT_EQ(events[i].replies, std::vector<Bytes>{reply->ToVector()})
                << context << " query " << i;
        }
    }
}

TEST(VirtualCamera, MovesAtTheRateOfTheSpeedHeldInItsRangeAndWrapsAFullTurn) {
    // DynaColor: pan 1..1600 over 360 degrees, tilt 23..223 over 90.
    Simulated simulated("DynaColor_DynaColor");
    // About 4.44 units a degree. Pan starts at 1, the lower end of its range, which is why 1 is
    // added to each expected value.
    const double panPerDegree = 1599.0 / 360.0;
    EXPECT_EQ(simulated.Command("PANRIGHT", 1).state.position.pan, 1);
    // Speed 1 is 5 degrees a second: 2 s make 10 degrees, so pan stands near 1 + 44.4 = 45.4.
    EXPECT_NEAR(simulated.StateAfter(2).position.pan, 1 + 2 * 5 * panPerDegree, 1);
    simulated.Command("PANRIGHT", 5);  // 100 degrees a second: 4 s is more than a turn
    // The new speed takes over from where pan stood, at 10 degrees. 400 more make 410, which wraps
    // to 50 degrees, or about unit 223.
    EXPECT_NEAR(simulated.StateAfter(4).position.pan, 1 + (10 + 400 - 360) * panPerDegree, 1);
    simulated.Command("TILTUP", 5);
    // Tilt does not wrap. It is held at 223, the top of its range, and counts as standing there
    // without any stop frame.
    const CameraState top = simulated.StateAfter(10);
    EXPECT_EQ(top.position.tilt, 223);
    EXPECT_FALSE(top.moving[1]);
    EXPECT_TRUE(top.moving[0] == false);  // TILTUP leaves pan standing
    simulated.Command("PANLEFT", 0);      // speed 0 stands still
    EXPECT_FALSE(simulated.StateAfter(1).moving[0]);
}

TEST(VirtualCamera, ClampsAnAxisThatDoesNotTurnFully) {
    // VISCA pan -8178..8178 over 355 degrees.
    Simulated simulated("Sony_Visca");
    // 355 degrees are not a full turn, so pan is held at the lower end instead of coming in at the
    // other side, and its motion ends by itself.
    simulated.Command("PANLEFT", 5);
    const CameraState state = simulated.StateAfter(30);
    EXPECT_EQ(state.position.pan, -8178);
    EXPECT_FALSE(state.moving[0]);
}

// Samsung gives pan and tilt no range: pan keeps to 0..65535 and tilt to -32768..32767, each
// stopping at its ends however long it moves.
TEST(VirtualCamera, KeepsAnAxisWithoutARangeInsideItsUnits) {
    Simulated simulated("Samsung_Samsung");
    const struct {
        const char* function;
        int axis;
        int32_t end;
    } moves[] = {
        {"PANLEFT", 0, 0}, {"PANRIGHT", 0, 65535}, {"TILTDOWN", 1, -32768}, {"TILTUP", 1, 32767}};
    // One camera makes the moves in this order, so PANRIGHT starts at the 0 where PANLEFT ended
    // and has to cross the whole range; TILTUP does the same after TILTDOWN.
    for (const auto& move : moves) {
        SCOPED_TRACE(move.function);
        simulated.Command(move.function, 5);
        // The steps add up, as StateAfter moves the clock on: the state is read 0.001, 0.501,
        // 5.501 and 505.501 s into the move. The limits are thus checked on the way and not only
        // at the end.
        for (const double seconds : {0.001, 0.5, 5.0, 500.0}) {
            const CameraState state = simulated.StateAfter(seconds);
            EXPECT_GE(state.position.pan, 0);
            EXPECT_LE(state.position.pan, 65535);
            EXPECT_GE(state.position.tilt, -32768);
            EXPECT_LE(state.position.tilt, 32767);
        }
        const CameraState held = simulated.StateAfter(1);
        // Pan is 0 and tilt is 1, the same order as in `moving`, so one index serves both.
        const int32_t at[] = {held.position.pan, held.position.tilt};
        EXPECT_EQ(at[move.axis], move.end);
        EXPECT_FALSE(held.moving[static_cast<std::size_t>(move.axis)]);
    }
}

TEST(VirtualCamera, StoresRecallsAndClearsPresetsAndGoesHome) {
    Simulated simulated("DynaColor_DynaColor");
    simulated.Command("PANRIGHT", 3);
    simulated.StateAfter(1);
    const CameraState atOne = simulated.StopPanTilt().state;
    simulated.StateAfter(1);
    // The preset is stored with the camera standing, so it must hold the position kept in atOne.
    // The pan that follows takes the camera away from it, so that the recall has a way to go.
    simulated.Command("PRESETSET", 4);
    simulated.Command("PANRIGHT", 3);
    simulated.StateAfter(2);
    simulated.StopPanTilt();
    simulated.Command("PRESETGOTO", 4);
    EXPECT_EQ(simulated.StateAfter(30).position.pan, atOne.position.pan);
    // Clearing removes the entry from the state's presets instead of leaving it there with some
    // value.
    EXPECT_EQ(simulated.Command("PRESETCLEAR", 4).state.presets.count(4), 0u);
    simulated.Command("PANRIGHT", 3);
    simulated.StateAfter(1);
    const int32_t moved = simulated.StopPanTilt().state.position.pan;
    simulated.Command("PRESETGOTO", 4);  // cleared: the camera stays
    EXPECT_EQ(simulated.StateAfter(30).position.pan, moved);

    Simulated visca("Sony_Visca");
    // A diagonal moves both axes, so home has to set both pan and tilt.
    visca.Command("MOVEUPRIGHT", 4);
    visca.StateAfter(3);
    visca.Command("PANTILTHOME", 0);
    const CameraState home = visca.StateAfter(30);
    EXPECT_EQ(home.position.pan, 0);
    EXPECT_EQ(home.position.tilt, 0);
}

TEST(VirtualCamera, OneStopOfPelcoDStopsEveryAxisAndTheLens) {
    Simulated simulated("Pelco_Pelco-D");
    simulated.Command("PANRIGHT", 2);
    simulated.Command("ZOOMIN", 1);
    simulated.Command("FOCUSOUT", 1);
    const FrameEvent stop = simulated.Command("PANTILTSTOP", 0);
    // The stop frame has the same bytes for both functions, and that is how one frame can stop
    // pan, zoom and focus together.
    EXPECT_TRUE(HasOrigin(*stop.frame.recognition, "ZOOMSTOP", 0));
    EXPECT_EQ(stop.state.focus, LensMotion::kStopped);
    const CameraState later = simulated.StateAfter(5);
    EXPECT_FALSE(later.moving[0] || later.moving[1] || later.moving[2]);
}

// Whether the state shows `move` going on: its axes moving (pan or tilt for a diagonal) or its
// lens in its direction.
bool Drives(const CameraState& state, const MoveFunction& move) {
    switch (move.axis) {
        case MoveAxis::kPanTilt:
            // One moving axis is enough, so a diagonal still counts when one of its axes has
            // reached its end. The direction is not looked at here, unlike for focus and iris.
            return state.moving[0] || state.moving[1];
        case MoveAxis::kZoom:
            return state.moving[2];
        case MoveAxis::kFocus:
            return state.focus == (move.lens > 0 ? LensMotion::kFar : LensMotion::kNear);
        case MoveAxis::kIris:
            return state.iris == (move.lens > 0 ? LensMotion::kOpening : LensMotion::kClosing);
    }
    return false;
}

// Every move of these texts drives the simulated camera, and the stop that the core's table
// finds for it (a stop line, or VCL's and DynaColor's parameter 0) stops it again.
TEST(VirtualCamera, TheCoresStopOfEachMoveStopsIt) {
    // Each move gets a camera of its own, so no motion or position is carried over from the move
    // before.
    for (const char* name : {"Pelco_Pelco-D", "Sony_Visca", "VCL_VCL", "DynaColor_DynaColor"}) {
        for (const MoveFunction& move : MoveFunctions()) {
            Simulated simulated(name);
            const std::optional<MoveStop> stop = simulated.Builder().StopOf(move.name, 1, 1);
            if (!simulated.Builder().Command(move.name, 1, 1) || !stop) {
                continue;  // no such move, or VISCA's iris steps
            }
            const std::string context = std::string(name) + " " + std::string(move.name);
            // The way back first, away from the end of the range where the camera starts.
            const MoveFunction* back = move.axis == MoveAxis::kPanTilt
                                           ? PanTiltMove(-move.pan, -move.tilt)
                                           : LensMove(move.axis, -move.lens);
            // If the camera stands at an end, a move towards it would stop at once and look as if
            // it had not been driven. A second of the opposite move makes room, and the 0.1 s of
            // the move itself does not use it up.
            simulated.Command(back->name, 1);
            simulated.StateAfter(1);
            simulated.Command(move.name, 1);
            EXPECT_TRUE(Drives(simulated.StateAfter(0.1), move)) << context;
            // The stop is sent as the table gives it, function and parameter together, since for
            // some definitions it is the move's own function with parameter 0.
            simulated.Command(stop->function, stop->parameter);
            EXPECT_FALSE(Drives(simulated.StateAfter(0.1), move)) << context << " stopped";
        }
    }
}

TEST(VirtualCamera, RecordsOtherFunctionsAsFlags) {
    Simulated simulated("Sony_Visca");
    simulated.Command("BLC", 1);
    simulated.Command("DAYNIGHT", 0);
    const CameraState state = simulated.Command("BLC", 0).state;
    // The later value replaces the earlier one, and a flag set to 0 stays in the map: at() would
    // throw if it were erased. DAYNIGHT keeps its value while BLC changes.
    EXPECT_EQ(state.flags.at("BLC"), 0);
    EXPECT_EQ(state.flags.at("DAYNIGHT"), 0);
}

TEST(VirtualCamera, FramesForAnotherCameraChangeNothing) {
    struct Case {
        const char* definition;
        Bytes frame;  // for camera 2
    };
    Simulated pelco("Pelco_Pelco-D");
    Simulated visca("Sony_Visca");
    Bytes viscaLeft = CommandBytes(visca.Builder(), "PANLEFT", 3);
    // The low bits of the first byte of a VISCA packet hold the camera's address, so 0x81 becomes
    // 0x82 and the rest stays the same.
    viscaLeft[0] = 0x82;
    // AbsoluteByUnits takes no address, so the frame for camera 2 comes from a builder loaded as
    // device 2. Its target of 900 and 100 lies inside DynaColor's ranges, so the frame would move
    // a camera that took it.
    const std::unique_ptr<Camera> dynaTwo = LoadedCamera("DynaColor_DynaColor", 2);
    Simulated dyna("DynaColor_DynaColor");
    for (auto [simulated, frame] :
         {std::pair{&pelco, CommandBytes(pelco.Builder(), "PANLEFT", 3, 2)},
          std::pair{&visca, viscaLeft},
          std::pair{&dyna,
                    dynaTwo->AbsoluteByUnits("SETABSOLUTEPT", {900, 100, 0}, {})->ToVector()}}) {
        const CameraState before = simulated->Virtual().State();
        // The frame is still recognised, with its address, but it is not accepted and gets no
        // reply, as cameras sharing a line must leave the answer to the one addressed.
        const FrameEvent event = simulated->SendOne(frame);
        ASSERT_TRUE(event.frame.recognition);
        EXPECT_EQ(event.frame.recognition->origins.front().address, 2);
        EXPECT_FALSE(event.accepted);
        EXPECT_TRUE(event.replies.empty());
        // A move begun by mistake would not show at once, so the position is compared again after
        // ten simulated seconds.
        const CameraState after = simulated->StateAfter(10);
        EXPECT_EQ(after.position.pan, before.position.pan);
        EXPECT_EQ(after.position.tilt, before.position.tilt);
    }
}

TEST(VirtualCamera, AnswersViscaCommandsWithAckAndCompletionAndUnreadablePacketsWithAnError) {
    CameraOptions options;
    options.addresses = {1, 2};
    Simulated visca("Sony_Visca", options);
    // PANLEFT has no end to wait for, so its completion comes together with the ACK while the
    // camera goes on moving.
    EXPECT_EQ(visca.Command("PANLEFT", 1).replies,
              (std::vector<Bytes>{{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}}));
    Bytes forTwo = CommandBytes(visca.Builder(), "ZOOMSTOP", 0);
    // A reply names its sender in the first byte, as (address + 8) x 16: 0x90 for camera 1 and
    // 0xA0 for camera 2.
    forTwo[0] = 0x82;
    EXPECT_EQ(visca.SendOne(forTwo).replies,
              (std::vector<Bytes>{{0xA0, 0x41, 0xFF}, {0xA0, 0x51, 0xFF}}));
    // The packet has a proper first byte and the closing FF, but no known command between them. It
    // gets a single error reply, with no ACK before it.
    const FrameEvent unreadable = visca.SendOne({0x81, 0x01, 0x7E, 0x7F, 0xFF});
    EXPECT_TRUE(unreadable.frame.unreadablePacket);
    EXPECT_EQ(unreadable.replies, (std::vector<Bytes>{{0x90, 0x60, 0x02, 0xFF}}));
    // An inquiry gets no ACK.
    const FrameEvent inquiry = visca.SendOne(visca.Builder().PositionRequest(0)->ToVector());
    EXPECT_EQ(inquiry.frame.recognition->kind, FrameKind::kRequest);
    for (const Bytes& reply : inquiry.replies) {
        EXPECT_NE(reply, (Bytes{0x90, 0x41, 0xFF}));
    }
    // Nothing for a camera not answered.
    EXPECT_TRUE(visca.SendOne({0x83, 0x01, 0x7E, 0x7F, 0xFF}).replies.empty());
}

TEST(Rates, ReadsOneListForEveryAxisOrOneAxis) {
    Rates rates;
    EXPECT_TRUE(ParseRates("1,2,3", rates));
    // A list with an axis in front replaces that axis alone, so pan keeps the 1, 2, 3 set just
    // before.
    EXPECT_TRUE(ParseRates("zoom:7.5", rates));
    EXPECT_EQ(rates.Of(AxisName::kPan), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(rates.Of(AxisName::kZoom), (std::vector<double>{7.5}));
    // A speed past the end of the list takes the last rate, so 9 gives 3, while speed 0 stands
    // still whatever the list holds.
    EXPECT_EQ(rates.RateOf(AxisName::kPan, 9), 3);
    EXPECT_EQ(rates.RateOf(AxisName::kPan, 0), 0);
    // Among the texts refused are an empty one, an empty item, an unknown axis, an axis without
    // rates, a negative rate and a number with a letter after it.
    for (const char* bad : {"", "1,,2", "roll:1", "pan:", "1,-2", "fast", "1,2x"}) {
        EXPECT_FALSE(ParseRates(bad, rates)) << bad;
    }
}

}  // namespace
}  // namespace velandrix::simulator
