// The keys of the terminal UI against real definitions over a fake line, with a clock of the
// test's own: which frames each key sends, when the release timer stops a move, how digits
// become preset numbers or speeds, and that keys of functions a definition lacks send nothing.
#include <gtest/gtest.h>

#include "control/key_controller.h"
#include "fake_line.h"
#include "support/no_stop_text.h"
#include "support/simulated_state.h"

namespace velandrix::control {
namespace {

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

// Drives a KeyController through key presses and a hand-moved clock, then compares the frames its
// session sent, its message and its state with what is expected. KeyFixture puts the controller on
// the session of its base fixture, and time passes only when a test calls Wait, directly or
// through Press. Sent returns the frames since its previous call, so each check covers the stretch
// of time before it and the order of checks matters. The release time below sets the waits in the
// motion tests.
constexpr milliseconds kRelease{250};

struct KeyFixture : SessionFixture {
    explicit KeyFixture(const char* definition) : SessionFixture(definition) {}

    // Presses each key of `keys` in turn, 10 ms apart.
    void Type(const std::string& keys) {
        for (char key : keys) {
            Press(key);
        }
    }
    // Every press also moves the clock 10 ms and ticks once. Later waits are counted from the
    // press, so Wait(kRelease) after it ends 260 ms on.
    void Press(int key) {
        controller.Press(key, now);
        Wait(milliseconds(10));
    }
    void Wait(milliseconds time) {
        // The clock jumps in one step and the controller gets a single Tick at the end, however
        // long the wait.
        now += time;
        controller.Tick(now);
    }

