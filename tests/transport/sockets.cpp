/*
 * Checks TCP and UDP lines, as clients and as listeners, against peers that the tests play with
 * plain sockets on the loopback address. A fixture for each TCP side makes the connection or the
 * listener, and the tests then send from one end and read at the other. Listeners remember who
 * spoke: a plain write goes to the peer of the last read, so the order of reads decides where a
 * reply goes. Failures are checked by kind, and often by message and elapsed time too. The last
 * test covers the bounded table of recent peers on its own.
 */
#include "transport/sockets.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <set>
#include <thread>

#include "error_of.h"
#include "support/peers.h"
#include "transport/recent_peers.h"

namespace velandrix::transport {
namespace {

using test::ConnectTo;
using test::Descriptor;
using test::ErrorOf;
using test::kPatience;
using test::Loopback;
using test::ReceiveWithin;
using test::SendAll;
using test::Stopwatch;

// The command has five bytes and the reply three, so one taken for the other, or the two run
// together, shows in a comparison.
const Bytes kCommand = {0x81, 0x01, 0x06, 0x04, 0xFF};
const Bytes kReply = {0x90, 0x41, 0xFF};

// Records a failed connection and returns null, which SetUp asserts on.
std::unique_ptr<Line> Connected(uint16_t port) {
    Result<std::unique_ptr<Line>> line = ConnectTcp({"127.0.0.1", port}, kPatience);
    EXPECT_TRUE(line.Ok()) << line.GetError().message;
    return line ? std::move(line.Value()) : nullptr;
}

// A TCP line to a peer that the test plays.
class TcpClientTest : public testing::Test {
  protected:
    // One thread can play both ends: the kernel finishes the handshake for a listening socket, so
    // the connect returns before Accept is called.
    void SetUp() override {
        line_ = Connected(listener_.Port());
        ASSERT_TRUE(line_);
        peer_ = listener_.Accept();
        ASSERT_GE(peer_.Fd(), 0);
    }

