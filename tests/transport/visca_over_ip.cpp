/*
 * Tests both ends of VISCA over IP on loopback UDP, after checking the datagram header by itself.
 * In the controller tests a plain socket plays the camera and learns the controller's port from
 * the first datagram it receives; in the camera tests plain sockets play the controllers. The
 * thread through them all is the sequence number: the controller counts it up per message, the
 * camera echoes it, and replies are accepted or dropped by it. The last test joins the real
 * controller to the real camera. Calls that block until the other side answers need that side on a
 * second thread.
 */
#include "transport/visca_ip.h"

#include <gtest/gtest.h>

#include <thread>

#include "error_of.h"
#include "support/peers.h"
#include "transport/visca_exchange.h"

namespace velandrix::transport {
namespace {

using test::ErrorOf;
using test::kPatience;
using test::Loopback;
using test::TestUdpSocket;

const Bytes kHome = {0x81, 0x01, 0x06, 0x04, 0xFF};
const Bytes kInquiry = {0x81, 0x09, 0x06, 0x12, 0xFF};
const Bytes kAck = {0x90, 0x41, 0xFF};
const Bytes kCompletion = {0x90, 0x51, 0xFF};

TEST(ViscaIpHeader, FieldsAreBigEndianInTheirPlaces) {
    const Bytes datagram = EncodeViscaIp({PayloadType::kInquiry, 0x01020304, kInquiry});
    // The layout is two bytes of payload type (01 10), two of payload length (00 05 for five
    // bytes), four of sequence number, then the payload. The number 01020304 has four different
    // bytes, so a swapped order would show.
    EXPECT_EQ(datagram, (Bytes{0x01, 0x10, 0x00, 0x05, 0x01, 0x02, 0x03, 0x04, 0x81, 0x09, 0x06,
                               0x12, 0xFF}));
    const Result<ViscaIpMessage> decoded = DecodeViscaIp(datagram);
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError().message;
    EXPECT_EQ(decoded->type, PayloadType::kInquiry);
    EXPECT_EQ(decoded->sequence, 0x01020304u);
    EXPECT_EQ(decoded->payload, kInquiry);
}

TEST(ViscaIpHeader, EveryPayloadTypeRoundTrips) {
    for (const PayloadType type :
         {PayloadType::kCommand, PayloadType::kInquiry, PayloadType::kReply,
          PayloadType::kDeviceSetting, PayloadType::kControlCommand, PayloadType::kControlReply}) {
        // The highest sequence number has all 32 bits set, so a field that was cut short or
        // sign-extended on the way would not compare equal.
        const Result<ViscaIpMessage> decoded =
            DecodeViscaIp(EncodeViscaIp({type, 0xFFFFFFFF, {1}}));
        ASSERT_TRUE(decoded.Ok()) << PayloadTypeName(type);
        EXPECT_EQ(decoded->type, type);
        EXPECT_EQ(decoded->sequence, 0xFFFFFFFFu);
    }
}

TEST(ViscaIpHeader, DatagramsThatAreNoMessageAreRefused) {
    // The cases break one rule apiece: 3 bytes cannot hold the 8-byte header, a length of 2 does
    // not agree with the 1 byte that follows, and 03 00 is not a known type although its length is
    // right.
    const std::pair<Bytes, const char*> cases[] = {
        {{0x01, 0x00, 0x00}, "not a VISCA over IP datagram: 3 bytes, shorter than the header"},
        {{0x01, 0x00, 0x00, 0x02, 0, 0, 0, 1, 0xFF},
         "not a VISCA over IP datagram: the header gives 2 payload bytes, 1 follow"},
        {{0x03, 0x00, 0x00, 0x01, 0, 0, 0, 1, 0xFF},
         "not a VISCA over IP datagram: unknown payload type 3 0"},
    };
    for (const auto& [datagram, message] : cases) {
        const Error error = ErrorOf(DecodeViscaIp(datagram));
        EXPECT_EQ(error.kind, ErrorKind::kProtocol);
        EXPECT_EQ(error.message, message);
    }
}

TEST(ViscaIpHeader, InquiriesAndCommandsGetTheirPayloadTypes) {
    // The second byte tells the two apart: 09 marks an inquiry, 01 a command.
    EXPECT_EQ(PayloadTypeFor(kInquiry), PayloadType::kInquiry);
    EXPECT_EQ(PayloadTypeFor(kHome), PayloadType::kCommand);
}

// A camera played by the test: it answers what the controller under test sends.
class ViscaIpControllerTest : public testing::Test {
  protected:
    void SetUp() override {
        // camera_ has its port before SetUp runs, since it is a member of the fixture, so the
        // controller can be connected to it here. The controller then takes over ownership of the
        // line.
        Result<std::unique_ptr<Line>> datagrams = ConnectUdp({"127.0.0.1", camera_.Port()});
        ASSERT_TRUE(datagrams.Ok()) << datagrams.GetError().message;
        controller_ = std::make_unique<ViscaIpController>(std::move(datagrams.Value()));
    }

