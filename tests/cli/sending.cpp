// velandrix send against a pseudo-terminal, loopback TCP and UDP peers and a VISCA over IP
// camera that the tests open: the exact bytes that arrive, the line settings, replies, holds
// and repetitions, and the errors of the line.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "common/bytes.h"
#include "support/no_stop_text.h"
#include "support/peers.h"
#include "support/simulated_state.h"
#include "support/temp_file.h"
#include "support/visca_text.h"
#include "visca_ip_peer.h"

namespace velandrix::cli_test {
namespace {

using std::chrono::milliseconds;
using test::ClosedTcpPort;
using test::Datagram;
using test::Descriptor;
using test::HasMoreBytes;
using test::kPatience;
using test::Loopback;
using test::ReadBytes;
using test::SendAll;
using test::SlaveEnd;
using test::TestPty;
using test::TestTcpListener;
using test::TestUdpSocket;

// PRESETGOTO 10 carries 0x0A: a line left in its default mode would send it as 0D 0A.
const std::vector<std::string> kPresetTen = {"send", "Pelco_Pelco-D", "PRESETGOTO", "-p", "10"};
// A Pelco-D frame: sync byte, address 1, two command bytes, two data bytes and a checksum. The
// checksum is the sum of the bytes after the sync byte, modulo 256: 01 + 00 + 07 + 00 + 0A = 12.
const Bytes kPresetTenBytes = {0xFF, 0x01, 0x00, 0x07, 0x00, 0x0A, 0x12};
// The line velandrix prints for that frame, newline included. It is a plain array, so a test that
// joins it to another literal has to wrap the first operand in std::string.
const char kPresetTenSent[] = "sent FF 01 00 07 00 0A 12\n";

// In a VISCA pan-tilt drive the two bytes after 81 01 06 01 are the pan and tilt speeds, and the
// next two the directions. 01 03 is left without tilt, so the 03 before the closing FF is a
// direction and not the parameter 3 of the command line; that ends up in the speed 0C.
const Bytes kViscaPanLeft3 = {0x81, 0x01, 0x06, 0x01, 0x0C, 0x00, 0x01, 0x03, 0xFF};
// The direction pair 03 03 stops both axes at once.
const Bytes kViscaPanTiltStop = {0x81, 0x01, 0x06, 0x01, 0x00, 0x00, 0x03, 0x03, 0xFF};

// Takes `words` by value, so the shared constant kPresetTen stays as it is when options are
// appended to it. Calls nest: With(With(a, b), c) gives the words of a, b and c in that order.
std::vector<std::string> With(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// One run of send: `options` follow the --port option, `speed` is the termios constant and not the
// number of bauds, and `twoStopBits` says whether CSTOPB must be set afterwards.
struct LineSettingsCase {
    const char* name;
    std::vector<std::string> options;
    speed_t speed;
    bool twoStopBits;
};

// A pseudo-terminal takes speeds and stop bits; data bits and parity it keeps at 8 and none.
const LineSettingsCase kLineSettings[] = {
    {"Defaults", {}, B9600, false},
    {"FastWithTwoStopBits", {"--baud", "19200", "--stop-bits", "2"}, B19200, true},
    {"SlowAndExplicit", {"--baud", "2400", "--parity", "none", "--data-bits", "8"}, B2400, false},
};

// Adds nothing of its own; it only gives the parameterized tests a suite name and a parameter
// type.
class SerialLineTest : public ::testing::TestWithParam<LineSettingsCase> {};

// The settings are read back after velandrix has ended, so the check relies on the terminal
// keeping them once the process has closed it.
TEST_P(SerialLineTest, SetsTheLineAndWritesTheExactBytes) {
    const LineSettingsCase& line = GetParam();
    TestPty terminal(SlaveEnd::kHeldRaw);
    const CliResult result =
        RunCli(With(With(kPresetTen, {"--port", terminal.SlavePath()}), line.options));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kPresetTenSent);
    // Exactly seven bytes are read first, and the next check looks for an eighth. A 0A turned into
    // 0D 0A would show here already, as the sixth byte would be 0D.
    EXPECT_EQ(ReadBytes(terminal.Master(), kPresetTenBytes.size()), kPresetTenBytes);
    EXPECT_FALSE(HasMoreBytes(terminal.Master()));

    const termios settings = terminal.Settings();
    // termios keeps the output and the input speed apart, so both are compared: a line that sends
    // at the right speed could still listen at another.
    EXPECT_EQ(cfgetospeed(&settings), line.speed);
    EXPECT_EQ(cfgetispeed(&settings), line.speed);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, line.twoStopBits);
    // OPOST is the switch for output processing, which includes turning a newline into 0D 0A. With
    // ICANON set, input would be held back until a line end, which binary replies need not
    // contain, and with ECHO set a camera's reply would be sent back to it.
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
}

// The generator puts the case's name into the test's name. GoogleTest takes only letters, digits
// and underscores there and wants each name once, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Send, SerialLineTest, ::testing::ValuesIn(kLineSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// A setting the line does not keep has to end the run with status 1 before a byte is written. Each
// case opens its own terminal, so neither settings nor bytes of one case reach the next.
TEST(SendToSerialLine, RefusesSettingsTheLineDoesNotTake) {
    const struct {
        std::vector<std::string> options;
        std::string notTaken;  // after the device's name
    } cases[] = {
        {{"--data-bits", "7"}, " does not take 7 data bits"},
        {{"--parity", "odd"}, " does not take odd parity"},
    };
    for (const auto& c : cases) {
        TestPty terminal(SlaveEnd::kHeldRaw);
        const CliResult result =
            RunCli(With(With(kPresetTen, {"--port", terminal.SlavePath()}), c.options));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "velandrix send: " + terminal.SlavePath() + c.notTaken + "\n");
        EXPECT_FALSE(HasMoreBytes(terminal.Master())) << "nothing is sent on a line set wrongly";
    }
}

