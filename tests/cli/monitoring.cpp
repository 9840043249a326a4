// velandrix monitor on a pseudo-terminal that the test writes, and on TCP and UDP listeners
// that the test sends to: each frame named as it arrives, whatever the reads cut it into, bytes
// that make no frame, JSON lines, VISCA over IP, the end on a signal, and the errors.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "support/peers.h"

namespace velandrix::cli_test {
namespace {

using std::chrono::milliseconds;
using test::Bytes;
using test::ConnectTo;
using test::Datagram;
using test::Descriptor;
using test::kPatience;
using test::PortOf;
using test::SendAll;
using test::SlaveEnd;
using test::TestPty;
using test::TestUdpSocket;

// The last byte is the sum of the five between it and the leading 0xFF, modulo 256: 05 + 00 + 04 +
// 0C + 00 = 15. Whoever changes an address or a data byte here has to change that sum too, or
// monitor has no valid frame to name.
const Bytes kPanLeft5 = {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15};
const Bytes kZoomIn = {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21};
const Bytes kPanTiltStop = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};

// The lines without their time, which must be there: "10:02:47.123 " (or the JSON member).
std::vector<std::string> WithoutTimes(const std::string& out, const std::regex& time) {
    // Cuts the output at its newlines and takes the first match of the time out of each line. A
    // line without a time fails the test but is still kept, so that the number of lines stays
    // comparable.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // For a last line without a newline end is npos; the huge count is then cut down to what
        // is left. The line needs a name of its own because the match keeps iterators into it.
        const std::string line = out.substr(start, end - start);
        std::smatch found;
        if (!std::regex_search(line, found, time)) {
            ADD_FAILURE() << "no time in: " << line;
        }
        // Joining what stands before and after the match serves both formats: in text the prefix
        // is empty, in JSON the time may be any member but the last.
        lines.push_back(found.prefix().str() + found.suffix().str());
        // npos + 1 would wrap to 0 and start the loop over from the first line.
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// Checks the shape and not the value; seconds may begin with 6, which lets a leap second through.
// The trailing space belongs to the match, so the name of the function starts the remaining line.
const std::regex kTextTime("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3} ");
// Not anchored, since the member sits inside the object. The comma is matched as well, so that
// what is left is still well-formed JSON.
const std::regex kJsonTime(
    "\"time\":\"20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}Z\",");

// Starts monitor and waits until it watches its line; the name of the line.
std::string StartWatching(CliProcess& monitor) {
    // Nothing may be sent before this notice: a listener that is not open yet would refuse the
    // connection or lose the datagram. With port 0 the notice also tells the test which port was
    // picked.
    const std::string err = monitor.WaitForErr(" (Ctrl-C ends)\n", kPatience);
    const std::string prefix = "velandrix monitor: watching ";
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    const std::size_t end = err.find(" (Ctrl-C ends)");
    return end == std::string::npos || err.size() < prefix.size()
               ? ""
               : err.substr(prefix.size(), end - prefix.size());
}

// "127.0.0.1:PORT" of a connection's own end: the peer a listener sees.
std::string OwnEnd(int fd) {
    sockaddr_in own{};
    socklen_t length = sizeof own;
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length), 0);
    return "127.0.0.1:" + std::to_string(ntohs(own.sin_port));
}

// Makes one buffer of the pieces, so that they leave in one write or one datagram.
Bytes Join(std::initializer_list<Bytes> pieces) {
    Bytes joined;
    for (const Bytes& piece : pieces) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

TEST(MonitorOnSerialLine, NamesFramesWhateverTheReadsCutThemInto) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess monitor({"monitor", "Pelco_Pelco-D", "--port", terminal.SlavePath()}, "");
    EXPECT_EQ(StartWatching(monitor), terminal.SlavePath());
    // A frame in three pieces, then noise and two frames in one write, then noise at the end.
    SendAll(terminal.Master(), {0xFF, 0x05});
    std::this_thread::sleep_for(milliseconds(5));
    SendAll(terminal.Master(), {0x00, 0x04, 0x0C});
    std::this_thread::sleep_for(milliseconds(5));
    SendAll(terminal.Master(), {0x00, 0x15});
    SendAll(terminal.Master(), Join({{0xAB, 0xCD}, kZoomIn, kPanTiltStop, {0xEE}}));
    const std::string out = monitor.WaitForOutLines(5, kPatience);
    monitor.Signal(SIGTERM);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(WithoutTimes(result.out, kTextTime),
              (std::vector<std::string>{"PANLEFT 1 5 FF 05 00 04 0C 00 15", "unknown - - AB CD",
                                        "ZOOMIN 1 1 FF 01 00 20 00 00 21",
                                        "PANTILTSTOP 0 1 FF 01 00 00 00 00 01", "unknown - - EE"}));
}