    // The next message that the camera receives, decoded.
    ViscaIpMessage Received() {
        const std::optional<test::Datagram> datagram = camera_.Receive();
        if (!datagram) {
            ADD_FAILURE() << "the camera received nothing";
            // ASSERT macros cannot be used in a function that returns a value, so a missing
            // datagram is recorded as a failure and an empty message is returned; the test runs
            // on.
            return {};
        }
        // Answer sends to this port, so a test must call Received at least once before it calls
        // Answer.
        controllerPort_ = datagram->fromPort;
        Result<ViscaIpMessage> message = DecodeViscaIp(datagram->bytes);
        EXPECT_TRUE(message.Ok()) << message.GetError().message;
        return message ? message.Value() : ViscaIpMessage{};
    }

    void Answer(PayloadType type, uint32_t sequence, const Bytes& payload) {
        camera_.SendTo(controllerPort_, EncodeViscaIp({type, sequence, payload}));
    }

    TestUdpSocket camera_;
    // Stays 0 until Received has taken a datagram from the controller.
    uint16_t controllerPort_ = 0;
    std::unique_ptr<ViscaIpController> controller_;
};

TEST_F(ViscaIpControllerTest, CommandsCountUpAndRepliesComeBackByTheirNumber) {
    ViscaReplyReader reader(*controller_);
    // In the first pass the late reply is numbered 0 - 1, which wraps to FFFFFFFF in unsigned
    // arithmetic, so that pass too has a number that is not its own.
    for (uint32_t expected = 0; expected < 3; ++expected) {
        ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
        const ViscaIpMessage command = Received();
        EXPECT_EQ(command.type, PayloadType::kCommand);
        EXPECT_EQ(command.sequence, expected);
        EXPECT_EQ(command.payload, kHome);
        // A late reply to the command before, then this command's own replies.
        Answer(PayloadType::kReply, expected - 1, {0x90, 0x52, 0xFF});
        Answer(PayloadType::kReply, expected, kAck);
        Answer(PayloadType::kReply, expected, kCompletion);
        const ViscaExchange exchange = reader.AwaitCompletion(kHome, kPatience);
        ASSERT_TRUE(exchange.Succeeded()) << (exchange.failure ? exchange.failure->message : "");
        // Three replies were sent; the late completion for socket 2 carries the previous number
        // and must not appear among them.
        ASSERT_EQ(exchange.replies.size(), 2u);
        EXPECT_EQ(Describe(exchange.replies[0]), "ack 1");
        EXPECT_EQ(Describe(exchange.replies[1]), "completion 1");
    }
    // The three writes used 0, 1 and 2, so the next number is 3.
    EXPECT_EQ(controller_->NextSequence(), 3u);
}

TEST_F(ViscaIpControllerTest, InquiriesGoAsInquiriesAndTheirDataComesBack) {
    ASSERT_TRUE(controller_->Write(kInquiry, kPatience).Ok());
    const ViscaIpMessage inquiry = Received();
    EXPECT_EQ(inquiry.type, PayloadType::kInquiry);
    Answer(PayloadType::kReply, inquiry.sequence, {0x90, 0x50, 0x00, 0x00, 0x00, 0x01, 0xFF});
    // The reader can be made after the answer was sent, because the datagram waits in the
    // controller's socket until it is read.
    ViscaReplyReader reader(*controller_);
    const ViscaExchange exchange = reader.AwaitCompletion(kInquiry, kPatience);
    ASSERT_TRUE(exchange.Succeeded());
    // The data is what stands between the first two bytes, 90 50, and the closing FF.
    EXPECT_EQ(exchange.replies.back().data, (Bytes{0x00, 0x00, 0x00, 0x01}));
}

TEST_F(ViscaIpControllerTest, AnErrorReplyEndsTheExchangeUnsuccessfully) {
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    const uint32_t sequence = Received().sequence;
    Answer(PayloadType::kReply, sequence, kAck);
    Answer(PayloadType::kReply, sequence, {0x90, 0x61, 0x41, 0xFF});
    ViscaReplyReader reader(*controller_);
    const ViscaExchange exchange = reader.AwaitCompletion(kHome, kPatience);
    EXPECT_FALSE(exchange.Succeeded());
    // The camera did answer, so this is no failure of the exchange. A caller has to look at
    // Succeeded as well as failure to tell an error reply from a completion.
    EXPECT_FALSE(exchange.failure);
    ASSERT_EQ(exchange.replies.size(), 2u);
    EXPECT_EQ(Describe(exchange.replies[1]), "error 1: not executable");
}

TEST_F(ViscaIpControllerTest, ResetStartsTheCountAgainOnceTheCameraAcknowledges) {
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    // Both commands are taken off the camera's socket here, so that the next datagram the thread
    // below receives is the reset.
    Received();
    Received();
    EXPECT_EQ(controller_->NextSequence(), 2u);
    // The camera answers the reset after the controller has started to wait for it.
    std::thread camera([this] {
        // Received writes controllerPort_ on this thread. The test thread touches neither it nor
        // the camera socket until after the join, so no lock is needed.
        const ViscaIpMessage reset = Received();
        EXPECT_EQ(reset.type, PayloadType::kControlCommand);
        EXPECT_EQ(reset.payload, (Bytes{0x01}));
        Answer(PayloadType::kReply, reset.sequence, kAck);  // not the control reply: skipped
        Answer(PayloadType::kControlReply, reset.sequence, {0x01});
    });
    // Blocks until the control reply comes, which is why the camera answers from a thread of its
    // own.
    const Result<void> reset = controller_->ResetSequence(kPatience);
    camera.join();
    ASSERT_TRUE(reset.Ok()) << reset.GetError().message;
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    // The count stood at 2 before the reset, so 0 shows that it was started again.
    EXPECT_EQ(Received().sequence, 0u);
}

TEST_F(ViscaIpControllerTest, AResetThatIsNeverAnsweredTimesOut) {
    const test::Stopwatch stopwatch;
    // The camera's socket is open but the test sends nothing from it, so the wait runs its full
    // 200 ms.
    const Error error = ErrorOf(controller_->ResetSequence(Duration(200)));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_EQ(error.message,
              "no reply from " + Loopback(camera_.Port()) + " to the sequence reset within 200 ms");
    EXPECT_GE(stopwatch.Elapsed(), Duration(200));
    EXPECT_LT(stopwatch.Elapsed(), Duration(1000));
}

TEST_F(ViscaIpControllerTest, ACameraThatReportsTroubleFailsTheRead) {
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    const uint32_t sequence = Received().sequence;
    Answer(PayloadType::kControlCommand, sequence, {0x0F, 0x01});
    // The trouble report comes as a control command instead of a reply; Read turns it into an
    // error and does not hand its payload on as VISCA bytes.
    const Error error = ErrorOf(controller_->Read(kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kProtocol);
    EXPECT_EQ(error.message, Loopback(camera_.Port()) +
                                 " reports an abnormal sequence number (control error 0F 01)");
}

// A camera that refuses the RESET with a control error, as a control reply or a control
// command, or answers it with another control reply: the reset fails, named.
TEST_F(ViscaIpControllerTest, AResetRefusedByTheCameraIsAnError) {
    const std::string camera = Loopback(camera_.Port());
    const struct {
        PayloadType type;
        Bytes payload;
        std::string message;
    } cases[] = {
        {PayloadType::kControlReply,
         {0x0F, 0x01},
         "the sequence reset was refused: " + camera +
             " reports an abnormal sequence number (control error 0F 01)"},
        {PayloadType::kControlCommand,
         {0x0F, 0x02},
         "the sequence reset was refused: " + camera +
             " reports an abnormal message (control error 0F 02)"},
        {PayloadType::kControlReply,
         {0x02},
         "the sequence reset was refused: " + camera + " answered the control reply 02"},
    };
    // The cases share one controller, so a refused reset must leave it able to send the next one
    // and to match its answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Received is evaluated as an argument, so controllerPort_ is set before the body of
        // Answer uses it. The captured references stay valid because the thread is joined within
        // the same pass.
        std::thread answering([&] { Answer(c.type, Received().sequence, c.payload); });
        const Error error = ErrorOf(controller_->ResetSequence(kPatience));
        answering.join();
        EXPECT_EQ(error.kind, ErrorKind::kProtocol);
        EXPECT_EQ(error.message, c.message);
    }
}

// Over IP the sequence number makes a completion without an ACK the command's own.
TEST_F(ViscaIpControllerTest, ACompletionWithoutAckEndsTheCommand) {
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    Answer(PayloadType::kReply, Received().sequence, kCompletion);
    // The flag lets a completion count without an ACK before it. A ViscaReplyMatcher built from
    // the command alone takes such a completion for another command's.
    ViscaReplyReader reader(*controller_, true);
    const ViscaExchange exchange = reader.AwaitCompletion(kHome, kPatience);
    EXPECT_TRUE(exchange.Succeeded());
    EXPECT_EQ(exchange.replies.size(), 1u);
}

TEST_F(ViscaIpControllerTest, ACommandWithNoReplyFailsInTime) {
    ASSERT_TRUE(controller_->Write(kHome, kPatience).Ok());
    Answer(PayloadType::kReply, Received().sequence, kAck);
    ViscaReplyReader reader(*controller_);
    // The command and its ACK are already through, so the stopwatch covers the wait for the
    // completion and little else.
    const test::Stopwatch stopwatch;
    const ViscaExchange exchange = reader.AwaitCompletion(kHome, Duration(300));
    ASSERT_TRUE(exchange.failure);
    EXPECT_EQ(exchange.failure->kind, ErrorKind::kTimeout);
    EXPECT_EQ(exchange.failure->message,
              "no completion from " + Loopback(camera_.Port()) + " within 300 ms");
    // The ACK that did arrive is kept beside the failure, and it is the reason the message speaks
    // of a completion and not of a reply.
    EXPECT_EQ(exchange.replies.size(), 1u);
    EXPECT_LT(stopwatch.Elapsed(), Duration(1000));
}

// The camera side under test, spoken to by a controller played by the test.
class ViscaIpCameraTest : public testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The port actually chosen is read back below, for the controllers to send to.
        Result<std::unique_ptr<ListeningLine>> datagrams = ListenUdp({"127.0.0.1", 0});
        ASSERT_TRUE(datagrams.Ok()) << datagrams.GetError().message;
        camera_ = std::make_unique<ViscaIpCamera>(std::move(datagrams.Value()));
        port_ = camera_->LocalEndpoint().port;
    }

