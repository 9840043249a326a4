// The virtual camera served on real lines: a pseudo-terminal (the test camera for GoogleTest)
// and VISCA over IP on a loopback UDP socket, with a raw socket of the test as the controller.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "common/json.h"
#include "simulator/camera_server.h"
#include "simulator/test_camera.h"
#include "simulator_fixture.h"
#include "transport/serial_line.h"
#include "transport/sockets.h"
#include "transport/visca_ip.h"

namespace velandrix::simulator {
namespace {

using namespace std::chrono_literals;
using testing::CommandBytes;
using testing::LoadedCamera;

// Runs the virtual camera behind real system lines, so bytes cross the kernel and are answered
// while the test goes on by itself. The TestCamera cases open the camera's path as a serial line,
// write frames built by a second camera of the same definition, and wait for the log to grow
// before they look at the state. The CameraServer case runs the server on its own thread and talks
// to it through a UDP socket. Because both sides run at once, waits have this limit of 2000 ms,
// and a missing answer fails a check instead of hanging.
constexpr transport::Duration kPatience{2000};

// Everything that comes within `wait`, once `count` bytes are there or the wait is over.
Bytes ReadAtLeast(transport::Line& line, std::size_t count, transport::Duration wait = kPatience) {
    // A read that brings nothing is simply tried again until the deadline, so the caller may get
    // fewer than `count` bytes, and also more, as the last read is kept whole.
    Bytes bytes;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
        // The short read limit brings the loop back to its deadline check about every 100 ms on a
        // silent line.
        transport::Result<transport::Bytes> read = line.Read(100ms);
        if (read) {
            bytes.insert(bytes.end(), read.Value().begin(), read.Value().end());
        }
    }
    return bytes;
}

// A test camera that moves at 1000 degrees (or percent) a second at any speed.
std::unique_ptr<TestCamera> Started(std::string_view name) {
    CameraOptions options;
    EXPECT_TRUE(ParseRates("1000", options.rates));
    transport::Result<std::unique_ptr<TestCamera>> started = TestCamera::Start(name, options);
    EXPECT_TRUE(started) << (started ? "" : started.GetError().message);
    return started ? std::move(started).Value() : nullptr;
}

std::unique_ptr<transport::Line> Opened(const std::string& path) {
    transport::Result<std::unique_ptr<transport::Line>> line =
        transport::OpenSerialLine(path, transport::SerialSettings{});
    EXPECT_TRUE(line) << (line ? "" : line.GetError().message);
    return line ? std::move(line).Value() : nullptr;
}

TEST(TestCamera, MovesAndLogsForFramesWrittenToItsPseudoTerminal) {
    const std::unique_ptr<TestCamera> camera = Started("Pelco_Pelco-D");
    ASSERT_TRUE(camera);
    const std::unique_ptr<transport::Line> line = Opened(camera->Path());
    ASSERT_TRUE(line);
    const std::unique_ptr<Camera> builder = LoadedCamera("Pelco_Pelco-D");
    Bytes bytes = CommandBytes(*builder, "PANRIGHT", 5);
    const Bytes stop = CommandBytes(*builder, "PANTILTSTOP", 0);
    ASSERT_TRUE(line->Write(bytes, kPatience));
    ASSERT_TRUE(camera->WaitForLog(1, kPatience));
    EXPECT_TRUE(camera->State().moving[0]);
    const auto moved = std::chrono::steady_clock::now() + kPatience;
    while (camera->State().position.pan <= 0 && std::chrono::steady_clock::now() < moved) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(line->Write(stop, kPatience));
    ASSERT_TRUE(camera->WaitForLog(2, kPatience));
    const CameraState stopped = camera->State();
    EXPECT_FALSE(stopped.moving[0]);
    EXPECT_GT(stopped.position.pan, 0);
    const std::vector<std::string> log = camera->Log();
    EXPECT_NE(log[0].find("\"function\":\"PANRIGHT\",\"parameter\":5,\"address\":1"),
              std::string::npos)
        << log[0];
    EXPECT_FALSE(camera->Failure());
}

// Where the camera stands at a log line, and when, on the camera's own clock.
struct Logged {
    double time = 0;
    double pan = 0;
    double tilt = 0;
};

Logged LoggedAt(const std::string& line) {
    const common::Json event = common::Json::parse(line);
    return {event["time"].get<double>(), event["state"]["pan"].get<double>(),
            event["state"]["tilt"].get<double>()};
}

// Pelco-D on a pseudo-terminal at the default rates (pan 0..35999 over a full turn, tilt
// 0..9000, both in hundredths of a degree): `move` is held until pan or tilt has gone
// `distance` units, then stopped; the rates of pan and tilt in units a second, from the
// camera's own log of the two frames, so that a loaded machine changes the time, not the rate.
struct MovedRates {
    double pan = 0;
    double tilt = 0;
};

constexpr int32_t kTurn = 35999;  // PMAX - PMIN: 35999 comes in at 0

MovedRates RatesOfAMove(TestCamera& camera, transport::Line& line, const Bytes& move,
                        int32_t distance) {
    const Bytes stop = {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
    const std::size_t logged = camera.Log().size();
    const CameraState before = camera.State();
    EXPECT_TRUE(line.Write(move, kPatience));
    EXPECT_TRUE(camera.WaitForLog(logged + 1, kPatience));
    const auto gone = [&] {
        const CameraState now = camera.State();
        const int32_t panned = (before.position.pan - now.position.pan + kTurn) % kTurn;
        return std::max(panned, std::abs(now.position.tilt - before.position.tilt)) >= distance;
    };
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!gone() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(line.Write(stop, kPatience));
    EXPECT_TRUE(camera.WaitForLog(logged + 2, kPatience));
    const std::vector<std::string> log = camera.Log();
    if (log.size() < logged + 2) {
        return {};
    }
    const Logged start = LoggedAt(log[logged]);
    const Logged stopped = LoggedAt(log[logged + 1]);
    const double seconds = stopped.time - start.time;
    // Pan left from 0 comes in at the top of the turn.
    const double panned = std::fmod(start.pan - stopped.pan + kTurn, kTurn);
    return {panned / seconds, std::fabs(stopped.tilt - start.tilt) / seconds};
}

// A Pelco-D camera pans at the share of the fastest rate that its speed byte is of the highest,
// 3F: pan left at 10 and at 30 hex in the ratio 1 : 3, each near 100 x byte / 63 degrees a
// second; a diagonal at pan 30 and tilt 10 hex moves pan three times as fast as tilt.
TEST(TestCamera, MovesEachAxisInProportionToTheSpeedBytesWrittenToIt) {
    const transport::Result<std::unique_ptr<TestCamera>> started =
        TestCamera::Start("Pelco_Pelco-D");
    ASSERT_TRUE(started) << started.GetError().message;
    TestCamera& camera = *started.Value();
    const std::unique_ptr<transport::Line> line = Opened(camera.Path());
    ASSERT_TRUE(line);
    const MovedRates slow =
        RatesOfAMove(camera, *line, {0xFF, 0x01, 0x00, 0x04, 0x10, 0x00, 0x15}, 1000);
    const MovedRates fast =
        RatesOfAMove(camera, *line, {0xFF, 0x01, 0x00, 0x04, 0x30, 0x00, 0x35}, 3000);
    ASSERT_GT(slow.pan, 0);
    EXPECT_NEAR(fast.pan / slow.pan, 3.0, 0.06);
    EXPECT_NEAR(slow.pan, 100 * 100 * 16 / 63.0, 100);  // hundredths of a degree a second
    const MovedRates diagonal =
        RatesOfAMove(camera, *line, {0xFF, 0x01, 0x00, 0x0C, 0x30, 0x10, 0x4D}, 3000);
    ASSERT_GT(diagonal.tilt, 0);
    EXPECT_NEAR(diagonal.pan / diagonal.tilt, 3.0, 0.06);
    EXPECT_FALSE(camera.Failure());
}

TEST(TestCamera, AnswersThePositionRequestOnItsPseudoTerminal) {
    const std::unique_ptr<TestCamera> camera = Started("DynaColor_DynaColor");
    ASSERT_TRUE(camera);
    const std::unique_ptr<transport::Line> line = Opened(camera->Path());
    ASSERT_TRUE(line);
    std::unique_ptr<Camera> builder = LoadedCamera("DynaColor_DynaColor");
    const Units target{801, 123, 3};
    ASSERT_TRUE(
        line->Write(builder->AbsoluteByUnits("SETABSOLUTEPTZ", target, {})->ToVector(), kPatience));
    ASSERT_TRUE(camera->WaitForLog(1, kPatience));
    // Pan has the longest way: 1 to 801 of 1600 units is about 180 degrees, or 0.18 s, against 45
    // degrees of tilt. Polling pan alone is therefore enough, and the deadline ends the loop if it
    // never stands.
    const auto arrive = std::chrono::steady_clock::now() + kPatience;
    while (camera->State().moving[0] && std::chrono::steady_clock::now() < arrive) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(line->Write(builder->PositionRequest(0)->ToVector(), kPatience));
    // The answer may arrive in pieces, so 18 bytes are collected before decoding; decoding after
    // the first read could see only part of it.
    const Bytes replies = ReadAtLeast(*line, 18);
    const ReplyUnits units = builder->Reply(replies.data(), replies.size());
    EXPECT_EQ(units.pan, target.pan);
    EXPECT_EQ(units.tilt, target.tilt);
    EXPECT_EQ(units.zoom, target.zoom);
}

TEST(TestCamera, SaysWhyADefinitionDoesNotLoad) {
    const transport::Result<std::unique_ptr<TestCamera>> started =
        TestCamera::Start("NoSuch_Camera");
    ASSERT_FALSE(started);
    EXPECT_NE(started.GetError().message.find("NoSuch_Camera"), std::string::npos);
}

// A controller's UDP socket on 127.0.0.1, talking to `port`.
class UdpController {
  public:
    // Connecting a UDP socket fixes its peer, so send and recv need no address and datagrams from
    // other senders are not delivered. The checks here are EXPECT because a constructor cannot use
    // ASSERT, which returns from the function.
    explicit UdpController(uint16_t port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    }
    ~UdpController() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close the same number a second time.
    UdpController(const UdpController&) = delete;
    UdpController& operator=(const UdpController&) = delete;

    void Send(const Bytes& datagram) {
        // A failed ASSERT leaves only this method; the test that called it carries on.
        ASSERT_EQ(send(fd_, datagram.data(), datagram.size(), 0),
                  static_cast<ssize_t>(datagram.size()));
    }
    // The next datagram; empty when none comes in time.
    Bytes Receive() {
        pollfd waiting{fd_, POLLIN, 0};
        // Zero means the wait ran out and a negative value an error; both come back as an empty
        // datagram, which matches no expected reply.
        if (poll(&waiting, 1, static_cast<int>(kPatience.count())) <= 0) {
            return {};
        }
        Bytes datagram(2048);
        const ssize_t got = recv(fd_, datagram.data(), datagram.size(), 0);
        // recv gives -1 on failure, which must not be turned into a huge unsigned size; it becomes
        // an empty result.
        datagram.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return datagram;
    }

  private:
    int fd_;
};

// The 8-byte header (payload type, length, sequence number, big-endian) and the payload.
Bytes ViscaIpDatagram(uint16_t type, uint32_t sequence, const Bytes& payload) {
    Bytes datagram(8 + payload.size());
    // Both fields are written as 16 bits, high byte first: type 0x0111 becomes 01 11 and a payload
    // of 3 bytes becomes 00 03.
    const uint32_t fields[] = {type, static_cast<uint32_t>(payload.size())};
    for (std::size_t i = 0; i < 2; ++i) {
        datagram[2 * i] = static_cast<uint8_t>(fields[i] >> 8);
        datagram[2 * i + 1] = static_cast<uint8_t>(fields[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The shift runs 24, 16, 8, 0, so sequence 7 is written as 00 00 00 07.
        datagram[4 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    }
    std::copy(payload.begin(), payload.end(), datagram.begin() + 8);
    return datagram;
}

TEST(CameraServer, AnswersViscaOverIpWithReplyPayloadsCarryingTheRequestsSequenceNumber) {
    // Port 0 lets the system pick a free one, so runs side by side do not collide.
    transport::Result<std::unique_ptr<transport::ListeningLine>> udp =
        transport::ListenUdp({"127.0.0.1", 0});
    ASSERT_TRUE(udp) << udp.GetError().message;
    // The port has to be read before the next line moves the listening line away.
    const uint16_t port = udp.Value()->LocalEndpoint().port;
    transport::ViscaIpCamera line(std::move(udp).Value());
    VirtualCamera camera(LoadedCamera("Sony_Visca"), {}, [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    });
    CameraServer server(line, camera, [](const std::string&) {});
    transport::StopFlag stop;
    // From here until the join the test body uses EXPECT only: an early return would destroy a
    // thread that is still joinable, and that ends the whole program.
    std::thread serving([&] { EXPECT_TRUE(server.Run(stop)); });

    UdpController controller(port);
    const std::unique_ptr<Camera> builder = LoadedCamera("Sony_Visca");
    controller.Send(ViscaIpDatagram(0x0100, 7, CommandBytes(*builder, "PANLEFT", 2)));
    // The acknowledgement and the completion come as two datagrams, both with the sequence number
    // of the one request.
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(0x0111, 7, {0x90, 0x41, 0xFF}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(0x0111, 7, {0x90, 0x51, 0xFF}));
    controller.Send(ViscaIpDatagram(0x0100, 8, {0x81, 0x01, 0x7E, 0x7F, 0xFF}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(0x0111, 8, {0x90, 0x60, 0x02, 0xFF}));
    // The flag goes up before the join, which waits until Run has returned.
    stop.Raise();
    serving.join();
    // Read after the join, when the serving thread is gone. Pan still moves, as no stop was sent
    // and the unreadable packet did not halt it.
    EXPECT_TRUE(camera.State().moving[0]);
}

// A camera served on VISCA over IP, on a loopback UDP socket, until the end of the test.
class ServedViscaIp {
  public:
    explicit ServedViscaIp(CameraOptions options = {})
        : camera_(LoadedCamera("Sony_Visca"), std::move(options), [] {
              return std::chrono::duration<double>(
                         std::chrono::steady_clock::now().time_since_epoch())
                  .count();
          }) {
        transport::Result<std::unique_ptr<transport::ListeningLine>> udp =
            transport::ListenUdp({"127.0.0.1", 0});
        EXPECT_TRUE(udp) << udp.GetError().message;
        port_ = udp.Value()->LocalEndpoint().port;
        line_ = std::make_unique<transport::ViscaIpCamera>(std::move(udp).Value());
        server_ = std::make_unique<CameraServer>(*line_, camera_, [](const std::string&) {});
        serving_ = std::thread([this] { EXPECT_TRUE(server_->Run(stop_)); });
    }
    ~ServedViscaIp() {
        stop_.Raise();
        serving_.join();
    }
    uint16_t Port() const { return port_; }
    CameraState State() { return server_->State(); }

  private:
    VirtualCamera camera_;
    uint16_t port_ = 0;
    std::unique_ptr<transport::ViscaIpCamera> line_;
    std::unique_ptr<CameraServer> server_;
    transport::StopFlag stop_;
    std::thread serving_;
};

constexpr uint16_t kCommand = 0x0100;
constexpr uint16_t kReply = 0x0111;
constexpr uint16_t kControlCommand = 0x0200;
constexpr uint16_t kControlReply = 0x0201;

// Faults of the datagram are answered with control replies carrying its sequence number, and
// the request at fault is not acted on; RESET starts the count again.
TEST(CameraServer, AnswersViscaOverIpFaultsWithControlErrors) {
    ServedViscaIp served;
    UdpController controller(served.Port());
    const Bytes left = {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0A, 0x01, 0x03, 0xFF};
    const Bytes stop = {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0A, 0x03, 0x03, 0xFF};
    const Bytes sequenceError = {0x0F, 0x01};
    const Bytes messageError = {0x0F, 0x02};
    controller.Send(ViscaIpDatagram(kCommand, 7, left));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 7, {0x90, 0x41, 0xFF}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 7, {0x90, 0x51, 0xFF}));

    struct Fault {
        const char* what;
        Bytes datagram;
        Bytes answer;
    };
    Bytes longer = ViscaIpDatagram(kCommand, 9, stop);
    longer[3] = 0x0A;  // 10 payload bytes said, 9 follow
    const Fault faults[] = {
        {"the same sequence number again", ViscaIpDatagram(kCommand, 7, stop),
         ViscaIpDatagram(kControlReply, 7, sequenceError)},
        {"a sequence number going back", ViscaIpDatagram(kCommand, 5, stop),
         ViscaIpDatagram(kControlReply, 5, sequenceError)},
        {"an unknown payload type", ViscaIpDatagram(0x0300, 8, stop),
         ViscaIpDatagram(kControlReply, 8, messageError)},
        {"a reply sent to the camera", ViscaIpDatagram(kReply, 8, {0x90, 0x41, 0xFF}),
         ViscaIpDatagram(kControlReply, 8, messageError)},
        {"a payload length that is not the rest", longer,
         ViscaIpDatagram(kControlReply, 9, messageError)},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        controller.Send(fault.datagram);
        EXPECT_EQ(controller.Receive(), fault.answer);
    }
    EXPECT_TRUE(served.State().moving[0]);

    // After RESET the count starts again at 0; the stop is taken.
    controller.Send(ViscaIpDatagram(kControlCommand, 10, {0x01}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kControlReply, 10, {0x01}));
    controller.Send(ViscaIpDatagram(kCommand, 0, stop));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 0, {0x90, 0x41, 0xFF}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 0, {0x90, 0x51, 0xFF}));
    EXPECT_FALSE(served.State().moving[0]);
}

// The completion of an absolute move comes on the line once the camera has arrived.
TEST(CameraServer, SendsTheCompletionOfAnAbsoluteMoveWhenTheMoveHasEnded) {
    CameraOptions options;
    ASSERT_TRUE(ParseRates("200", options.rates));
    ServedViscaIp served(options);
    UdpController controller(served.Port());
    const std::unique_ptr<Camera> builder = LoadedCamera("Sony_Visca");
    // 90 degrees of pan at 200 degrees a second: about 0.45 s.
    const std::optional<Frame> absolute = builder->Absolute("SETABSOLUTEPT", {90, 0, 0}, {});
    ASSERT_TRUE(absolute);
    const auto sent = std::chrono::steady_clock::now();
    controller.Send(ViscaIpDatagram(kCommand, 1, absolute->ToVector()));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 1, {0x90, 0x41, 0xFF}));
    EXPECT_TRUE(served.State().moving[0]);
    // An inquiry while the camera moves is answered at once, with its own sequence number; the
    // completion keeps the move's.
    controller.Send(ViscaIpDatagram(0x0110, 2, {0x81, 0x09, 0x04, 0x00, 0xFF}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 2, {0x90, 0x50, 0x02, 0xFF}));
    EXPECT_EQ(controller.Receive(), ViscaIpDatagram(kReply, 1, {0x90, 0x51, 0xFF}));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
    EXPECT_FALSE(served.State().moving[0]);
}

}  // namespace
}  // namespace velandrix::simulator
