/*
 * Checks that line settings lead to the right kind of open line, with real sockets on the loopback
 * address and a pseudo-terminal as the other end. Settings go through OpenLine, and the tests look
 * at the type, name and traffic of the line that comes back, or at the error. Listeners open first
 * on port 0, since their clients need the port the system chose. The last test stops a waiting
 * read with a real signal.
 */
#include "transport/open_line.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "error_of.h"
#include "support/peers.h"
#include "transport/signal_stop.h"
#include "transport/sockets.h"
#include "transport/visca_ip.h"

namespace velandrix::transport {
namespace {

using test::ErrorOf;
using test::kPatience;
using test::Loopback;

LineSettings Network(LineKind kind, std::string endpoint, bool viscaIp = false) {
    LineSettings settings;
    settings.kind = kind;
    settings.endpoint = std::move(endpoint);
    settings.viscaIp = viscaIp;
    return settings;
}

// A failure is recorded here and null is returned, so callers that go on to use the line assert on
// it first. The message is built only when the check fails.
std::unique_ptr<Line> Opened(const LineSettings& settings) {
    Result<std::unique_ptr<Line>> line = OpenLine(settings);
    EXPECT_TRUE(line.Ok()) << line.GetError().message;
    return line ? std::move(line.Value()) : nullptr;
}

TEST(OpenLine, EachKindOpensTheLineItNames) {
    std::unique_ptr<Line> tcpListener = Opened(Network(LineKind::kTcpListen, "127.0.0.1:0"));
    std::unique_ptr<Line> udpListener = Opened(Network(LineKind::kUdpListen, "127.0.0.1:0"));
    ASSERT_TRUE(tcpListener && udpListener);
    auto* tcpListening = dynamic_cast<ListeningLine*>(tcpListener.get());
    auto* udpListening = dynamic_cast<ListeningLine*>(udpListener.get());
    ASSERT_TRUE(tcpListening && udpListening);
    const std::string tcpAt = Loopback(tcpListening->LocalEndpoint().port);
    const std::string udpAt = Loopback(udpListening->LocalEndpoint().port);

    std::unique_ptr<Line> tcp = Opened(Network(LineKind::kTcp, tcpAt));
    std::unique_ptr<Line> udp = Opened(Network(LineKind::kUdp, udpAt));
    ASSERT_TRUE(tcp && udp);
    // The pairs hold plain pointers; the four unique_ptrs above keep the lines alive during the
    // loop.
    for (const auto& [client, server] :
         {std::pair{tcp.get(), tcpListener.get()}, std::pair{udp.get(), udpListener.get()}}) {
        ASSERT_TRUE(client->Write({0x01, 0xFF}, kPatience).Ok());
        const Result<Bytes> read = server->Read(kPatience);
        ASSERT_TRUE(read.Ok()) << read.GetError().message;
        EXPECT_EQ(read.Value(), (Bytes{0x01, 0xFF}));
    }

    test::TestPty pty;
    // The kind is left at its default, which opens a serial line.
    LineSettings serial;
    serial.path = pty.SlavePath();
    std::unique_ptr<Line> serialLine = Opened(serial);
    ASSERT_TRUE(serialLine);
    EXPECT_EQ(serialLine->Name(), pty.SlavePath());
}

TEST(OpenLine, ViscaOverIpFramesBothSidesAndResetsOnOpening) {
    std::unique_ptr<Line> camera = Opened(Network(LineKind::kUdpListen, "127.0.0.1:0", true));
    ASSERT_TRUE(dynamic_cast<ViscaIpCamera*>(camera.get()));
    const uint16_t port = dynamic_cast<ViscaIpCamera&>(*camera).LocalEndpoint().port;
    // The camera needs its own thread: it answers the reset while it is inside Read, and the
    // controller's opening waits for that answer.
    std::thread cameraSide([&camera] {
        // Answers the controller's reset, then returns its command.
        const Result<Bytes> command = camera->Read(kPatience);
        ASSERT_TRUE(command.Ok()) << command.GetError().message;
        EXPECT_EQ(command.Value(), (Bytes{0x81, 0x01, 0x06, 0x04, 0xFF}));
    });
    std::unique_ptr<Line> controller = Opened(Network(LineKind::kUdp, Loopback(port), true));
    ASSERT_TRUE(dynamic_cast<ViscaIpController*>(controller.get()));
    EXPECT_TRUE(controller->Write({0x81, 0x01, 0x06, 0x04, 0xFF}, kPatience).Ok());
    cameraSide.join();
}

TEST(OpenLine, ViscaOverIpHasItsOwnPortAndNeedsUdp) {
    LineSettings settings = Network(LineKind::kUdp, "127.0.0.1", true);
    // Nobody answers on this port, so an opening that sent the reset would wait for a reply and
    // fail.
    settings.resetSequence = false;
    std::unique_ptr<Line> controller = Opened(settings);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->Name(), "127.0.0.1:52381");

    const Error overTcp = ErrorOf(OpenLine(Network(LineKind::kTcp, "127.0.0.1:5678", true)));
    EXPECT_EQ(overTcp.kind, ErrorKind::kSettings);
    EXPECT_EQ(overTcp.message,
              "VISCA over IP runs over UDP: it takes a UDP peer or a UDP listener");
    // The same address without VISCA over IP has no port to fall back on.
    EXPECT_EQ(ErrorOf(OpenLine(Network(LineKind::kUdp, "127.0.0.1"))).message,
              "\"127.0.0.1\" has no port: give HOST:PORT");
    EXPECT_EQ(ErrorOf(OpenLine(Network(LineKind::kTcp, "127.0.0.1:99999"))).message,
              "port 99999 is out of range 1-65535");
}

TEST(OpenLine, AViscaOverIpCameraThatDoesNotAnswerTheResetFailsTheOpening) {
    // This socket is bound but never replies, so the opening runs into its time limit and is not
    // refused.
    test::TestUdpSocket silent;
    LineSettings settings = Network(LineKind::kUdp, Loopback(silent.Port()), true);
    settings.openTimeout = Duration(200);
    const test::Stopwatch stopwatch;
    const Error error = ErrorOf(OpenLine(settings));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_LT(stopwatch.Elapsed(), Duration(1000));
}

TEST(SignalStop, ASignalInterruptsAWaitingRead) {
    std::unique_ptr<Line> listener = Opened(Network(LineKind::kUdpListen, "127.0.0.1:0"));
    ASSERT_TRUE(listener);
    // This must exist before the thread raises SIGINT, whose default action would end the test
    // process.
    const SignalStop stop;
    std::thread interrupter([] {
        std::this_thread::sleep_for(Duration(150));
        std::raise(SIGINT);
    });
    const test::Stopwatch stopwatch;
    const Error error = ErrorOf(listener->Read(Duration(5000), &stop.Flag()));
    interrupter.join();
    EXPECT_EQ(error.kind, ErrorKind::kInterrupted);
    EXPECT_EQ(stop.Signal(), SIGINT);
    // The signal comes after 150 ms and the read may take three check intervals to notice it, far
    // less than its own 5000 ms.
    EXPECT_LT(stopwatch.Elapsed(), Duration(150) + 3 * kStopCheckInterval);
}

}  // namespace
}  // namespace velandrix::transport
