// The line mode against built-in definitions over a fake line: what each command prints, and
// that a command that is unknown or not done is one line on the error stream and the next
// command still runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "control/line_mode.h"
#include "fake_line.h"
#include "support/visca_text.h"

namespace velandrix::control {
namespace {

// What one run leaves behind: the value RunLineMode returned and the whole text of both streams,
// so that a test can compare complete transcripts and an unexpected extra line fails it.
struct Transcript {
    bool done = false;
    std::string out;
    std::string err;
};

// Runs the line mode on `input`, given through a pipe as the tool's standard input would be.
Transcript RunLines(SessionFixture& fixture, const std::string& input, bool stopped = false) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    // All input goes into the pipe before anything reads from it, so a script must fit into the
    // pipe's buffer; a longer one would block this write for good. With the write end closed
    // afterwards, the reader meets the end of the input behind the last byte, and a script needs
    // no "quit".
    EXPECT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(ends[1]);
    std::ostringstream out;
    std::ostringstream err;
    transport::StopFlag stop;
    // Raised before the run starts, so the stop is already set when the line mode would take its
    // first command.
    if (stopped) {
        stop.Raise();
    }
    Transcript run;
    run.done = RunLineMode(*fixture.session, ends[0], out, err, stop);
    ::close(ends[0]);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(LineMode, EachCommandPrintsTheFramesItSentWithTheirFunctions) {
    SessionFixture fixture("PELCO_PELCO-D");
    const Transcript run = RunLines(fixture,
                                    "left 3\n"
                                    "  # a comment, and a blank line\n"
                                    "\n"
                                    "down 5\n"
                                    "stop\n"
                                    "zoom in 2\n"
                                    "zoom stop\n"
                                    "focus near\n"
                                    "iris close\n"
                                    "preset set 4\n"
                                    "preset goto 4\n"
                                    "osd on\n"
                                    "osd enter\n"
                                    "sleep 10\n"
                                    "quit\n"
                                    "right 1\n");
    EXPECT_TRUE(run.done) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "sent VPANLEFT 0: FF 01 00 04 26 00 2B\n"
              "sent TILTDOWN 5: FF 01 00 10 00 3F 50\n"
              "sent PANTILTSTOP 0: FF 01 00 00 00 00 01\n"
              "sent ZOOMIN 1: FF 01 00 20 00 00 21\n"
              "sent ZOOMSTOP 0: FF 01 00 00 00 00 01\n"
              "sent FOCUSIN 1: FF 01 01 00 00 00 02\n"
              "sent IRISCLOSE 1: FF 01 04 00 00 00 05\n"
              "sent PRESETSET 4: FF 01 00 03 00 04 08\n"
              "sent PRESETGOTO 4: FF 01 00 07 00 04 0C\n"
              "sent OSDON 0: FF 01 00 07 00 5F 67\n"
              "sent OSDENTER 0: FF 01 02 00 00 00 03\n"
              // quit: the focus and the iris still move
              "sent FOCUSSTOP 0: FF 01 00 00 00 00 01\n"
              "sent IRISSTOP 0: FF 01 00 00 00 00 01\n");
}

TEST(LineMode, ViscaRepliesArePrintedByNameAndAPositionInUnitsAndDegrees) {
    SessionFixture visca("SONY_VISCA");
    visca.state->replyToEachWrite = {{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}};
    const Transcript homed = RunLines(visca, "home\n");
    EXPECT_EQ(homed.out,
              "sent PANTILTHOME 0: 81 01 06 04 FF\n"
              "reply: ack 1\n"
              "reply: completion 1\n");

    SessionFixture dynacolor("DYNACOLOR_DYNACOLOR");
    // Two frames of six bytes, pan and then tilt, each value low byte first: 21 03 is 0x0321, or
    // 801, and 7B 00 is 123. There is no zoom frame, and the printed position names no zoom.
    dynacolor.state->replyToEachWrite = {
        {0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A, 0x7B, 0x00, 0x70}};
    const Transcript where = RunLines(dynacolor, "where\n");
    EXPECT_EQ(where.out,
              "sent REQUESTABSOLUTEPTZ 0: 01 00 C3 00 00 00 00 00 00 C2\n"
              "position: pan 801 (180.1 deg), tilt 123 (45.0 deg)\n");
}

// The replies to a command are read as VISCA replies where the command was a VISCA packet, by
// the rule the whole system keeps: headers 81 to 88; a text whose commands start 8A gets its
// replies shown as received bytes.
TEST(LineMode, RepliesAreViscaRepliesWhereTheCommandHadAViscaHeader) {
    for (const test::HeaderCase& c : test::kHeaderCases) {
        SCOPED_TRACE(::testing::PrintToString(int{c.header}));
        SessionFixture fixture(test::TextWithHeader(c.header), "own file");
        fixture.state->replyToEachWrite = {{0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}};
        const Transcript run = RunLines(fixture, "home\n");
        char sent[64];
        std::snprintf(sent, sizeof sent, "sent PANTILTHOME 0: %02X 01 06 04 FF\n", c.header);
        EXPECT_EQ(run.out, std::string(sent) + (c.visca ? "reply: ack 1\nreply: completion 1\n"
                                                        : "reply: received 90 41 FF\n"
                                                          "reply: received 90 51 FF\n"));
    }
}

TEST(LineMode, ACommandNotDoneIsOneLineOnTheErrorStreamAndTheNextOneRuns) {
    const struct {
        const char* definition;
        const char* command;
        const char* error;
    } cases[] = {
        {"PELCO_PELCO-D", "jump 3",
         "jump 3: unknown command (the commands: left, right, up, "
         "down, stop, zoom, focus, iris, preset, home, goto, where, address, osd, "
         "sleep, quit)"},
        {"PELCO_PELCO-D", "left", "left: give a speed"},
        {"PELCO_PELCO-D", "left 6", "left 6: a speed \"6\" is not a number from 1 to 5"},
        {"PELCO_PELCO-D", "left 2 3", "left 2 3: \"3\" is one word too many"},
        {"PELCO_PELCO-D", "zoom sideways 1",
         "zoom sideways 1: \"sideways\" is not one of: in, out, stop"},
        {"PELCO_PELCO-D", "preset goto x",
         "preset goto x: a preset number \"x\" is not a number "
         "from 0 to 2147483647"},
        {"PELCO_PELCO-D", "home", "home: the definition has no home (PANTILTHOME)"},
        {"PELCO_PELCO-D", "preset goto 999",
         "preset goto 999: the definition has no PRESETGOTO 999"},
        {"SONY_VISCA", "osd on", "osd on: the definition has no OSDON"},
        {"SAMSUNG_SAMSUNG", "where",
         "where: the definition has no position request (REQUESTABSOLUTEPTZ with replies)"},
    };
    for (const auto& c : cases) {
        SessionFixture fixture(c.definition);
        const Transcript run = RunLines(fixture, std::string(c.command) + "\nright 1\n");
        EXPECT_FALSE(run.done) << c.command;
        EXPECT_EQ(run.err, std::string(c.error) + "\n");
        ASSERT_EQ(fixture.state->written.size(), 2u) << c.command;  // right 1 and its stop
        EXPECT_EQ(run.out.rfind("sent VPANRIGHT 0: ", 0), 0u) << run.out;
    }
}

TEST(LineMode, ALastLineWithoutItsLineFeedRunsAndAStopRunsNothingMore) {
    SessionFixture fixture("PELCO_PELCO-D");
    EXPECT_EQ(RunLines(fixture, "left 1\nright 1").out,
              "sent VPANLEFT 0: FF 01 00 04 0D 00 12\n"
              "sent VPANRIGHT 0: FF 01 00 02 0D 00 10\n"
              "sent PANTILTSTOP 0: FF 01 00 00 00 00 01\n");
    const Transcript stopped = RunLines(fixture, "left 1\n", true);
    EXPECT_TRUE(stopped.done);
    EXPECT_EQ(stopped.out, "");
}

TEST(LineMode, ALostLineIsOneLineAndTheLineIsBackAfterTheRetryInterval) {
    SessionFixture fixture("PELCO_PELCO-D", Milliseconds(20));
    fixture.state->unplugged = true;
    // The sleep outlasts the retry interval by far: the line mode looks at the line at least
    // every 100 ms, and a lost line is opened again at the first look after the interval.
    const Transcript run = RunLines(fixture, "left 1\nsleep 250\nleft 1\n");
    EXPECT_FALSE(run.done);
    EXPECT_EQ(run.err,
              "line lost: fake: unplugged; retrying every 20 ms\n"
              "left 1: move: line lost: fake: unplugged\n"
              "line back: fake\n");
    EXPECT_EQ(run.out,
              "sent VPANLEFT 0: FF 01 00 04 0D 00 12\n"
              "sent PANTILTSTOP 0: FF 01 00 00 00 00 01\n");
}

}  // namespace
}  // namespace velandrix::control