// What monitor prints for `bytes` written to a serial line of `definition`, once it has printed
// `lines` lines and been stopped, without the times.
std::vector<std::string> MonitoredOnSerialLine(const std::string& definition, const Bytes& bytes,
                                               std::size_t lines) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess monitor({"monitor", definition, "--port", terminal.SlavePath()}, "");
    StartWatching(monitor);
    SendAll(terminal.Master(), bytes);
    monitor.WaitForOutLines(lines, kPatience);
    monitor.Signal(SIGTERM);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    return WithoutTimes(result.out, kTextTime);
}

// Frames of Samsung's variable-speed lines, which no line of fixed speed gives, are named with
// the nearest fixed speed and the speeds they carry, as the speeds between Pelco-D's steps are.
TEST(MonitorOnSerialLine, NamesTheFramesOfVariableSpeedLines) {
    EXPECT_EQ(MonitoredOnSerialLine("SAMSUNG_SAMSUNG",
                                    {0xA0, 0x00, 0x02, 0x01, 0x00, 0x06, 0x17, 0x1C, 0xC3, 0xA0,
                                     0x00, 0x02, 0x01, 0x00, 0x01, 0x17, 0x00, 0xE4},
                                    2),
              (std::vector<std::string>{
                  "MOVEUPRIGHT 3 2 A0 00 02 01 00 06 17 1C C3 -- MOVEUPRIGHT pan speed 0x17 tilt "
                  "speed 0x1C (not a line of the text)",
                  "PANLEFT 3 2 A0 00 02 01 00 01 17 00 E4 -- PANLEFT speed 0x17 (not a line of "
                  "the text)"}));
}

// The bytes of a hex text that the tool printed, "01 00 C2 ...\n".
Bytes BytesOf(const std::string& hex) {
    Bytes bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 3) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// The absolute commands and position requests that the tool builds are named as the relative
// commands are, with the address they carry.
TEST(MonitorOnSerialLine, NamesTheAbsoluteCommandsAndRequestsTheToolBuilds) {
    const CliResult absolute = RunCli({"absolute", "DynaColor_DynaColor", "SETABSOLUTEPTZ", "--pan",
                                       "180", "--tilt", "45", "--zoom", "50"});
    const CliResult request = RunCli({"request", "DynaColor_DynaColor", "--device-address", "5"});
    ASSERT_EQ(absolute.status, 0) << absolute.err;
    ASSERT_EQ(request.status, 0) << request.err;
    EXPECT_EQ(MonitoredOnSerialLine("DynaColor_DynaColor",
                                    Join({BytesOf(absolute.out), BytesOf(request.out)}), 2),
              (std::vector<std::string>{
                  "SETABSOLUTEPTZ 0 1 " + absolute.out.substr(0, absolute.out.find('\n')),
                  "REQUESTABSOLUTEPTZ 0 5 " + request.out.substr(0, request.out.find('\n'))}));
}

TEST(MonitorOnSerialLine, ALineThatGoesAwayEndsIt) {
    TestPty terminal(SlaveEnd::kHeldRaw);
    CliProcess monitor({"monitor", "Pelco_Pelco-D", "--port", terminal.SlavePath()}, "");
    StartWatching(monitor);
    SendAll(terminal.Master(), kZoomIn);
    monitor.WaitForOutLines(1, kPatience);
    terminal.CloseMaster();
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(WithoutTimes(result.out, kTextTime),
              (std::vector<std::string>{"ZOOMIN 1 1 FF 01 00 20 00 00 21"}));
    EXPECT_EQ(result.err, "velandrix monitor: watching " + terminal.SlavePath() +
                              " (Ctrl-C ends)\nvelandrix monitor: " + terminal.SlavePath() +
                              " closed the connection\n");
}