// A pseudo-terminal has no modem control lines, so the ioctl for RTS fails with ENOTTY, and the
// system's text for that error ends the message.
TEST(SendToSerialLine, RtsNeedsALineThatHasIt) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    const CliResult result = RunCli(With(kPresetTen, {"--port", terminal.SlavePath(), "--rts"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "velandrix send: cannot drive RTS on " + terminal.SlavePath() +
                              ": inappropriate ioctl for device\n");
}

// The test has to answer while velandrix waits, so it uses CliProcess, which runs beside the test,
// and not RunCli, which returns when the run is over. The order is fixed: read the request, write
// the reply, then Finish for the status and the output.
TEST(SendToSerialLine, SendsThePositionRequestAndDecodesTheReply) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess process({"send", "DynaColor_DynaColor", "--request", "-a", "5", "--port",
                        terminal.SlavePath(), "--read-reply", "1000"},
                       "");
    // Byte 0 is the address from -a 5. The last byte is the exclusive or of the others: 05 xor C3
    // = C6.
    const Bytes request = {0x05, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6};
    EXPECT_EQ(ReadBytes(terminal.Master(), request.size()), request);
    // The positions come low byte first: 21 03 is 0x0321 = 801 for pan and 7B 00 is 123 for tilt.
    // The last byte, 32, is the exclusive or of the bytes between the leading FF and itself, so a
    // changed reply byte needs a new one.
    SendAll(terminal.Master(), {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A, 0x7B,
                                0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "sent 05 00 C3 00 00 00 00 00 00 C6\n"
              "received FF 00 01 09 21 03 2A 00 01 0A 7B 00 70 00 01 B2 BC 3D 32\n"
              "pan 801 units 180.11 degrees\n"
              "tilt 123 units 45.00 degrees\n"
              "zoom 19 units 50.00 percent\n");
}

// Nothing is written to the master. The command did go out, so its sent line is still printed, but
// asking for a reply makes the missing one a failure with status 1.
TEST(SendToSerialLine, NoReplyIsNotDone) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    const CliResult result =
        RunCli(With(kPresetTen, {"--port", terminal.SlavePath(), "--read-reply", "100"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPresetTenSent);
    EXPECT_EQ(result.err,
              "velandrix send: no reply from " + terminal.SlavePath() + " within 100 ms\n");
}

// VISCA on a serial line: the replies come as a stream, the ACK and the completion in pieces.
TEST(SendToSerialLine, NamesTheRepliesOfAViscaCamera) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess process({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--port", terminal.SlavePath(),
                        "--read-reply", "2000"},
                       "");
    EXPECT_EQ(ReadBytes(terminal.Master(), kViscaPanLeft3.size()), kViscaPanLeft3);
    // The first write stops short of the FF that ends the ACK, and the second brings that FF
    // together with the whole completion. Replies therefore have to be split at FF and not at the
    // borders of reads. The 1 in the printed names is the socket, the low half of 41 and 51.
    SendAll(terminal.Master(), {0x90, 0x41});
    SendAll(terminal.Master(), {0xFF, 0x90, 0x51, 0xFF});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "sent 81 01 06 01 0C 00 01 03 FF\nack 1\ncompletion 1\n");
}

// A file of one's own is read as VISCA by the rule the whole system keeps, headers 81 to 88: the
// answers of the camera addressed (any camera's, for a broadcast) are named; a file whose
// commands start 8A gets them printed as bytes.
TEST(SendToSerialLine, NamesViscaRepliesWhereTheCommandsHaveAViscaHeader) {
    for (const test::HeaderCase& c : test::kHeaderCases) {
        SCOPED_TRACE(::testing::PrintToString(int{c.header}));
        const test::TempFile file(test::TextWithHeader(c.header));
        TestPty terminal(SlaveEnd::kHeldRaw);
        CliProcess process({"send", "--file", file.Path(), "PANTILTHOME", "--port",
                            terminal.SlavePath(), "--read-reply", "300"},
                           "");
        const Bytes home = {c.header, 0x01, 0x06, 0x04, 0xFF};
        EXPECT_EQ(ReadBytes(terminal.Master(), home.size()), home);
        // The low half of a VISCA header is the address it is meant for: 81 is camera 1, and 88 is
        // the broadcast.
        const int32_t camera = c.header & 0x0F;
        // A camera answers with its address plus 8 in the high half: camera 1 with 90, camera 2
        // with A0, camera 7 with F0. A broadcast may be answered by any camera, so 90 serves.
        // Testing c.visca first keeps other headers out of the sum: for 8A it would be (10 + 8) <<
        // 4 = 0x120, which does not fit a byte.
        const auto reply = static_cast<uint8_t>(c.visca && camera != 8 ? (camera + 8) << 4 : 0x90);
        SendAll(terminal.Master(), {reply, 0x41, 0xFF, reply, 0x51, 0xFF});
        const CliResult result = process.Finish();
        EXPECT_EQ(result.status, 0) << result.err;
        char sent[40];
        std::snprintf(sent, sizeof sent, "sent %02X 01 06 04 FF\n", c.header);
        // Both outcomes come from the same kind of reply bytes; only the header of the command
        // that was sent decides between names and plain bytes. The spelled-out 90 fits because the
        // line above uses it for headers that are not VISCA.
        EXPECT_EQ(result.out, std::string(sent) + (c.visca ? "ack 1\ncompletion 1\n"
                                                           : "received 90 41 FF 90 51 FF\n"));
    }
}