    // Does for the controller's side what Received does for the camera's: a missing or bad
    // datagram is recorded as a failure and gives an empty message, so the caller's checks still
    // run.
    static ViscaIpMessage Decoded(const std::optional<test::Datagram>& datagram) {
        if (!datagram) {
            ADD_FAILURE() << "the controller received nothing";
            return {};
        }
        Result<ViscaIpMessage> message = DecodeViscaIp(datagram->bytes);
        EXPECT_TRUE(message.Ok()) << message.GetError().message;
        return message ? message.Value() : ViscaIpMessage{};
    }

    std::unique_ptr<ViscaIpCamera> camera_;
    uint16_t port_ = 0;
};

TEST_F(ViscaIpCameraTest, RepliesCarryTheSequenceNumberOfTheirRequest) {
    TestUdpSocket controller;
    // 41 is a number that a count starting at 0 would not reach here, so finding it in the replies
    // shows that it was taken from the request.
    controller.SendTo(port_, EncodeViscaIp({PayloadType::kCommand, 41, kHome}));
    const Result<Bytes> request = camera_->Read(kPatience);
    ASSERT_TRUE(request.Ok()) << request.GetError().message;
    EXPECT_EQ(request.Value(), kHome);
    ASSERT_TRUE(camera_->Write(kAck, kPatience).Ok());
    // A second reply to the same request carries 41 again: writing a reply does not move the
    // number on.
    ASSERT_TRUE(camera_->Write(kCompletion, kPatience).Ok());
    for (const Bytes& expected : {kAck, kCompletion}) {
        const ViscaIpMessage reply = Decoded(controller.Receive());
        EXPECT_EQ(reply.type, PayloadType::kReply);
        EXPECT_EQ(reply.sequence, 41u);
        EXPECT_EQ(reply.payload, expected);
    }
}