TEST(MonitorOnTcpListener, WritesOneJsonObjectALine) {
    CliProcess monitor({"monitor", "Pelco_Pelco-D", "--tcp-listen", "127.0.0.1:0", "--json"}, "");
    const std::string listening = StartWatching(monitor);
    std::string peer;
    {
        const Descriptor connection = ConnectTo(PortOf(listening));
        peer = OwnEnd(connection.Fd());
        SendAll(connection.Fd(), Join({kPanLeft5, {0x01, 0x02}, kZoomIn}));
        monitor.WaitForOutLines(3, kPatience);
    }
    monitor.Signal(SIGINT);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        WithoutTimes(result.out, kJsonTime),
        (std::vector<std::string>{
            R"({"peer":")" + peer +
                R"(","bytes":"FF 05 00 04 0C 00 15","function":"PANLEFT","parameter":1,"address":5})",
            R"({"peer":")" + peer +
                R"(","bytes":"01 02","function":null,"parameter":null,"address":null})",
            R"({"peer":")" + peer +
                R"(","bytes":"FF 01 00 20 00 00 21","function":"ZOOMIN","parameter":1,"address":1})"}));
}

TEST(MonitorOnUdpListener, NamesTheFramesOfEachDatagram) {
    CliProcess monitor({"monitor", "Pelco_Pelco-D", "--udp-listen", "127.0.0.1:0"}, "");
    const std::string listening = StartWatching(monitor);
    TestUdpSocket sender;
    sender.SendTo(PortOf(listening), Join({kPanLeft5, kPanTiltStop}));
    monitor.WaitForOutLines(2, kPatience);
    monitor.Signal(SIGTERM);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        WithoutTimes(result.out, kTextTime),
        (std::vector<std::string>{sender.HostAndPort() + " PANLEFT 1 5 FF 05 00 04 0C 00 15",
                                  sender.HostAndPort() + " PANTILTSTOP 0 1 FF 01 00 00 00 00 01"}));
}

// Each datagram stands alone: the start of a frame at its end is not joined with the next
// datagram; a frame that no line builds gets the note of its protocol's fields.
TEST(MonitorOnUdpListener, PrintsEachDatagramOnItsOwnAndReadsFramesBeyondTheLines) {
    CliProcess monitor({"monitor", "Pelco_Pelco-D", "--udp-listen", "127.0.0.1:0"}, "");
    const std::string listening = StartWatching(monitor);
    TestUdpSocket sender;
    sender.SendTo(PortOf(listening), Join({kPanLeft5, {0xFF, 0x01, 0x00}}));
    sender.SendTo(PortOf(listening), {0x04, 0x2A, 0x00, 0x2F});
    sender.SendTo(PortOf(listening), {0xFF, 0x01, 0x00, 0x04, 0x2A, 0x00, 0x2F});
    monitor.WaitForOutLines(4, kPatience);
    monitor.Signal(SIGTERM);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(WithoutTimes(result.out, kTextTime),
              (std::vector<std::string>{
                  sender.HostAndPort() + " PANLEFT 1 5 FF 05 00 04 0C 00 15",
                  sender.HostAndPort() + " unknown - - FF 01 00",
                  sender.HostAndPort() + " unknown - - 04 2A 00 2F",
                  sender.HostAndPort() + " PANLEFT 3 1 FF 01 00 04 2A 00 2F -- PANLEFT speed 0x2A "
                                         "(not a line of the text)"}));
}