// The stop has to belong to what the function moves, here the zoom. In Pelco-D it is a frame with
// all command and data bytes zero, so its checksum is just the address, 01.
TEST(SendToSerialLine, HoldSendsTheStopOfTheFunctionsSection) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess process({"send", "Pelco_Pelco-D", "ZOOMIN", "-p", "1", "--port",
                        terminal.SlavePath(), "--hold", "300"},
                       "");
    const Bytes zoomIn = {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21};
    const Bytes zoomStop = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(ReadBytes(terminal.Master(), zoomIn.size()), zoomIn);
    // The clock starts when the move has been read, a little after velandrix sent it, so the
    // measured time can fall short of the 300 ms. The limit of 250 leaves room for that, and there
    // is no upper limit, since a busy machine may only be late.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadBytes(terminal.Master(), zoomStop.size()), zoomStop);
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(250));
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "sent FF 01 00 20 00 00 21\nsent FF 01 00 00 00 00 01\n");
}

// VCL has no FOCUSSTOP: the core's table gives FOCUSIN 0 as the stop, as it does for the actions
// and control, and a simulated camera that reads both frames has its focus stopped.
TEST(SendToSerialLine, HoldSendsTheCoresStopOfAMoveWithoutAStopLine) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess process(
        {"send", "VCL_VCL", "FOCUSIN", "-p", "1", "--port", terminal.SlavePath(), "--hold", "100"},
        "");
    // The expected frames are built by the core's own Camera, so the test shows that send uses the
    // core's choice of stop. Only the stop is also pinned to literal bytes, 80 2C.
    velandrix::Camera camera;
    ASSERT_TRUE(camera.LoadBuiltIn("VCL_VCL"));
    const std::optional<velandrix::MoveStop> stop = camera.StopOf("FOCUSIN", 1, 1);
    // The stop is dereferenced below, so a function without one has to end the test here.
    ASSERT_TRUE(stop);
    const Bytes focusIn = camera.Command("FOCUSIN", 1, 1)->ToVector();
    const Bytes stopBytes = camera.Command(stop->function, 1, stop->parameter)->ToVector();
    EXPECT_EQ(stopBytes, (Bytes{0x80, 0x2C})) << "FOCUSIN 0";
    // Both frames are read as one run of bytes: the test knows their lengths beforehand, and their
    // order is settled by the comparison with `expected`.
    const Bytes received = ReadBytes(terminal.Master(), focusIn.size() + stopBytes.size());
    Bytes expected = focusIn;
    expected.insert(expected.end(), stopBytes.begin(), stopBytes.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(process.Finish().status, 0);

    // The move alone is simulated first. Without this check a simulator that ignored FOCUSIN would
    // also report a stopped focus below, and the second check would prove nothing.
    EXPECT_EQ(velandrix::testing::SimulatedAfter("VCL_VCL", {focusIn}).focus,
              simulator::LensMotion::kNear);
    EXPECT_EQ(velandrix::testing::SimulatedAfter("VCL_VCL", {focusIn, stopBytes}).focus,
              simulator::LensMotion::kStopped);
}

// --velocity sends the core's frames of the velocity: each speed byte in proportion over the
// camera's range (Pelco-D pan 0x3F at full speed, VISCA pan 0x18 and tilt 0x14), and with --hold
// the stops after the time; 0,0 sends the stops alone.
struct VelocityCase {
    // `arguments` go between the word send and the --port option. `frames` lists what must arrive
    // in order, with the stop last where --hold is given.
    const char* name;
    std::vector<std::string> arguments;
    std::vector<Bytes> frames;
};

// The speed bytes are rounded shares of the full speed. Pelco-D pan: 0.5 of 0x3F is 31.5, sent as
// 32 = 0x20. VISCA: 0.5 of 0x18 is 12 = 0x0C for pan and 0.25 of 0x14 is 5 for tilt, with
// directions 02 for right and 01 for up. In the last case the address 05 is also the checksum, as
// the rest is zero.
const VelocityCase kVelocities[] = {
    {"PelcoPanHalfRight",
     {"Pelco_Pelco-D", "--velocity", "0.5,0", "--hold", "200"},
     {{0xFF, 0x01, 0x00, 0x02, 0x20, 0x00, 0x23}, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}}},
    {"ViscaRightAndUp",
     {"Sony_Visca", "--velocity", "0.5,0.25"},
     {{0x81, 0x01, 0x06, 0x01, 0x0C, 0x05, 0x02, 0x01, 0xFF}}},
    {"PelcoZeroIsTheStop",
     {"Pelco_Pelco-D", "-a", "5", "--velocity", "0,0"},
     {{0xFF, 0x05, 0x00, 0x00, 0x00, 0x00, 0x05}}},
};

class SendVelocityTest : public ::testing::TestWithParam<VelocityCase> {};

TEST_P(SendVelocityTest, SendsTheFramesOfTheVelocityAndTheStopsAfterTheHold) {
    const VelocityCase& velocity = GetParam();
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess process(With(With({"send"}, velocity.arguments), {"--port", terminal.SlavePath()}),
                       "");
    std::string printed;
    // Builds the expected output from the same frames that are compared on the line, so a case
    // lists its bytes once. Reading in order also makes the wait for the stop part of the loop;
    // how long the hold lasted is not checked here.
    for (const Bytes& frame : velocity.frames) {
        EXPECT_EQ(ReadBytes(terminal.Master(), frame.size()), frame);
        printed += "sent " + common::HexText(frame) + "\n";
    }
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, printed);
    // Asked only after the process has ended, so that a surplus frame sent late would be found
    // too.
    EXPECT_FALSE(HasMoreBytes(terminal.Master()));
}

INSTANTIATE_TEST_SUITE_P(Velocities, SendVelocityTest, ::testing::ValuesIn(kVelocities),
                         [](const auto& info) { return std::string(info.param.name); });