TEST_F(ViscaIpCameraTest, AResetIsAnsweredAndReadingGoesOn) {
    TestUdpSocket controller;
    controller.SendTo(port_, EncodeViscaIp({PayloadType::kControlCommand, 7, {0x01}}));
    controller.SendTo(port_, {0x00, 0x01});  // no VISCA over IP: skipped
    controller.SendTo(port_, EncodeViscaIp({PayloadType::kCommand, 0, kHome}));
    // One Read goes through all three datagrams: it answers the reset, passes over the two stray
    // bytes and returns the command's payload.
    const Result<Bytes> request = camera_->Read(kPatience);
    ASSERT_TRUE(request.Ok()) << request.GetError().message;
    EXPECT_EQ(request.Value(), kHome);
    // The test wrote nothing through the camera, so this control reply was sent from inside Read,
    // with the reset's own number 7.
    const ViscaIpMessage reply = Decoded(controller.Receive());
    EXPECT_EQ(reply.type, PayloadType::kControlReply);
    EXPECT_EQ(reply.sequence, 7u);
    EXPECT_EQ(reply.payload, (Bytes{0x01}));
}

TEST_F(ViscaIpCameraTest, EachControllerIsAnsweredWithItsOwnCount) {
    TestUdpSocket first;
    TestUdpSocket second;
    first.SendTo(port_, EncodeViscaIp({PayloadType::kCommand, 100, kHome}));
    ASSERT_TRUE(camera_->Read(kPatience).Ok());
    // Kept now because the second controller's request is read before the first one's completion
    // goes out, and WriteTo needs the name of the earlier peer.
    const std::string firstPeer = camera_->LastPeer();
    EXPECT_EQ(firstPeer, Loopback(first.Port()));
    ASSERT_TRUE(camera_->Write(kAck, kPatience).Ok());
    second.SendTo(port_, EncodeViscaIp({PayloadType::kInquiry, 5, kInquiry}));
    ASSERT_TRUE(camera_->Read(kPatience).Ok());
    // The first controller's completion, after the second has spoken; then the second's answer.
    ASSERT_TRUE(camera_->WriteTo(firstPeer, kCompletion, kPatience).Ok());
    // Write goes to the peer whose request was read last, here the second controller with number
    // 5, even though WriteTo has addressed the first in between.
    ASSERT_TRUE(camera_->Write({0x90, 0x50, 0x01, 0xFF}, kPatience).Ok());
    EXPECT_EQ(Decoded(first.Receive()).sequence, 100u);
    const ViscaIpMessage firstCompletion = Decoded(first.Receive());
    EXPECT_EQ(firstCompletion.sequence, 100u);
    EXPECT_EQ(firstCompletion.payload, kCompletion);
    EXPECT_EQ(Decoded(second.Receive()).sequence, 5u);
}