    // The first repeat waited for as long as the others: the cases below time the release.
    KeyController controller{*session, kRelease, kRelease};
    TimePoint now{};
};

TEST(Motion, EachMoveKeySendsItsMoveOnceAndItsStopOnceTheReleaseTimeHasPassed) {
    const struct {
        int key;
        const char* move;
        const char* stop;
    } cases[] = {
        {kKeyLeft, "VPANLEFT 0", "PANTILTSTOP 0"}, {'l', "VPANRIGHT 0", "PANTILTSTOP 0"},
        {kKeyUp, "VTILTUP 0", "PANTILTSTOP 0"},    {'j', "VTILTDOWN 0", "PANTILTSTOP 0"},
        {'y', "VMOVEUPLEFT 0", "PANTILTSTOP 0"},   {'n', "VMOVEDOWNRIGHT 0", "PANTILTSTOP 0"},
        {'+', "ZOOMIN 1", "ZOOMSTOP 0"},           {'-', "ZOOMOUT 1", "ZOOMSTOP 0"},
        {'f', "FOCUSOUT 1", "FOCUSSTOP 0"},        {'F', "FOCUSIN 1", "FOCUSSTOP 0"},
        {'i', "IRISOPEN 1", "IRISSTOP 0"},         {'I', "IRISCLOSE 1", "IRISSTOP 0"},
    };
    for (const auto& c : cases) {
        KeyFixture fixture("PELCO_PELCO-D");
        fixture.Press(c.key);
        // Repeats as a terminal sends them, each within the release time of the last.
        for (int repeat = 0; repeat < 5; ++repeat) {
            fixture.Wait(milliseconds(190));
            fixture.Press(c.key);
        }
        EXPECT_EQ(fixture.Sent(), Strings{c.move}) << c.move;
        EXPECT_FALSE(fixture.controller.Moving().empty()) << c.move;
        fixture.Wait(kRelease - milliseconds(20));
        EXPECT_EQ(fixture.Sent(), Strings{}) << c.move;
        fixture.Wait(milliseconds(20));
        EXPECT_EQ(fixture.Sent(), Strings{c.stop}) << c.move;
        EXPECT_TRUE(fixture.controller.Moving().empty()) << c.move;
        EXPECT_EQ(fixture.state->written.size(), 2u) << c.move;
    }
}

// A terminal's usual key repeat: the first repeat 500 ms after the press, then one every 33 ms.
// The first press waits longer than the release time for it, so the held key makes one move.
TEST(Motion, AHeldKeyWaitsLongerForItsFirstRepeatThanBetweenRepeats) {
    for (const bool longerFirstWait : {true, false}) {
        KeyFixture fixture("PELCO_PELCO-D");
        KeyController controller(*fixture.session, kRelease,
                                 longerFirstWait ? milliseconds(600) : kRelease);
        TimePoint now{};
        const auto press = [&] {
            controller.Press(kKeyLeft, now);
            controller.Tick(now);
        };
        const auto wait = [&](milliseconds time) {
            for (const TimePoint end = now + time; now < end;) {
                now += milliseconds(1);
                controller.Tick(now);
            }
        };
        press();
        wait(milliseconds(500));
        for (int repeat = 0; repeat < 30; ++repeat) {
            press();
            wait(milliseconds(33));
        }
        wait(kRelease);
        EXPECT_EQ(fixture.Sent(), longerFirstWait ? (Strings{"VPANLEFT 0", "PANTILTSTOP 0"})
                                                  : (Strings{"VPANLEFT 0", "PANTILTSTOP 0",
                                                             "VPANLEFT 0", "PANTILTSTOP 0"}))
            << "the stutter of a first wait as short as the release";
    }
}

TEST(Motion, AnotherDirectionTurnsWithoutAStopAndAnotherKindOfMoveStopsTheLast) {
    KeyFixture fixture("PELCO_PELCO-D");
    fixture.Press(kKeyLeft);
    fixture.Press(kKeyUp);
    fixture.Press('u');
    EXPECT_EQ(fixture.Sent(), (Strings{"VPANLEFT 0", "VTILTUP 0", "VMOVEUPRIGHT 0"}));
    fixture.Press('+');
    EXPECT_EQ(fixture.Sent(), (Strings{"PANTILTSTOP 0", "ZOOMIN 1"}));
    fixture.Wait(kRelease);
    EXPECT_EQ(fixture.Sent(), Strings{"ZOOMSTOP 0"});
}

TEST(Motion, SpaceStopsPanTiltAndZoomAndQuitStopsFirst) {
    KeyFixture visca("SONY_VISCA");
    visca.Press(kKeyRight);
    visca.Press(' ');
    EXPECT_EQ(visca.Sent(), (Strings{"VPANRIGHT 0", "PANTILTSTOP 0", "ZOOMSTOP 0"}));
    visca.Wait(kRelease * 2);
    EXPECT_EQ(visca.Sent(), Strings{}) << "a stopped move has no release left";

    KeyFixture pelco("PELCO_PELCO-D");
    pelco.Press('h');
    pelco.Press('q');
    // One stop stops every axis of Pelco-D: it goes out once.
    EXPECT_EQ(pelco.Sent(), (Strings{"VPANLEFT 0", "PANTILTSTOP 0"}));
    EXPECT_TRUE(pelco.controller.Done());
}

// VCL has no FOCUSSTOP: the focus keys stop with the direction's own parameter 0, as send --hold
// does, and the simulated camera's focus stops.
TEST(Motion, AFocusWithoutAStopLineStopsWithItsParameterZero) {
    KeyFixture fixture("VCL_VCL");
    EXPECT_TRUE(fixture.session->Supports(Feature::kFocus));
    fixture.Press('F');
    EXPECT_EQ(fixture.Sent(), Strings{"FOCUSIN 1"});
    EXPECT_EQ(testing::SimulatedAfter("VCL_VCL", fixture.state->written).focus,
              simulator::LensMotion::kNear);
    fixture.Wait(kRelease);
    EXPECT_EQ(fixture.Sent(), Strings{"FOCUSIN 0"});
    EXPECT_EQ(testing::SimulatedAfter("VCL_VCL", fixture.state->written).focus,
              simulator::LensMotion::kStopped);
}

// VISCA's iris has no stop: each press is one step, and no stop follows.
TEST(Motion, AnIrisWithoutAStopTakesAStepEachPress) {
    KeyFixture fixture("SONY_VISCA");
    EXPECT_TRUE(fixture.session->Supports(Feature::kIris));
    fixture.Press('i');
    fixture.Press('i');
    fixture.Press('I');
    fixture.Wait(kRelease * 2);
    EXPECT_EQ(fixture.Sent(), (Strings{"IRISOPEN 1", "IRISOPEN 1", "IRISCLOSE 1"}));
    EXPECT_EQ(fixture.controller.Message(), "iris close: one step");
    EXPECT_TRUE(fixture.controller.Moving().empty());
}

// Without PANTILTSTOP or parameter-0 lines no pan-tilt move starts: the keys say why, the space
// bar stops the zoom alone.
TEST(Motion, APanTiltThatCannotBeStoppedDoesNotStart) {
    KeyFixture fixture(testing::kNoPanTiltStopText);
    EXPECT_FALSE(fixture.session->Supports(Feature::kPanTilt));
    EXPECT_EQ(fixture.session->Missing(Feature::kPanTilt), testing::kNoPanTiltStopMessage);
    fixture.Press(kKeyLeft);
    EXPECT_EQ(fixture.controller.Message(), testing::kNoPanTiltStopMessage);
    EXPECT_TRUE(fixture.state->written.empty());
    fixture.Press('+');
    fixture.Press(' ');
    EXPECT_EQ(fixture.Sent(), (Strings{"ZOOMIN 1", "ZOOMSTOP 0"}));
    EXPECT_EQ(fixture.controller.Message(),
              "zoom stopped; the definition has no pan-tilt stop (PANTILTSTOP)");
}

// The speeds are SONY_VISCA's pan speeds 1 to 24: a digit N is N fifths of 24, < and > one step.
TEST(Speed, DigitsSetFifthsOfTheFastestAndTheBracketsStepThroughTheCamerasSpeeds) {
    KeyFixture fixture("SONY_VISCA");
    EXPECT_EQ(fixture.controller.FastestSpeed(), 24);
    EXPECT_EQ(fixture.controller.Speed(), 14) << "three fifths of 24";
    fixture.Type("5");
    fixture.Press(kKeyLeft);
    fixture.Wait(kRelease);
    fixture.Type("1");
    fixture.Press('+');
    fixture.Wait(kRelease);
    fixture.Type("5+");
    fixture.Wait(kRelease);
    // Full speed sends the fastest fixed lines' bytes; 5 of 24 a zoom speed between them.
    EXPECT_EQ(fixture.Sent(), (Strings{"PANLEFT 5", "PANTILTSTOP 0", "VZOOMIN 0", "ZOOMSTOP 0",
                                       "ZOOMIN 6", "ZOOMSTOP 0"}));
    EXPECT_EQ(fixture.controller.Speed(), 24);

    fixture.Press('>');
    EXPECT_EQ(fixture.controller.Speed(), 24) << "no faster than the camera's fastest";
    fixture.Type("<<");
    EXPECT_EQ(fixture.controller.Message(), "speed 22 of 24");
    fixture.Press(kKeyLeft);
    EXPECT_EQ(fixture.state->written.back().at(4), 22) << "the pan speed byte of step 22";
    fixture.Wait(kRelease);
    fixture.Sent();
    fixture.Type("1<<<<<<<");
    EXPECT_EQ(fixture.controller.Speed(), 1) << "no slower than the camera's slowest";
}

TEST(Presets, ANumberThenGSOrCRecallsStoresOrClearsThatPresetAndKeepsTheSpeed) {
    KeyFixture fixture("PELCO_PELCO-D");
    fixture.Type("12g");
    fixture.Type("3s");
    fixture.Type("7c");
    EXPECT_EQ(fixture.Sent(), (Strings{"PRESETGOTO 12", "PRESETSET 3", "PRESETCLEAR 7"}));
    EXPECT_EQ(fixture.controller.Speed(), 38) << "the digits of a preset are no speed";
    EXPECT_EQ(fixture.controller.Message(), "preset 7 cleared");

    fixture.Type("4");
    EXPECT_EQ(fixture.controller.Entry(), "4");
    fixture.Press('l');
    EXPECT_EQ(fixture.controller.Entry(), "");
    fixture.Type("s");  // g alone goes to a typed position
    EXPECT_EQ(fixture.Sent(), Strings{"VPANRIGHT 0"}) << "another key ends the number";
    EXPECT_EQ(fixture.controller.Message(), "type the preset number first, then g, s or c");

    fixture.Type("999g");
    EXPECT_EQ(fixture.Sent(), Strings{});
    EXPECT_EQ(fixture.controller.Message(), "the definition has no PRESETGOTO 999");
}

// ? opens the help, turns its pages as the screen counts them, and closes after the last; Esc
// closes it on any page.
TEST(Help, QuestionMarkTurnsThePagesAndClosesAfterTheLast) {
    KeyFixture fixture("PELCO_PELCO-D");
    fixture.controller.SetHelpPages(3);
    std::vector<std::pair<bool, int>> seen;
    for (int press = 0; press < 4; ++press) {
        fixture.Press('?');
        seen.emplace_back(fixture.controller.HelpShown(), fixture.controller.HelpPage());
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<bool, int>>{{true, 0}, {true, 1}, {true, 2}, {false, 0}}));
    fixture.Type("??");
    fixture.Press(kKeyEscape);
    EXPECT_FALSE(fixture.controller.HelpShown());
    fixture.Press('?');
    EXPECT_EQ(fixture.controller.HelpPage(), 0);
    EXPECT_EQ(fixture.Sent(), Strings{});
}

TEST(Greyed, KeysOfFunctionsTheDefinitionLacksSayWhatIsMissingAndSendNothing) {
    const struct {
        const char* definition;
        std::string keys;
        Feature feature;
    } cases[] = {
        {"PELCO_PELCO-D", "H", Feature::kHome},   {"SAMSUNG_SAMSUNG", "p", Feature::kPosition},
        {"SONY_VISCA", "o", Feature::kMenu},      {"VCL_VCL", "y", Feature::kMoveUpLeft},
        {"VCL_VCL", "5c", Feature::kPresetClear},
    };
    for (const auto& c : cases) {
        KeyFixture fixture(c.definition);
        EXPECT_FALSE(fixture.session->Supports(c.feature)) << c.definition << " " << c.keys;
        fixture.Type(c.keys);
        EXPECT_EQ(fixture.controller.Message(), fixture.session->Missing(c.feature)) << c.keys;
        EXPECT_TRUE(fixture.state->written.empty()) << c.definition << " " << c.keys;
    }
}

TEST(Menu, WhileOpenTheArrowsAndEnterNavigateItAndOOrEscCloseIt) {
    KeyFixture fixture("PELCO_PELCO-D");
    fixture.Press('o');
    EXPECT_TRUE(fixture.controller.MenuOpen());
    fixture.Press(kKeyLeft);
    fixture.Press('j');
    fixture.Press(kKeyEnter);
    fixture.Press(kKeyEscape);
    EXPECT_FALSE(fixture.controller.MenuOpen());
    fixture.Press(kKeyLeft);
    // Pelco-D has no OSDOFF: OSDLEAVE closes its menu.
    EXPECT_EQ(fixture.Sent(), (Strings{"PANTILTSTOP 0", "OSDON 0", "OSDLEFT 0", "OSDDOWN 0",
                                       "OSDENTER 0", "OSDLEAVE 0", "VPANLEFT 0"}));

    KeyFixture dynacolor("DYNACOLOR_DYNACOLOR");
    dynacolor.Type("o");
    dynacolor.Sent();
    dynacolor.Type("o");
    EXPECT_EQ(dynacolor.Sent(), Strings{"OSDOFF 0"});
}

TEST(LostLine, TheLossIsShownAndTheLineIsOpenedAgainOnceASecondUntilItIsBack) {
    KeyFixture fixture("PELCO_PELCO-D");
    fixture.state->unplugged = true;
    fixture.state->opens = false;
    fixture.controller.Press(kKeyLeft, fixture.now);
    EXPECT_EQ(fixture.controller.Message(), "move: line lost: fake: unplugged");
    EXPECT_TRUE(fixture.session->Line().Lost());
    fixture.Wait(milliseconds(10));
    EXPECT_EQ(fixture.controller.Message(), "line lost: fake: unplugged; retrying every second");
    fixture.Wait(milliseconds(980));
    EXPECT_EQ(fixture.state->opened, 0);
    fixture.Wait(milliseconds(20));
    EXPECT_EQ(fixture.state->opened, 1);
    EXPECT_EQ(fixture.session->Line().Problem(), "fake: no such device");
    fixture.Wait(milliseconds(500));
    EXPECT_EQ(fixture.state->opened, 1);

    fixture.state->opens = true;
    fixture.Wait(milliseconds(500));
    EXPECT_EQ(fixture.state->opened, 2);
    EXPECT_FALSE(fixture.session->Line().Lost());
    EXPECT_EQ(fixture.controller.Message(), "line back: fake");
    fixture.Press(kKeyLeft);
    EXPECT_EQ(fixture.Sent(), Strings{"VPANLEFT 0"});
}

TEST(LostLine, AReadThatFailsLosesTheLineWithNoKeyPressed) {
    KeyFixture fixture("PELCO_PELCO-D");
    fixture.state->unplugged = true;
    // No key is pressed, so the loss has to be found from Tick. Only 40 ms pass in all, too few
    // for a retry, and the message still reports the loss.
    fixture.Wait(milliseconds(20));
    fixture.Wait(milliseconds(20));
    EXPECT_EQ(fixture.controller.Message(), "line lost: fake: unplugged; retrying every second");
}

TEST(Replies, ViscaRepliesAreNamedAndAPositionIsShownInUnitsAndDegrees) {
    KeyFixture visca("SONY_VISCA");
    // Replies must be queued before the press, since the fake line hands them out at the write.
    // Both arrive for one command, and the later one, the completion, is what LastReply shows.
    visca.state->replyToEachWrite = {{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}};
    visca.Press('H');
    EXPECT_EQ(visca.session->LastReply(), "completion 1");

    // Pan unit 801 and tilt unit 123 of DynaColor, in two frames.
    KeyFixture dynacolor("DYNACOLOR_DYNACOLOR");
    // Both frames come in one chunk from a single read, so they have to be split before pan and
    // tilt can be shown together.
    dynacolor.state->replyToEachWrite = {
        {0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70}};
    dynacolor.Press('p');
    EXPECT_EQ(dynacolor.Sent(), Strings{"REQUESTABSOLUTEPTZ 0"});
    EXPECT_EQ(dynacolor.session->LastPosition(), "pan 801 (180.1 deg), tilt 123 (45.0 deg)");
}

}  // namespace
}  // namespace velandrix::control