// A move that nothing stops is refused before anything is sent.
TEST(SendWithHold, AMoveWithoutAStopIsAUsageError) {
    const velandrix::test::TempFile definition(velandrix::testing::kNoPanTiltStopText);
    const CliResult result = RunCli({"send", "--file", definition.Path(), "PANLEFT", "-p", "1",
                                     "--udp", "127.0.0.1:1", "--hold", "100"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "velandrix send: PANLEFT of " + definition.Path() + ": " +
                              velandrix::testing::kNoPanTiltStopMessage + "\n");
}

// 1000 repetitions 10 ms apart take about ten seconds, so velandrix is still sending when the
// master closes after the first command has been read.
TEST(SendToSerialLine, ALineThatDisappearsEndsTheSending) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess process(
        With(kPresetTen, {"--port", terminal.SlavePath(), "--repeat", "1000", "--interval", "10"}),
        "");
    EXPECT_EQ(ReadBytes(terminal.Master(), kPresetTenBytes.size()), kPresetTenBytes);
    terminal.CloseMaster();
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix. What follows
    // the colon is the reason the write failed, which the test leaves open.
    EXPECT_EQ(result.err.rfind("velandrix send: cannot write to " + terminal.SlavePath() + ": ", 0),
              0u)
        << result.err;
}

TEST(SendToTcpPort, WritesTheExactBytesAndCloses) {
    const TestTcpListener listener;
    CliProcess process(With(kPresetTen, {"--tcp", listener.HostAndPort()}), "");
    const Descriptor connection = listener.Accept();
    // An invalid descriptor means that no connection came, and reading from it would make no
    // sense, so the test stops here.
    ASSERT_GE(connection.Fd(), 0);
    // SIZE_MAX can never be reached, so the read ends when the connection is closed. The
    // comparison thus covers all that was sent, and a byte too many fails it.
    EXPECT_EQ(ReadBytes(connection.Fd(), SIZE_MAX), kPresetTenBytes) << "until velandrix closes";
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kPresetTenSent);
}

TEST(SendToTcpPort, PrintsTheReply) {
    const TestTcpListener listener;
    CliProcess process(With(kPresetTen, {"--tcp", listener.HostAndPort(), "--read-reply", "500"}),
                       "");
    const Descriptor connection = listener.Accept();
    ASSERT_GE(connection.Fd(), 0);
    EXPECT_EQ(ReadBytes(connection.Fd(), kPresetTenBytes.size()), kPresetTenBytes);
    SendAll(connection.Fd(), {0xAB});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kPresetTenSent) + "received AB\n");
}

// The peer sends 256 KiB, 64 times the cap of 4096 bytes. Reaching the cap has to end the reading,
// and the reply still counts as one: the status stays 0 and the cut is told on the error output.
TEST(SendToTcpPort, AFloodingPeerIsReadUpToTheCapOnly) {
    const TestTcpListener listener;
    CliProcess process(With(kPresetTen, {"--tcp", listener.HostAndPort(), "--read-reply", "3000"}),
                       "");
    const Descriptor connection = listener.Accept();
    ASSERT_GE(connection.Fd(), 0);
    EXPECT_EQ(ReadBytes(connection.Fd(), kPresetTenBytes.size()), kPresetTenBytes);
    SendAll(connection.Fd(), Bytes(256 * 1024, 0xAB));
    const auto started = std::chrono::steady_clock::now();
    const CliResult result = process.Finish();
    // The reply time is 3000 ms, so an end within 2500 shows that the cap ended the wait and not
    // the clock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(2500));  // not all of MS
    EXPECT_EQ(result.status, 0) << result.err;
    std::string shown = "received AB";
    // Starts at 1 because the text already holds the first byte: 1 + 4095 = 4096 bytes shown.
    for (int byte = 1; byte < 4096; ++byte) {
        shown += " AB";
    }
    EXPECT_EQ(result.out, std::string(kPresetTenSent) + shown + "\n");
    EXPECT_EQ(result.err,
              "velandrix send: the reply was cut at 4096 bytes; the rest was not read\n");
}

// 1000 repetitions 5 ms apart take about five seconds, so commands are still due when velandrix
// learns that the other end has closed.
TEST(SendToTcpPort, APeerThatClosesEndsTheSending) {
    const TestTcpListener listener;
    CliProcess process(
        With(kPresetTen, {"--tcp", listener.HostAndPort(), "--repeat", "1000", "--interval", "5"}),
        "");
    // The descriptor returned is a temporary and is destroyed at the end of this statement, which
    // closes the connection. Naming it would keep the connection open to the end of the test.
    listener.Accept();  // and closed at once
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "velandrix send: " + listener.HostAndPort() + " closed the connection\n");
}

TEST(SendToUdpPeer, SendsEachRepetitionAsADatagramAfterTheInterval) {
    TestUdpSocket peer;
    CliProcess process(
        With(kPresetTen, {"--udp", peer.HostAndPort(), "--repeat", "3", "--interval", "100"}), "");
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (int i = 0; i < 3; ++i) {
        const std::optional<Datagram> datagram = peer.Receive();
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->bytes, kPresetTenBytes);
        arrivals.push_back(std::chrono::steady_clock::now());
    }
    // Three datagrams have two intervals between them, 200 ms in all. The arrival times are taken
    // when the test gets to run, so a late first one shortens the span, and 180 allows for 20 ms
    // of that.
    EXPECT_GE(arrivals[2] - arrivals[0], milliseconds(180));
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kPresetTenSent) + kPresetTenSent + kPresetTenSent);
}