TEST_F(ViscaIpCameraTest, ARepliesBeforeAnyRequestIsRefused) {
    // Before a request has been read there is neither a peer to send to nor a sequence number to
    // put in the header, so the write fails with its own error kind.
    const Error error = ErrorOf(camera_->Write(kAck, kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kNoPeer);
    EXPECT_EQ(error.message, "no request from anyone to " + Loopback(port_) + " yet");
}

TEST_F(ViscaIpCameraTest, OurControllerAndCameraTalk) {
    Result<std::unique_ptr<Line>> datagrams = ConnectUdp({"127.0.0.1", port_});
    ASSERT_TRUE(datagrams.Ok());
    ViscaIpController controller(std::move(datagrams.Value()));
    std::thread camera([this] {
        // The reset is answered inside the read that returns the command.
        const Result<Bytes> request = camera_->Read(kPatience);
        // A fatal assertion here returns from the lambda and not from the test, so the thread
        // still ends and can be joined.
        ASSERT_TRUE(request.Ok()) << request.GetError().message;
        EXPECT_TRUE(camera_->Write(kAck, kPatience).Ok());
        EXPECT_TRUE(camera_->Write(kCompletion, kPatience).Ok());
    });
    const Result<void> reset = controller.ResetSequence(kPatience);
    // EXPECT and not ASSERT from here to the join: leaving the test early would destroy a thread
    // that is still joinable, and that ends the process.
    EXPECT_TRUE(reset.Ok()) << (reset ? "" : reset.GetError().message);
    EXPECT_TRUE(controller.Write(kHome, kPatience).Ok());
    ViscaReplyReader reader(controller);
    const ViscaExchange exchange = reader.AwaitCompletion(kHome, kPatience);
    camera.join();
    EXPECT_TRUE(exchange.Succeeded()) << (exchange.failure ? exchange.failure->message : "");
}

}  // namespace
}  // namespace velandrix::transport