    test::TestTcpListener listener_;
    std::unique_ptr<Line> line_;
    Descriptor peer_;
};

TEST_F(TcpClientTest, BytesGoBothWays) {
    ASSERT_TRUE(line_->Write(kCommand, kPatience).Ok());
    EXPECT_EQ(ReceiveWithin(peer_.Fd()), kCommand);
    SendAll(peer_.Fd(), kReply);
    const Result<Bytes> read = line_->Read(kPatience);
    ASSERT_TRUE(read.Ok()) << read.GetError().message;
    EXPECT_EQ(read.Value(), kReply);
    // The line is named after the endpoint it connected to, not its own local port.
    EXPECT_EQ(line_->Name(), Loopback(listener_.Port()));
}

TEST_F(TcpClientTest, APeerThatNeverAnswersTimesOutInTime) {
    const Stopwatch stopwatch;
    const Error error = ErrorOf(line_->Read(Duration(250)));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_EQ(error.message, "nothing from " + Loopback(listener_.Port()) + " within 250 ms");
    // The lower bound shows that the read waited its full time, the upper one that it did not
    // hang; the span between leaves room for a busy machine.
    EXPECT_GE(stopwatch.Elapsed(), Duration(250));
    EXPECT_LT(stopwatch.Elapsed(), Duration(1000));
    // What comes after a timeout is still read.
    SendAll(peer_.Fd(), kReply);
    const Result<Bytes> late = line_->Read(kPatience);
    ASSERT_TRUE(late.Ok()) << late.GetError().message;
    EXPECT_EQ(late.Value(), kReply);
}

TEST_F(TcpClientTest, APeerThatClosesMidStreamLeavesItsBytesThenAClosedLine) {
    SendAll(peer_.Fd(), {0x90, 0x41});
    peer_.Reset();
    // TCP delivers the bytes sent before the close ahead of the end of the stream, so the first
    // read succeeds and only the second finds the line closed.
    const Result<Bytes> first = line_->Read(kPatience);
    ASSERT_TRUE(first.Ok()) << first.GetError().message;
    EXPECT_EQ(first.Value(), (Bytes{0x90, 0x41}));
    const Error error = ErrorOf(line_->Read(kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kClosed);
    EXPECT_EQ(error.message, Loopback(listener_.Port()) + " closed the connection");
}

// More than the socket buffers of both ends hold, for a peer that reads nothing.
const Bytes kFlood(64 << 20, 0x55);

TEST_F(TcpClientTest, AWriteThatCannotFinishInTimeClosesTheLine) {
    const Stopwatch stopwatch;
    // The flood is 64 << 20, or 67,108,864 bytes. Part of it has gone out when the time is up, and
    // a later command would land in the middle of an unfinished one, so the line closes.
    const Error error = ErrorOf(line_->Write(kFlood, Duration(200)));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_EQ(error.message, "cannot write to " + Loopback(listener_.Port()) +
                                 " within 200 ms; the line is closed");
    EXPECT_LT(stopwatch.Elapsed(), Duration(1200));
    // The time-out itself closed the line: the test has not called Close.
    EXPECT_EQ(ErrorOf(line_->Read(kPatience)).kind, ErrorKind::kClosed);
}

TEST_F(TcpClientTest, AStopFlagEndsAWaitEarly) {
    StopFlag stop;
    std::thread raiser([&stop] {
        std::this_thread::sleep_for(Duration(150));
        stop.Raise();
    });
    const Stopwatch stopwatch;
    // The read may wait 5000 ms, so ending soon after 150 ms can only be the flag's work.
    const Error error = ErrorOf(line_->Read(Duration(5000), &stop));
    raiser.join();
    EXPECT_EQ(error.kind, ErrorKind::kInterrupted);
    EXPECT_EQ(error.message, "waiting for " + Loopback(listener_.Port()) + " was interrupted");
    // The wait looks at the flag at intervals, so a few of them are allowed on top of the 150 ms.
    EXPECT_LT(stopwatch.Elapsed(), Duration(150) + 3 * kStopCheckInterval);
}

TEST_F(TcpClientTest, AClosedLineSaysSo) {
    // After this, reads and writes fail with the same message, which differs from the one for a
    // peer that hung up.
    line_->Close();
    const std::string closed = Loopback(listener_.Port()) + " is closed";
    EXPECT_EQ(ErrorOf(line_->Read(kPatience)).message, closed);
    EXPECT_EQ(ErrorOf(line_->Write(kCommand, kPatience)).message, closed);
}

TEST(TcpConnect, AClosedPortRefusesTheConnection) {
    const uint16_t port = test::ClosedTcpPort();
    const Error error = ErrorOf(ConnectTcp({"127.0.0.1", port}, kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kRefused);
    EXPECT_EQ(error.message, "cannot connect to " + Loopback(port) + ": connection refused");
}

TEST(TcpConnect, AListenerWithAFullQueueMakesTheConnectionTimeOut) {
    // Linux drops the handshakes that a full accept queue has no room for; a queue of
    // length 0 holds one connection, and the second waits as ours will.
    test::TestTcpListener listener(0);
    // The descriptors are kept here so that both connections stay open; closing them would undo
    // the full queue.
    std::vector<Descriptor> waiting;
    for (int filled = 0; filled < 2; ++filled) {
        waiting.push_back(test::StartConnecting(listener.Port()));
    }
    std::this_thread::sleep_for(Duration(50));  // for the handshakes that fill the queue
    const Stopwatch stopwatch;
    // Here the handshake goes unanswered, so the connect has to end by its own limit; a closed
    // port would refuse at once.
    const Error error = ErrorOf(ConnectTcp({"127.0.0.1", listener.Port()}, Duration(300)));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_EQ(error.message,
              "cannot connect to " + Loopback(listener.Port()) + ": no answer within 300 ms");
    EXPECT_LT(stopwatch.Elapsed(), Duration(1300));
}

TEST(TcpConnect, AHostNameIsLookedUp) {
    test::TestTcpListener listener;
    Result<std::unique_ptr<Line>> line = ConnectTcp({"localhost", listener.Port()}, kPatience);
    ASSERT_TRUE(line.Ok()) << line.GetError().message;
    // The name keeps the host as it was given, not the address it was resolved to.
    EXPECT_EQ(line.Value()->Name(), "localhost:" + std::to_string(listener.Port()));
    // Shows that the connection reached this very listener.
    EXPECT_GE(listener.Accept().Fd(), 0);
}

TEST(TcpConnect, AHostThatDoesNotExistIsNotFound) {
    // The .invalid domain never resolves (RFC 6761).
    const Error error = ErrorOf(ConnectTcp({"no-such-camera.invalid", 4001}, kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kHostNotFound);
    // rfind with position 0 compares only the start of the message, so what follows it is left
    // open.
    EXPECT_EQ(error.message.rfind("host no-such-camera.invalid not found", 0), 0u) << error.message;
}

// A TCP listener under test, spoken to by peers that the test plays.
class TcpServerTest : public testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so tests run at once do not collide;
        // LocalEndpoint tells which it was.
        Result<std::unique_ptr<ListeningLine>> server = ListenTcp({"127.0.0.1", 0});
        ASSERT_TRUE(server.Ok()) << server.GetError().message;
        server_ = std::move(server.Value());
        port_ = server_->LocalEndpoint().port;
    }

    // The next read, which should bring `expected`.
    void ExpectRead(const Bytes& expected) {
        // A failed assertion in this helper leaves only the helper; the test that called it goes
        // on.
        const Result<Bytes> read = server_->Read(kPatience);
        ASSERT_TRUE(read.Ok()) << read.GetError().message;
        EXPECT_EQ(read.Value(), expected);
    }

    std::unique_ptr<ListeningLine> server_;
    uint16_t port_ = 0;
};

TEST_F(TcpServerTest, SeveralPeersAreServedEachAnsweredApart) {
    Descriptor first = ConnectTo(port_);
    Descriptor second = ConnectTo(port_);
    // The first peer's byte is read before the second peer sends, which fixes the order of the
    // reads and so what LastPeer says after each.
    SendAll(first.Fd(), {0x01});
    ExpectRead({0x01});
    // Kept as a copy, since the next read makes the other peer the last one.
    const std::string firstPeer = server_->LastPeer();
    SendAll(second.Fd(), {0x02});
    ExpectRead({0x02});
    // A write goes to the peer of the last read; WriteTo to the one named.
    ASSERT_TRUE(server_->Write({0x22}, kPatience).Ok());
    // The second peer spoke last, so this reaches the first only because it is named. The
    // different bytes, 0x11 and 0x22, would show replies that were swapped.
    ASSERT_TRUE(server_->WriteTo(firstPeer, {0x11}, kPatience).Ok());
    EXPECT_EQ(ReceiveWithin(first.Fd()), (Bytes{0x11}));
    EXPECT_EQ(ReceiveWithin(second.Fd()), (Bytes{0x22}));
    EXPECT_EQ(server_->Name(), Loopback(port_));
}

TEST_F(TcpServerTest, APeerThatLeavesDoesNotEndTheListener) {
    Descriptor leaving = ConnectTo(port_);
    SendAll(leaving.Fd(), {0x01});
    ExpectRead({0x01});
    // Noted while the peer is still the last one, to write to it by name after it has gone.
    const std::string left = server_->LastPeer();
    leaving.Reset();
    // Its leaving brings no bytes.
    EXPECT_EQ(ErrorOf(server_->Read(Duration(200))).kind, ErrorKind::kTimeout);
    Descriptor staying = ConnectTo(port_);
    SendAll(staying.Fd(), {0x02});
    ExpectRead({0x02});
    ASSERT_TRUE(server_->Write({0x03}, kPatience).Ok());
    EXPECT_EQ(ReceiveWithin(staying.Fd()), (Bytes{0x03}));
    // The departed peer is no longer known by its name, while the listener goes on serving the one
    // that stayed.
    const Error error = ErrorOf(server_->WriteTo(left, {0x04}, kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kNoPeer);
    EXPECT_EQ(error.message, "no peer " + left + " on " + Loopback(port_));
}

TEST_F(TcpServerTest, APeerThatTakesNothingIsDroppedAndTheOthersAreServed) {
    Descriptor stuck = ConnectTo(port_);
    Descriptor reading = ConnectTo(port_);
    SendAll(stuck.Fd(), {0x01});
    ExpectRead({0x01});
    const std::string stuckPeer = server_->LastPeer();
    // The stuck peer was the last one read, so the flood goes to it and fills its buffers.
    const Error error = ErrorOf(server_->Write(kFlood, Duration(200)));
    EXPECT_EQ(error.kind, ErrorKind::kTimeout);
    EXPECT_EQ(error.message, "cannot write to " + stuckPeer + " within 200 ms; it is dropped");
    // One peer that blocks costs its own connection and not the listener: the other is read and
    // answered as before.
    SendAll(reading.Fd(), {0x02});
    ExpectRead({0x02});
    ASSERT_TRUE(server_->Write({0x03}, kPatience).Ok());
    EXPECT_EQ(ReceiveWithin(reading.Fd()), (Bytes{0x03}));
    // The time-out has removed the stuck peer, so naming it gives kNoPeer and not another wait.
    EXPECT_EQ(ErrorOf(server_->WriteTo(stuckPeer, {0x04}, kPatience)).kind, ErrorKind::kNoPeer);
}

TEST_F(TcpServerTest, AWriteBeforeAnyPeerHasSpokenIsRefused) {
    // Being connected is not enough: a plain write has no target until bytes from some peer have
    // been read.
    Descriptor silent = ConnectTo(port_);
    const Error error = ErrorOf(server_->Write({0x01}, kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kNoPeer);
    EXPECT_EQ(error.message, "nobody has spoken to " + Loopback(port_) + " yet");
}

TEST_F(TcpServerTest, ASilentListenerTimesOutInTime) {
    const Stopwatch stopwatch;
    EXPECT_EQ(ErrorOf(server_->Read(Duration(200))).kind, ErrorKind::kTimeout);
    EXPECT_LT(stopwatch.Elapsed(), Duration(1000));
}

TEST(Listen, APortInUseCannotBeListenedOn) {
    test::TestTcpListener tcpTaken;
    test::TestUdpSocket udpTaken;
    // The errors are taken while the array is built, with both sockets above still holding their
    // ports.
    const std::pair<Error, uint16_t> cases[] = {
        {ErrorOf(ListenTcp({"127.0.0.1", tcpTaken.Port()})), tcpTaken.Port()},
        {ErrorOf(ListenUdp({"127.0.0.1", udpTaken.Port()})), udpTaken.Port()}};
    for (const auto& [error, port] : cases) {
        EXPECT_EQ(error.kind, ErrorKind::kSystem);
        EXPECT_EQ(error.message, "cannot listen on " + Loopback(port) + ": address already in use");
    }
}

TEST(UdpClient, DatagramsGoBothWaysWhole) {
    test::TestUdpSocket peer;
    Result<std::unique_ptr<Line>> line = ConnectUdp({"127.0.0.1", peer.Port()});
    ASSERT_TRUE(line.Ok()) << line.GetError().message;
    ASSERT_TRUE(line.Value()->Write(kCommand, kPatience).Ok());
    const std::optional<test::Datagram> sent = peer.Receive();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->bytes, kCommand);
    // Both datagrams are sent before either is read. Each read must bring exactly one, three bytes
    // and then five, and not eight at once.
    peer.SendTo(sent->fromPort, kReply);
    peer.SendTo(sent->fromPort, kCommand);
    for (const Bytes& expected : {kReply, kCommand}) {
        const Result<Bytes> read = line.Value()->Read(kPatience);
        ASSERT_TRUE(read.Ok()) << read.GetError().message;
        EXPECT_EQ(read.Value(), expected);
    }
}

TEST(UdpClient, APortWithNothingBehindItRefusesDatagramsUntilSomethingListens) {
    const uint16_t port = test::ClosedUdpPort();
    Result<std::unique_ptr<Line>> line = ConnectUdp({"127.0.0.1", port});
    ASSERT_TRUE(line.Ok()) << line.GetError().message;
    // The write succeeds although nothing listens: UDP learns of the refusal only when the answer
    // from the other host comes back, so the read below reports it.
    ASSERT_TRUE(line.Value()->Write(kCommand, kPatience).Ok());
    const Error error = ErrorOf(line.Value()->Read(kPatience));
    EXPECT_EQ(error.kind, ErrorKind::kRefused);
    EXPECT_EQ(error.message, Loopback(port) + " refused the datagram: nothing listens there");
    // The camera comes up: the line goes on.
    test::TestUdpSocket camera(port);
    // The port was free a moment ago, but another process could have taken it since.
    ASSERT_TRUE(camera.Bound());
    // The same line is used again without reopening, so a refusal must not have closed it.
    ASSERT_TRUE(line.Value()->Write(kCommand, kPatience).Ok());
    const std::optional<test::Datagram> sent = camera.Receive();
    ASSERT_TRUE(sent);
    camera.SendTo(sent->fromPort, kReply);
    const Result<Bytes> reply = line.Value()->Read(kPatience);
    ASSERT_TRUE(reply.Ok()) << reply.GetError().message;
    EXPECT_EQ(reply.Value(), kReply);
}

TEST(UdpListener, RepliesGoToThePeerThatSpokeLast) {
    Result<std::unique_ptr<ListeningLine>> listener = ListenUdp({"127.0.0.1", 0});
    ASSERT_TRUE(listener.Ok()) << listener.GetError().message;
    ListeningLine& line = *listener.Value();
    const uint16_t port = line.LocalEndpoint().port;
    EXPECT_EQ(ErrorOf(line.Write(kReply, kPatience)).message,
              "nobody has spoken to " + Loopback(port) + " yet");
    test::TestUdpSocket first;
    test::TestUdpSocket second;
    // Each peer is read and answered before the next one speaks, so the write in each round goes
    // to that round's peer.
    for (test::TestUdpSocket* peer : {&first, &second}) {
        peer->SendTo(port, kCommand);
        const Result<Bytes> read = line.Read(kPatience);
        ASSERT_TRUE(read.Ok()) << read.GetError().message;
        EXPECT_EQ(read.Value(), kCommand);
        EXPECT_EQ(line.LastPeer(), Loopback(peer->Port()));
        ASSERT_TRUE(line.Write(kReply, kPatience).Ok());
    }
    // Replies are collected only after both were sent: if both had gone to one peer, the other
    // would have none.
    for (test::TestUdpSocket* peer : {&first, &second}) {
        const std::optional<test::Datagram> reply = peer->Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes, kReply);
        EXPECT_FALSE(peer->Receive(Duration(50)));  // one reply each, no more
    }
}

// Any number of senders takes bounded memory: the listener answers the latest kRecentPeers and
// has forgotten the ones heard from longest ago.
TEST(UdpListener, KeepsTheLatestSendersOnly) {
    Result<std::unique_ptr<ListeningLine>> listener = ListenUdp({"127.0.0.1", 0});
    ASSERT_TRUE(listener.Ok()) << listener.GetError().message;
    ListeningLine& line = *listener.Value();
    const uint16_t port = line.LocalEndpoint().port;
    test::TestUdpSocket first;
    first.SendTo(port, kCommand);
    // This sender is read before all the others, which makes it the one heard from longest ago.
    ASSERT_TRUE(line.Read(kPatience).Ok());
    // Senders closed at once, so that descriptors stay few; the system may give a port again.
    std::set<std::string> others;
    std::string last;
    // The set counts distinct senders, since a port given twice adds nobody. The loop ends at
    // kRecentPeers of them, or gives up after four times as many datagrams.
    for (std::size_t sent = 0; others.size() < kRecentPeers && sent < 4 * kRecentPeers; ++sent) {
        test::TestUdpSocket other;
        other.SendTo(port, kCommand);
        ASSERT_TRUE(line.Read(kPatience).Ok());
        last = line.LastPeer();
        others.insert(last);
    }
    // With the first sender that makes kRecentPeers + 1 names, one more than the listener keeps,
    // so exactly the oldest has to go.
    ASSERT_EQ(others.size(), kRecentPeers);
    EXPECT_EQ(ErrorOf(line.WriteTo(Loopback(first.Port()), kReply, kPatience)).kind,
              ErrorKind::kNoPeer);
    // The newest sender can still be answered after the oldest was dropped.
    EXPECT_TRUE(line.WriteTo(last, kReply, kPatience).Ok());
}

TEST(RecentPeers, HoldAtMostTheirCapacityTheLatestFirst) {
    RecentPeers<int> peers;
    peers.Note("first", 1);
    // Far more names than the table holds. The first peer is noted again after every thousandth
    // sender, the last time after 199000, so 999 newer names follow it. It is still found as long
    // as the capacity is at least 1000.
    for (int sender = 0; sender < 200'000; ++sender) {
        peers.Note("127.0.0.2:" + std::to_string(sender), sender);
        if (sender % 1000 == 0) {
            peers.Note("first", 1);  // heard again: kept
        }
    }
    EXPECT_EQ(peers.Size(), kRecentPeers);
    ASSERT_NE(peers.Find("first"), nullptr);
    EXPECT_EQ(*peers.Find("127.0.0.2:199999"), 199'999);
    // This sender was noted once, at the start, and newer ones have pushed it out.
    EXPECT_EQ(peers.Find("127.0.0.2:0"), nullptr);
    peers.Note("127.0.0.2:199999", 7);  // a new value for a known peer
    EXPECT_EQ(*peers.Find("127.0.0.2:199999"), 7);
    // Noting a known peer replaces its value and adds no second entry.
    EXPECT_EQ(peers.Size(), kRecentPeers);
}

}  // namespace
}  // namespace velandrix::transport