TEST(SendToUdpPeer, PrintsTheReplyDatagram) {
    TestUdpSocket peer;
    CliProcess process(With(kPresetTen, {"--udp", peer.HostAndPort(), "--read-reply", "500"}), "");
    const std::optional<Datagram> datagram = peer.Receive();
    ASSERT_TRUE(datagram);
    // UDP has no connection to answer on, so the reply goes to the port the datagram came from,
    // where velandrix is waiting.
    peer.SendTo(datagram->fromPort, {0x01, 0x02});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kPresetTenSent) + "received 01 02\n");
}

// This and the functions after it are scripts for the camera. They ignore the command and return
// the replies in the order they go out; a plain function without state is enough for that.
std::vector<Bytes> AckAndComplete(const Bytes&) {
    return {kAck, kCompletion};
}
// The error 90 61 02 names socket 1, the one the ACK gave: the command was accepted first and
// failed later.
std::vector<Bytes> AckThenSyntaxError(const Bytes&) {
    return {kAck, kSyntaxError};
}
// The second byte 60 has socket 0, since a command refused on arrival never got a socket. 02 is
// the code for a syntax error in both refusals.
std::vector<Bytes> RefuseAsSyntax(const Bytes&) {
    return {{0x90, 0x60, 0x02, 0xFF}};
}
std::vector<Bytes> AckOnly(const Bytes&) {
    return {kAck};
}
// A completion with no ACK before it still counts as done; send only adds "without ack" to the
// line it prints.
std::vector<Bytes> CompleteWithoutAck(const Bytes&) {
    return {kCompletion};
}
// An empty list means no reply to a command. The sequence reset is still answered, or send would
// fail before the first command.
std::vector<Bytes> Silent(const Bytes&) {
    return {};
}

// The camera answers by itself while velandrix runs, so RunCli is enough here. The cases cover
// each way the wait can end: a completion gives status 0; an error, an ACK without completion, or
// silence gives status 1.
TEST(SendOverViscaIp, NamesTheRepliesAndEndsByThem) {
    const struct {
        const char* name;
        ViscaIpPeer::Answer answer;
        int status;
        std::string out;
        std::string err;  // after "velandrix send: "; HOST:PORT stands for the peer
    } cases[] = {
        {"done", AckAndComplete, 0, "ack 1\ncompletion 1\n", ""},
        {"done without ack", CompleteWithoutAck, 0, "completion 1 without ack\n", ""},
        {"refused", AckThenSyntaxError, 1, "ack 1\nerror 1: syntax\n",
         "the camera answered error 1: syntax"},
        {"refused on arrival", RefuseAsSyntax, 1, "error 0: syntax\n",
         "the camera answered error 0: syntax"},
        {"never completed", AckOnly, 1, "ack 1\n", "no completion from HOST:PORT within 300 ms"},
        {"silent", Silent, 1, "", "no reply from HOST:PORT within 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ViscaIpPeer camera(c.answer);
        const CliResult result =
            RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", camera.HostAndPort(),
                    "--visca-ip", "--read-reply", "300"});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "sent 81 01 06 01 0C 00 01 03 FF\n" + c.out);
        std::string err = c.err;
        // The system picks the camera's port when the camera is created, so the table can hold
        // only a placeholder. The 9 is the length of HOST:PORT.
        if (const std::size_t at = err.find("HOST:PORT"); at != std::string::npos) {
            err.replace(at, 9, camera.HostAndPort());
        }
        EXPECT_EQ(result.err, err.empty() ? "" : "velandrix send: " + err + "\n");
        EXPECT_EQ(camera.Resets(), 1) << "the sequence is reset once the line is open";
        // Exactly one command, for the silent camera too: send does not repeat a command that got
        // no answer. ASSERT is needed because the next line reads the first element.
        ASSERT_EQ(camera.Commands().size(), 1u);
        EXPECT_EQ(camera.Commands()[0].packet, kViscaPanLeft3);
    }
}

// A completion that carries data, in socket 0. The position comes with four bits to a byte: 00 00
// 07 03 is 0x0073 = 115 for pan, and four zero bytes are 0 for tilt.
std::vector<Bytes> PositionReply(const Bytes&) {
    return {{0x90, 0x50, 0x00, 0x00, 0x07, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF}};
}

