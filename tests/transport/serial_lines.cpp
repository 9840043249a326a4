/*
 * Checks serial lines against pseudo-terminals, whose master end the test holds and plays the
 * camera on. The first tests open the slave by its path and look at its settings, its bytes, its
 * time limits and the errors of a failed opening. The SerialTermios tests call the flag functions
 * directly on a termios in memory, since a pseudo-terminal does not keep every setting. The last
 * tests turn the roles round: a PseudoTerminal is the simulator's end, and controllers open its
 * slave as an ordinary serial line.
 */
#include "transport/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "error_of.h"
#include "serial_termios.h"
#include "support/peers.h"
#include "support/temp_file.h"
#include "transport/pseudo_terminal.h"

namespace velandrix::transport {
namespace {

using test::ErrorOf;
using test::kPatience;
using test::ReceiveWithin;
using test::SendAll;
using test::TestPty;

// The settings of the terminal at `path` as a fresh descriptor sees them.
termios SettingsOf(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process. The
    // settings belong to the terminal and not to a descriptor, so this second one sees what the
    // line has set.
    test::Descriptor slave(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios terminal{};
    EXPECT_EQ(tcgetattr(slave.Fd(), &terminal), 0) << path;
    return terminal;
}

// Records a failed opening and returns null, so each caller asserts on the line before using it.
std::unique_ptr<Line> Opened(const std::string& path, const SerialSettings& settings) {
    Result<std::unique_ptr<Line>> line = OpenSerialLine(path, settings);
    EXPECT_TRUE(line.Ok()) << line.GetError().message;
    return line ? std::move(line.Value()) : nullptr;
}

TEST(SerialLine, SpeedStopBitsAndRawModeReachTheTerminal) {
    // The speed is paired with its termios constant because the constant need not equal the number
    // of bauds.
    const std::pair<int, speed_t> speeds[] = {
        {1200, B1200}, {9600, B9600}, {38400, B38400}, {115200, B115200}, {230400, B230400}};
    for (const auto& [baud, speed] : speeds) {
        for (const int stopBits : {1, 2}) {
            // A new terminal for each of the ten combinations, so that no setting is left over
            // from the one before.
            TestPty pty;
            SerialSettings settings;
            settings.baud = baud;
            settings.stopBits = stopBits;
            std::unique_ptr<Line> line = Opened(pty.SlavePath(), settings);
            ASSERT_TRUE(line);
            const termios taken = SettingsOf(pty.SlavePath());
            EXPECT_EQ(cfgetospeed(&taken), speed) << baud;
            EXPECT_EQ(cfgetispeed(&taken), speed) << baud;
            EXPECT_EQ((taken.c_cflag & CSTOPB) != 0, stopBits == 2) << baud;
            // ICANON would hold input back until a line end, ECHO would send the camera's bytes
            // back to it, and ISIG would turn a byte such as 0x03 into a signal.
            EXPECT_EQ(taken.c_lflag & (ICANON | ECHO | ISIG), 0u);
            // With output processing on, a 0x0A could go out as 0x0D 0x0A.
            EXPECT_EQ(taken.c_oflag & OPOST, 0u);
            // ICRNL would turn 0x0D into 0x0A, and IXON would take 0x11 and 0x13 as flow control
            // instead of data.
            EXPECT_EQ(taken.c_iflag & (ICRNL | IXON), 0u);
        }
    }
}

TEST(SerialLine, BytesGoBothWaysUntranslated) {
    TestPty pty;
    std::unique_ptr<Line> line = Opened(pty.SlavePath(), SerialSettings{});
    ASSERT_TRUE(line);
    // Bytes that a terminal in its cooked mode would change or act on.
    const Bytes awkward = {0x0D, 0x0A, 0x03, 0x11, 0x13, 0x7F, 0xFF, 0x00};
    ASSERT_TRUE(line->Write(awkward, kPatience).Ok());
    EXPECT_EQ(ReceiveWithin(pty.Master()), awkward);
    SendAll(pty.Master(), awkward);
    Bytes read;
    // A read may bring only part of the eight bytes, so they are gathered until the count is
    // reached. A read that times out ends the test through the assertion, so the loop cannot hang.
    while (read.size() < awkward.size()) {
        const Result<Bytes> more = line->Read(kPatience);
        ASSERT_TRUE(more.Ok()) << more.GetError().message;
        read.insert(read.end(), more->begin(), more->end());
    }
    EXPECT_EQ(read, awkward);
}

TEST(SerialLine, AWriteThatNobodyTakesEndsInTime) {
    TestPty pty;  // its master reads nothing
    std::unique_ptr<Line> line = Opened(pty.SlavePath(), SerialSettings{});
    ASSERT_TRUE(line);
    const test::Stopwatch stopwatch;
    // 1 << 20 is 1,048,576 bytes, far more than a pseudo-terminal buffers, so the write has to
    // wait for a reader that never comes.
    const Error error = ErrorOf(line->Write(Bytes(1 << 20, 0x55), Duration(200)));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_EQ(error.message,
              "cannot write to " + pty.SlavePath() + " within 200 ms; the line is closed");
    // The limit of 200 ms plus a second for a busy machine.
    EXPECT_LT(stopwatch.Elapsed(), Duration(1200));
}

TEST(SerialLine, InputFromBeforeTheOpenIsDropped) {
    TestPty pty;
    // A program before held the line open; a camera's bytes came and nobody read them.
    test::Descriptor before(open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The bytes must be queued in the slave before the line opens; the descriptor above keeps the
    // slave open meanwhile.
    SendAll(pty.Master(), {0x90, 0x38, 0xFF});
    std::unique_ptr<Line> line = Opened(pty.SlavePath(), SerialSettings{});
    ASSERT_TRUE(line);
    // Had the old bytes survived the opening, this read would return them instead of timing out.
    EXPECT_EQ(ErrorOf(line->Read(Duration(150))).kind, ErrorKind::kTimeout);
}

TEST(SerialLine, WhatCannotBeOpenedIsSaidInOneLine) {
    const test::TempFile file("not a terminal");
    SerialSettings badSpeed;
    badSpeed.baud = 14400;
    SerialSettings nineBits;
    nineBits.dataBits = 9;
    SerialSettings threeStops;
    threeStops.stopBits = 3;
    // The three cases with bad settings name a regular file too, yet expect kSettings and not
    // kNotTerminal: the settings are judged before the device is.
    const struct {
        std::string path;
        SerialSettings settings;
        ErrorKind kind;
        std::string message;
    } cases[] = {
        {file.Path(), {}, ErrorKind::kNotTerminal, file.Path() + " is not a terminal device"},
        {"/nonexistent/ttyUSB0",
         {},
         ErrorKind::kSystem,
         "cannot open /nonexistent/ttyUSB0: no such file or directory"},
        {file.Path(), badSpeed, ErrorKind::kSettings,
         "14400 baud is not a speed a serial line can be set to"},
        {file.Path(), nineBits, ErrorKind::kSettings, "9 data bits: a serial line takes 5 to 8"},
        {file.Path(), threeStops, ErrorKind::kSettings, "3 stop bits: a serial line takes 1 or 2"},
    };
    for (const auto& each : cases) {
        const Error error = ErrorOf(OpenSerialLine(each.path, each.settings));
        EXPECT_EQ(error.kind, each.kind) << each.message;
        EXPECT_EQ(error.message, each.message);
    }
}

// A pseudo-terminal keeps 8 data bits without parity, and has no RTS: the settings that a line
// does not take are not silently lost.
TEST(SerialLine, SettingsThatTheLineDoesNotTakeFailTheOpening) {
    // Each case departs from the default settings in one field, so the error can come from that
    // field alone.
    SerialSettings even;
    even.parity = Parity::kEven;
    SerialSettings sevenBits;
    sevenBits.dataBits = 7;
    SerialSettings rts;
    rts.rtsWhileWriting = true;
    const std::pair<SerialSettings, std::string> cases[] = {
        {even, " does not take "}, {sevenBits, " does not take "}, {rts, "cannot drive RTS on "}};
    for (const auto& [settings, words] : cases) {
        TestPty pty;
        const Error error = ErrorOf(OpenSerialLine(pty.SlavePath(), settings));
        EXPECT_EQ(error.kind, ErrorKind::kSettings);
        // Only a fragment of the message is compared, and the path is looked for separately.
        EXPECT_NE(error.message.find(words), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(pty.SlavePath()), std::string::npos) << error.message;
    }
}

// One row of settings and the c_cflag bits they should give. For example, 4800 baud, odd parity, 8
// data bits and 2 stop bits should give CS8, PARENB with PARODD, and CSTOPB.
struct TermiosCase {
    SerialSettings settings;
    tcflag_t size;
    tcflag_t parity;  // PARENB and PARODD as they should be
    bool twoStops;
};

// The flags of every setting, where a pseudo-terminal cannot show them.
TEST(SerialTermios, EachSettingSetsItsOwnFlags) {
    const TermiosCase cases[] = {
        {{9600, Parity::kNone, 8, 1, false}, CS8, 0, false},
        {{9600, Parity::kEven, 7, 1, false}, CS7, PARENB, false},
        {{4800, Parity::kOdd, 8, 2, false}, CS8, PARENB | PARODD, true},
        {{2400, Parity::kNone, 6, 2, false}, CS6, 0, true},
        {{1200, Parity::kOdd, 5, 1, false}, CS5, PARENB | PARODD, false},
    };
    for (const TermiosCase& each : cases) {
        termios terminal{};
        // Flags a terminal may have had before: all of them must go or stay as asked.
        terminal.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
        terminal.c_iflag = IXON | IXOFF | ICRNL;
        // The struct is changed in place, so a flag that is not cleared on purpose would stay from
        // the values above.
        ApplySerialSettings(each.settings, terminal);
        // The data bits are a field of several bits, so the whole CSIZE mask is compared and not a
        // single flag.
        EXPECT_EQ(terminal.c_cflag & CSIZE, each.size) << each.settings.dataBits;
        EXPECT_EQ(terminal.c_cflag & (PARENB | PARODD), each.parity)
            << ParityName(each.settings.parity);
        EXPECT_EQ((terminal.c_cflag & CSTOPB) != 0, each.twoStops);
        EXPECT_EQ(terminal.c_cflag & CRTSCTS, 0u);
        // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD
        // turns the receiver on.
        EXPECT_EQ(terminal.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(terminal.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        // With VMIN 1 and VTIME 0, a blocking read returns as soon as one byte is there, with no
        // timer between bytes.
        EXPECT_EQ(terminal.c_cc[VMIN], 1);
        EXPECT_EQ(terminal.c_cc[VTIME], 0);
        termios same = terminal;
        // Settings compared with an exact copy have no difference to name.
        EXPECT_FALSE(SettingNotTaken(terminal, same));
    }
}

TEST(SerialTermios, WhatALineKeptOfItsOwnIsNamed) {
    termios asked{};
    ApplySerialSettings({19200, Parity::kOdd, 7, 2, false}, asked);
    // Plays a line that took everything but one change: it copies the asked settings, alters the
    // copy and returns the name of what differs, or an empty string if nothing does.
    const auto kept = [&asked](auto change) {
        termios taken = asked;
        change(taken);
        return SettingNotTaken(asked, taken).value_or("");
    };
    // The name is of the value that was asked for, not the one the line kept: 19200 was asked,
    // 9600 was kept, and the text says 19200 baud.
    EXPECT_EQ(kept([](termios& t) { cfsetospeed(&t, B9600); }), "19200 baud");
    EXPECT_EQ(kept([](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS8; }), "7 data bits");
    // PARODD stays set here; without PARENB it has no effect, so odd parity still counts as not
    // taken.
    EXPECT_EQ(kept([](termios& t) { t.c_cflag &= ~tcflag_t(PARENB); }), "odd parity");
    EXPECT_EQ(kept([](termios& t) { t.c_cflag &= ~tcflag_t(CSTOPB); }), "2 stop bits");
}

TEST(PseudoTerminal, ItsSlaveIsASerialLineForAController) {
    Result<std::unique_ptr<PseudoTerminal>> opened = OpenPseudoTerminal();
    ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
    // A reference into the result, which has to outlive it.
    PseudoTerminal& simulator = *opened.Value();
    EXPECT_EQ(simulator.Name(), simulator.SlavePath());
    // A controller comes, speaks, goes; another comes: the master sees no hang-up between.
    for (int controller = 0; controller < 2; ++controller) {
        // The line closes at the end of each round, when its pointer goes; the second round opens
        // the same slave again.
        std::unique_ptr<Line> line = Opened(simulator.SlavePath(), SerialSettings{});
        ASSERT_TRUE(line);
        // The fifth byte is the round, 0 or 1, so a command left over from the first round could
        // not pass for the second.
        const Bytes command = {0x81, 0x01, 0x06, 0x04, static_cast<uint8_t>(controller), 0xFF};
        ASSERT_TRUE(line->Write(command, kPatience).Ok());
        const Result<Bytes> received = simulator.Read(kPatience);
        ASSERT_TRUE(received.Ok()) << received.GetError().message;
        EXPECT_EQ(received.Value(), command);
        ASSERT_TRUE(simulator.Write({0x90, 0x41, 0xFF}, kPatience).Ok());
        const Result<Bytes> reply = line->Read(kPatience);
        ASSERT_TRUE(reply.Ok()) << reply.GetError().message;
        EXPECT_EQ(reply.Value(), (Bytes{0x90, 0x41, 0xFF}));
    }
    // With no controller, the simulator's reads time out and do not fail.
    EXPECT_EQ(ErrorOf(simulator.Read(Duration(100))).kind, ErrorKind::kTimeout);
}

TEST(PseudoTerminal, TheSimulatorDoesNotReadItsOwnWrites) {
    Result<std::unique_ptr<PseudoTerminal>> opened = OpenPseudoTerminal();
    ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
    ASSERT_TRUE(opened.Value()->Write({0x90, 0x38, 0xFF}, kPatience).Ok());
    // A slave that still echoed its input would send these three bytes back to the master, and the
    // simulator would take its own reply for a command.
    EXPECT_EQ(ErrorOf(opened.Value()->Read(Duration(150))).kind, ErrorKind::kTimeout);
}

}  // namespace
}  // namespace velandrix::transport