// A controller of VISCA over IP resets the sequence and sends its commands; monitor answers the
// reset and names the VISCA packets. The address is "any": the text sends its bytes as they
// stand.
TEST(MonitorOnUdpListener, WatchesViscaOverIp) {
    CliProcess monitor({"monitor", "Sony_Visca", "--udp-listen", "127.0.0.1:0", "--visca-ip"}, "");
    const std::string listening = StartWatching(monitor);
    TestUdpSocket controller;
    controller.SendTo(PortOf(listening), {0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01});
    const std::optional<Datagram> reset = controller.Receive();
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->bytes, (Bytes{0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
    controller.SendTo(PortOf(listening), {0x01, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x81,
                                          0x01, 0x06, 0x01, 0x0C, 0x00, 0x01, 0x03, 0xFF});
    monitor.WaitForOutLines(1, kPatience);
    monitor.Signal(SIGINT);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(WithoutTimes(result.out, kTextTime),
              (std::vector<std::string>{controller.HostAndPort() +
                                        " PANLEFT 3 1 81 01 06 01 0C 00 01 03 FF"}));
}

// Between a controller on a pseudo-terminal and a simulated camera: each side's bytes reach the
// other, and each frame is printed with the side that sent it.
TEST(MonitorBetween, PassesBytesBothWaysAndSaysWhichSideSentThem) {
    CliProcess camera({"simulate", "Sony_Visca", "--pty", "--for", "30"}, "");
    const std::string cameraOut = camera.WaitForOutLines(1, kPatience);
    const std::string cameraPath = cameraOut.substr(0, cameraOut.find('\n'));
    ASSERT_EQ(cameraPath.rfind("/dev/", 0), 0u) << cameraOut;
    TestPty controller(SlaveEnd::kHeldRaw);
    CliProcess monitor(
        {"monitor", "Sony_Visca", "--between", controller.SlavePath(), cameraPath, "--json"}, "");
    const std::string err = monitor.WaitForErr(" (Ctrl-C ends)\n", kPatience);
    EXPECT_EQ(err, "velandrix monitor: between " + controller.SlavePath() + " and " + cameraPath +
                       " (Ctrl-C ends)\n");
    const Bytes panLeft = {0x81, 0x01, 0x06, 0x01, 0x0C, 0x00, 0x01, 0x03, 0xFF};
    SendAll(controller.Master(), panLeft);
    EXPECT_EQ(test::ReadBytes(controller.Master(), 6), (Bytes{0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF}));
    monitor.WaitForOutLines(2, kPatience);
    monitor.Signal(SIGTERM);
    const CliResult result = monitor.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = WithoutTimes(result.out, kJsonTime);
    ASSERT_GE(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0],
              R"({"from":"controller","bytes":"81 01 06 01 0C 00 01 03 FF","function":"PANLEFT",)"
              R"("parameter":3,"address":1})");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(R"({"from":"camera","bytes":"90 )", 0), 0u) << lines[i];
    }
    camera.Signal(SIGTERM);
    const CliResult simulated = camera.Finish();
    EXPECT_NE(simulated.out.find(R"("function":"PANLEFT","parameter":3)"), std::string::npos)
        << simulated.out;
}

TEST(MonitorErrors, SayWhatFailedOnOneLine) {
    // Status 2 stands for refused arguments, 1 for a line that cannot be used. /dev/null alone
    // gives 1, but together with --udp-listen it gives 2, so the arguments are judged before the
    // device.
    const struct {
        std::vector<std::string> arguments;  // after monitor Pelco_Pelco-D
        int status;
        std::string err;  // after "velandrix monitor: "
    } cases[] = {
        {{},
         2,
         "give the line to watch: --port DEVICE, --tcp-listen HOST:PORT or --udp-listen "
         "HOST:PORT"},
        {{"--port", "/dev/null", "--udp-listen", "127.0.0.1:0"},
         2,
         "give one line: --port, --tcp-listen or --udp-listen, not both"},
        {{"--tcp-listen", "127.0.0.1:0", "--visca-ip"},
         2,
         "VISCA over IP runs over UDP: --visca-ip takes --udp-listen, not --tcp-listen"},
        {{"--udp-listen", "127.0.0.1:70000"}, 2, "port 70000 is out of range 0-65535"},
        {{"--port", "/dev/null"}, 1, "/dev/null is not a terminal device"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"monitor", "Pelco_Pelco-D"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, c.status) << c.err;
        EXPECT_EQ(result.out, "");
        // The whole of stderr is compared, so a second line or a notice of watching would fail the
        // case.
        EXPECT_EQ(result.err, "velandrix monitor: " + c.err + "\n");
    }
}

}  // namespace
}  // namespace velandrix::cli_test