// The reply to --request is read by the definition's reply templates, VISCA's completion too.
TEST(SendOverViscaIp, TheReplyToTheRequestIsReadAsAPosition) {
    const ViscaIpPeer camera(PositionReply);
    const CliResult result = RunCli({"send", "Sony_Visca", "--request", "--udp",
                                     camera.HostAndPort(), "--visca-ip", "--read-reply", "1000"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The reply is shown twice, as a VISCA completion and as a position. The tilt shows that 0
    // units need not mean 0 degrees: here it is 28.76.
    EXPECT_EQ(result.out,
              "sent 81 09 06 12 FF\n"
              "completion 0 with data 00 00 07 03 00 00 00 00\n"
              "pan 115 units 180.00 degrees\n"
              "tilt 0 units 28.76 degrees\n");
}

// The first command after the reset carries number 0, so three repetitions have to arrive as 0, 1
// and 2 with no number left out.
TEST(SendOverViscaIp, CountsTheSequenceFromTheReset) {
    const ViscaIpPeer camera(AckAndComplete);
    const CliResult result =
        RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", camera.HostAndPort(),
                "--visca-ip", "--read-reply", "1000", "--repeat", "3"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<ViscaIpPeer::Received> commands = camera.Commands();
    ASSERT_EQ(commands.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(commands[i].sequence, i);
    }
}

TEST(SendOverViscaIp, ARefusedSequenceResetIsAnError) {
    // The second argument is the control reply to the sequence reset, here an error. A refused
    // reset has to end the run before a command goes out, so there is no sent line and the camera
    // has recorded nothing.
    const ViscaIpPeer camera(AckAndComplete, {0x0F, 0x01});
    const CliResult result = RunCli(
        {"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", camera.HostAndPort(), "--visca-ip"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "velandrix send: the sequence reset was refused: " + camera.HostAndPort() +
                  " reports an abnormal sequence number (control error 0F 01)\n");
    EXPECT_TRUE(camera.Commands().empty());
}

// The commands the camera has recorded, once it holds `count` of them or the patience is over:
// the last datagram may still be on its way when send has ended.
std::vector<ViscaIpPeer::Received> CommandsOnceThere(const ViscaIpPeer& camera, std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (camera.Commands().size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    return camera.Commands();
}

// Without --read-reply each repetition still waits for the last one's ACK, or --timeout.
TEST(SendOverViscaIp, RepeatWaitsForEachAckBeforeTheNext) {
    const ViscaIpPeer silent(Silent);
    const CliResult result =
        RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", silent.HostAndPort(),
                "--visca-ip", "--repeat", "3", "--timeout", "300"});
    // Without --read-reply a missing ACK only delays the next repetition; it is no failure.
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<ViscaIpPeer::Received> commands = CommandsOnceThere(silent, 3);
    ASSERT_EQ(commands.size(), 3u);
    for (std::size_t i = 1; i < commands.size(); ++i) {
        // Each gap has to last the 300 ms of --timeout, less 10 ms for differences in when the
        // camera noted the arrivals.
        EXPECT_GE(commands[i].when - commands[i - 1].when, milliseconds(290));
    }
    // The opposite case: the ACKs come at once, and the timeout is 5000 ms. All three commands
    // within 4000 ms prove that not even one wait ran to its timeout.
    const ViscaIpPeer answering(AckAndComplete);
    const CliResult paced =
        RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", answering.HostAndPort(),
                "--visca-ip", "--repeat", "3", "--timeout", "5000"});
    EXPECT_EQ(paced.status, 0) << paced.err;
    const std::vector<ViscaIpPeer::Received> answered = CommandsOnceThere(answering, 3);
    ASSERT_EQ(answered.size(), 3u);
    EXPECT_LT(answered[2].when - answered[0].when, milliseconds(4000));
}

// The stop is handled like the command before it: it is printed, and its ACK and completion are
// read and named as well.
TEST(SendOverViscaIp, HoldSendsPanTiltStopAfterTheTime) {
    const ViscaIpPeer camera(AckAndComplete);
    const CliResult result =
        RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", camera.HostAndPort(),
                "--visca-ip", "--read-reply", "1000", "--hold", "300"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "sent 81 01 06 01 0C 00 01 03 FF\nack 1\ncompletion 1\n"
              "sent 81 01 06 01 00 00 03 03 FF\nack 1\ncompletion 1\n");
    const std::vector<ViscaIpPeer::Received> commands = camera.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].packet, kViscaPanLeft3);
    EXPECT_EQ(commands[1].packet, kViscaPanTiltStop);
    // Measured between the arrivals at the camera, with 10 ms allowed below the 300 ms of the
    // hold.
    EXPECT_GE(commands[1].when - commands[0].when, milliseconds(290));
}

// The ACK means that the camera may be moving, so the stop has to go out even though the
// completion never came. The first failure stays the one reported, and no reply is printed for the
// stop, although this camera acknowledges it too.
TEST(SendOverViscaIp, ACommandThatFailsAfterItWentOutIsStoppedAllTheSame) {
    const ViscaIpPeer camera(AckOnly);
    const CliResult result =
        RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", camera.HostAndPort(),
                "--visca-ip", "--read-reply", "200", "--hold", "20000"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "sent 81 01 06 01 0C 00 01 03 FF\nack 1\nsent 81 01 06 01 00 00 03 03 FF\n");
    EXPECT_EQ(result.err,
              "velandrix send: no completion from " + camera.HostAndPort() + " within 200 ms\n");
    const std::vector<ViscaIpPeer::Received> commands = camera.Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].packet, kViscaPanTiltStop);
}

// The bytes of --hex go out unchanged. The definition's name is still needed, because it tells how
// the replies are to be read.
TEST(SendOverViscaIp, SendsTheBytesGivenAndReadsTheRepliesByTheDefinition) {
    const ViscaIpPeer camera(AckAndComplete);
    const CliResult result =
        RunCli({"send", "Sony_Visca", "--hex", "81 01 06 01 03 03 03 FF", "--udp",
                camera.HostAndPort(), "--visca-ip", "--read-reply", "1000"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "sent 81 01 06 01 03 03 03 FF\nack 1\ncompletion 1\n");
    ASSERT_EQ(camera.Commands().size(), 1u);
    EXPECT_EQ(camera.Commands()[0].packet, (Bytes{0x81, 0x01, 0x06, 0x01, 0x03, 0x03, 0x03, 0xFF}));
}

// Without a port VISCA over IP goes to 52381, which the messages name whatever is there.
TEST(SendOverViscaIp, GoesToPort52381WhenThePortIsLeftOut) {
    const CliResult result = RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp",
                                     "127.0.0.1", "--visca-ip", "--timeout", "200"});
    // The test has no say in what runs on port 52381 of the machine. If something answers there,
    // send may succeed; only a failure has a message in which the port can be checked.
    if (result.status != 0) {
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("127.0.0.1:52381"), std::string::npos) << result.err;
    }
    const CliResult withoutVisca =
        RunCli({"send", "Sony_Visca", "PANLEFT", "-p", "3", "--udp", "127.0.0.1"});
    // The default port belongs to --visca-ip alone. Plain UDP has none, so leaving it out is a
    // usage error with status 2.
    EXPECT_EQ(withoutVisca.status, 2);
    EXPECT_EQ(withoutVisca.err, "velandrix send: \"127.0.0.1\" has no port: give HOST:PORT\n");
}

TEST(SendWithHold, CtrlCSendsTheStopAtOnce) {
    TestUdpSocket peer;
    CliProcess process({"send", "Pelco_Pelco-D", "PANLEFT", "-p", "1", "--udp", peer.HostAndPort(),
                        "--hold", "20000"},
                       "");
    // The move has to be on its way before the signal is sent, since only then is there something
    // to stop.
    ASSERT_TRUE(peer.Receive());
    process.Signal(SIGINT);
    // The hold would last 20000 ms, so a stop that comes soon after the signal shows that the
    // signal ended the wait. The message gives both the stop that was sent and the time that was
    // not reached.
    const std::optional<Datagram> stop = peer.Receive();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->bytes, (Bytes{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "velandrix send: interrupted: sent PANTILTSTOP before 20000 ms had passed\n");
}

// Ctrl-C, SIGTERM or SIGHUP between repetitions of a move sends its stop, and a simulated
// camera that reads what arrived is still; bytes given have no stop to send.
TEST(SendRepeated, ASignalBetweenRepetitionsSendsTheStop) {
    const Bytes zoomIn = {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21};
    const Bytes stop = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Each signal gets its own peer and process. With 20000 ms between repetitions the signal
    // falls after the first command and long before the second, so the next datagram can only be
    // the stop.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TestUdpSocket peer;
        CliProcess process({"send", "Pelco_Pelco-D", "ZOOMIN", "-p", "1", "--udp",
                            peer.HostAndPort(), "--repeat", "100", "--interval", "20000"},
                           "");
        const std::optional<Datagram> first = peer.Receive();
        // GoogleTest evaluates the streamed text only when the assertion fails, so Finish is not
        // called early in a run that goes well.
        ASSERT_TRUE(first) << signal << ": " << process.Finish().err;
        process.Signal(signal);
        const std::optional<Datagram> second = peer.Receive();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->bytes, stop) << signal;
        const CliResult result = process.Finish();
        EXPECT_EQ(result.status, 1) << signal;
        EXPECT_EQ(result.err,
                  "velandrix send: interrupted: sent ZOOMSTOP after 1 of 100 repetitions\n");
        // Feeds the two datagrams as they arrived to the simulated camera, so the test checks the
        // effect of the stop and not just its bytes.
        const auto state =
            velandrix::testing::SimulatedAfter("PELCO_PELCO-D", {first->bytes, second->bytes});
        EXPECT_EQ(first->bytes, zoomIn);
        EXPECT_FALSE(state.moving[2]) << "the zoom is still moving";
    }
    // The same frame as ZOOMIN, but given as bytes. velandrix does not look for a stop to it, so
    // the message counts the repetitions and names no stop.
    TestUdpSocket peer;
    CliProcess process({"send", "Pelco_Pelco-D", "--hex", "FF 01 00 20 00 00 21", "--udp",
                        peer.HostAndPort(), "--repeat", "3", "--interval", "20000"},
                       "");
    ASSERT_TRUE(peer.Receive());
    process.Signal(SIGINT);
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "velandrix send: interrupted after 1 of 3 repetitions\n");
}

// An absolute move built from degrees or device units, as velandrix absolute builds it; the
// axes its name sets are needed, and position options go with position templates alone.
TEST(SendAbsolute, BuildsTheMoveOfTheTemplateFromDegreesOrUnits) {
    // Both cases have to give the same frame: 180 and 45 degrees are turned into 801 and 123
    // device units, sent low byte first as 21 03 and 7B 00. The last byte is the exclusive or of
    // the others, 98.
    const struct {
        std::vector<std::string> arguments;
        Bytes bytes;
    } moves[] = {
        {{"DynaColor_DynaColor", "SETABSOLUTEPT", "--pan", "180", "--tilt", "45"},
         {0x01, 0x00, 0xC0, 0x21, 0x03, 0x7B, 0x00, 0x98}},
        {{"DynaColor_DynaColor", "SETABSOLUTEPT", "--units", "--pan", "801", "--tilt", "123"},
         {0x01, 0x00, 0xC0, 0x21, 0x03, 0x7B, 0x00, 0x98}},
    };
    for (const auto& move : moves) {
        TestPty terminal(SlaveEnd::kHeldRaw);
        const CliResult result =
            RunCli(With(With({"send"}, move.arguments), {"--port", terminal.SlavePath()}));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadBytes(terminal.Master(), move.bytes.size()), move.bytes);
        // The absolute command has to print the same bytes. It is given a zoom as well, and since
        // the outputs must be equal, the zoom leaves this pan and tilt frame unchanged.
        const CliResult printed = RunCli(With({"absolute"}, With(move.arguments, {"--zoom", "0"})));
        EXPECT_EQ(result.out, "sent " + printed.out);
    }
    // Mistakes in the arguments, found before the line is used, so status 2 and an address with no
    // peer are enough.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } errors[] = {
        {{"DynaColor_DynaColor", "SETABSOLUTEPT", "--pan", "180"},
         "SETABSOLUTEPT needs --tilt DEG"},
        {{"Sony_Visca", "SETABSOLUTEPTZ", "--pan", "1", "--tilt", "2"},
         "SETABSOLUTEPTZ needs --zoom PCT"},
        {{"Sony_Visca", "SETABSOLUTEPTZ", "--pan", "1", "--tilt", "2", "--zoom", "101"},
         "--zoom 101 is outside 0 to 100 percent"},
        {{"DynaColor_DynaColor", "PANLEFT", "--pan", "180"},
         "--pan, --tilt, --zoom and --units go with an absolute move: SETABSOLUTEPT, "
         "SETABSOLUTEPTZ, SETABSOLUTEZ or SETRELATIVE"},
        {{"DynaColor_DynaColor", "SETABSOLUTEPT", "--units", "--pan", "1.5", "--tilt", "0"},
         "--pan takes a whole number of device units with --units"},
    };
    for (const auto& error : errors) {
        const CliResult result =
            RunCli(With(With({"send"}, error.arguments), {"--udp", "127.0.0.1:9"}));
        EXPECT_EQ(result.status, 2) << error.err;
        EXPECT_EQ(result.err, "velandrix send: " + error.err + "\n");
    }
}

TEST(SendErrors, SayWhatFailedOnOneLine) {
    // On this port TCP connections are refused and datagrams are rejected by the system.
    // `silentPeer` below differs: its socket is open but never answers, so there the wait has to
    // run out.
    const std::string closedPort = Loopback(ClosedTcpPort());
    const TestUdpSocket silentPeer;
    // Status 1 is for a line or peer that failed, status 2 for arguments that cannot work. The
    // name under .invalid is reserved never to resolve, so that case needs no network.
    const struct {
        std::vector<std::string> arguments;  // after kPresetTen
        int status;
        std::string err;  // after "velandrix send: "
        // True only for the datagram to the closed port: UDP lets it go out and reports the
        // refusal afterwards, so the sent line is already printed. In the other cases the run
        // fails before the command leaves.
        bool sent = false;
    } cases[] = {
        {{"--port", "/dev/null"}, 1, "/dev/null is not a terminal device"},
        {{"--port", "/dev/velandrix-absent"},
         1,
         "cannot open /dev/velandrix-absent: no such file or directory"},
        {{"--tcp", closedPort}, 1, "cannot connect to " + closedPort + ": connection refused"},
        {{"--tcp", "nosuch.invalid:4001"}, 1, "host nosuch.invalid not found"},
        {{"--udp", closedPort, "--read-reply", "2000"},
         1,
         closedPort + " refused the datagram: nothing listens there",
         true},
        {{"--udp", silentPeer.HostAndPort(), "--visca-ip", "--timeout", "200"},
         1,
         "no reply from " + silentPeer.HostAndPort() + " to the sequence reset within 200 ms"},
        {{"--tcp", "127.0.0.1:99999"}, 2, "port 99999 is out of range 1-65535"},
        {{"--udp", "127.0.0.1:0"}, 2, "port 0 is out of range 1-65535"},
        {{"--tcp", "127.0.0.1"}, 2, "\"127.0.0.1\" has no port: give HOST:PORT"},
        {{}, 2, "give the line to send on: --port DEVICE, --tcp HOST:PORT or --udp HOST:PORT"},
        {{"--port", "/dev/null", "--tcp", "127.0.0.1:1"},
         2,
         "give one line: --port, --tcp or --udp, not both"},
        {{"--tcp", "127.0.0.1:1", "--udp", "127.0.0.1:1"},
         2,
         "give one line: --port, --tcp or --udp, not both"},
        {{"--tcp", "127.0.0.1:1", "--visca-ip"},
         2,
         "VISCA over IP runs over UDP: --visca-ip takes --udp, not --tcp"},
        {{"--hold", "100", "--udp", "127.0.0.1:1"},
         2,
         "PRESETGOTO of PELCO_PELCO-D has no stop for --hold (no PANTILTSTOP, ZOOMSTOP, "
         "FOCUSSTOP or IRISSTOP line for its section)"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCli(With(kPresetTen, c.arguments));
        EXPECT_EQ(result.status, c.status) << c.err;
        EXPECT_EQ(result.out, c.sent ? kPresetTenSent : "") << c.err;
        EXPECT_EQ(result.err, "velandrix send: " + c.err + "\n");
    }
}

// Each case breaks one rule about what to send: two sources at once, a hold with no function
// behind it, or a value that cannot be read, such as the single digit in 81 0.
TEST(SendErrors, WhatToSendIsOneThing) {
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"send", "Sony_Visca", "PANLEFT", "--hex", "81 01 FF"},
         "--hex sends the bytes given: give no FUNCTION"},
        {{"send", "Sony_Visca", "--request", "--hex", "81 01 FF"},
         "give one of --request, --hex and --velocity"},
        {{"send", "Sony_Visca", "--hex", "81 01 FF", "--hold", "100"},
         "--hold sends the stop of a FUNCTION after it: give a FUNCTION or --velocity"},
        {{"send", "Pelco_Pelco-D", "PANLEFT", "--velocity", "1,0"},
         "--velocity sends the frames of the velocity: give no FUNCTION"},
        {{"send", "Pelco_Pelco-D", "--velocity", "0.5"},
         "--velocity: give PAN,TILT or PAN,TILT,ZOOM, such as 0.5,0 (see velandrix send --help)"},
        {{"send", "Pelco_Pelco-D", "--velocity", "1.5,0"},
         "--velocity: \"1.5\" is not a number from -1 to 1, such as 0.5 (see velandrix send "
         "--help)"},
        {{"send", "Sony_Visca", "--hex", "81 0"},
         "--hex: \"0\" is not hexadecimal bytes; write bytes as FF 05, FF05 or 0xFF,0x05"},
    };
    for (const auto& c : cases) {
        // A complete line is added to every case, so that the complaint can only be about what to
        // send and not about a missing destination.
        const CliResult result = RunCli(With(c.arguments, {"--udp", "127.0.0.1:1"}));
        EXPECT_EQ(result.status, 2) << c.err;
        EXPECT_EQ(result.err, "velandrix send: " + c.err + "\n");
    }
}

}  // namespace
}  // namespace velandrix::cli_test
