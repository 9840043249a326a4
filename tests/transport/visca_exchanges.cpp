/*
 * Plays a camera on the master side of a pseudo-terminal and checks what ViscaReplyReader makes of
 * the bytes on the slave side. The fixture opens the slave as a serial line and builds the reader
 * on it, so bytes pass from the master through the line into the reader, which joins them into
 * packets and matches those to a command. A serial line carries no sequence numbers, so the match
 * rests on the order of replies and their socket numbers. The timing tests also bound how long a
 * wait may last.
 */
#include "transport/visca_exchange.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/peers.h"
#include "transport/serial_line.h"

namespace velandrix::transport {
namespace {

using test::kPatience;
using test::SendAll;

const Bytes kPanLeft = {0x81, 0x01, 0x06, 0x01, 0x08, 0x08, 0x01, 0x03, 0xFF};

// A camera on a serial line, played by the test on the master side of a pseudo-terminal.
class ViscaSerialTest : public testing::Test {
  protected:
    void SetUp() override {
        Result<std::unique_ptr<Line>> line = OpenSerialLine(pty_.SlavePath(), SerialSettings{});
        ASSERT_TRUE(line.Ok()) << line.GetError().message;
        line_ = std::move(line.Value());
        reader_ = std::make_unique<ViscaReplyReader>(*line_);
    }

    // The camera's bytes in pieces, a little apart, from a thread of their own.
    std::thread SendInPieces(std::vector<Bytes> pieces) {
        // The thread uses pty_ through this, so the test must join it before the fixture goes. The
        // tests join before their first ASSERT, because an early return with a joinable
        // std::thread ends the process.
        return std::thread([this, pieces = std::move(pieces)] {
            for (const Bytes& piece : pieces) {
                SendAll(pty_.Master(), piece);
                std::this_thread::sleep_for(Duration(20));
            }
        });
    }

    static std::vector<std::string> Described(const ViscaExchange& exchange) {
        std::vector<std::string> words;
        for (const ViscaReply& reply : exchange.replies) {
            words.push_back(Describe(reply));
        }
        return words;
    }

    test::TestPty pty_;
    std::unique_ptr<Line> line_;
    // Built on *line_ and declared after it, so it is destroyed before the line it refers to.
    std::unique_ptr<ViscaReplyReader> reader_;
};

TEST_F(ViscaSerialTest, RepliesCutAcrossReadsAreTiedToTheCommand) {
    ASSERT_TRUE(line_->Write(kPanLeft, kPatience).Ok());
    // Noise, a network change and an earlier command's completion come first; the ACK is cut.
    std::thread camera = SendInPieces(
        {{0x00, 0x90, 0x38, 0xFF, 0x90, 0x51}, {0xFF, 0x90}, {0x42, 0xFF}, {0x90, 0x52, 0xFF}});
    // Joined up, the pieces read 00 90 38 FF, 90 51 FF, 90 42 FF, 90 52 FF. Completion 1 arrives
    // before the ACK and is left out; ACK 2 ties the command to socket 2, so completion 2 ends the
    // wait.
    const ViscaExchange exchange = reader_->AwaitCompletion(kPanLeft, kPatience);
    camera.join();
    EXPECT_TRUE(exchange.Succeeded()) << (exchange.failure ? exchange.failure->message : "");
    EXPECT_EQ(Described(exchange), (std::vector<std::string>{"ack 2", "completion 2"}));
}

TEST_F(ViscaSerialTest, WhatComesAfterTheCompletionIsKeptForTheNextCommand) {
    ASSERT_TRUE(line_->Write(kPanLeft, kPatience).Ok());
    // One read brings both exchanges.
    SendAll(pty_.Master(), {0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF, 0x90, 0x60, 0x02, 0xFF});
    EXPECT_TRUE(reader_->AwaitCompletion(kPanLeft, kPatience).Succeeded());
    const ViscaExchange second = reader_->AwaitCompletion(kPanLeft, Duration(200));
    // An error reply is an answer from the camera, so it is listed in replies and failure stays
    // empty.
    EXPECT_FALSE(second.failure);
    EXPECT_EQ(Described(second), (std::vector<std::string>{"error 0: syntax"}));
}

TEST_F(ViscaSerialTest, ACameraThatOnlyAcknowledgesFailsInTime) {
    SendAll(pty_.Master(), {0x90, 0x41, 0xFF});
    const test::Stopwatch stopwatch;
    const ViscaExchange exchange = reader_->AwaitCompletion(kPanLeft, Duration(300));
    ASSERT_TRUE(exchange.failure);
    EXPECT_EQ(exchange.failure->kind, ErrorKind::kTimeout);
    EXPECT_EQ(exchange.failure->message,
              "no completion from " + pty_.SlavePath() + " within 300 ms");
    // Replies taken before the timeout are still handed back beside the failure.
    EXPECT_EQ(Described(exchange), (std::vector<std::string>{"ack 1"}));
    EXPECT_GE(stopwatch.Elapsed(), Duration(300));
    EXPECT_LT(stopwatch.Elapsed(), Duration(1000));
}

TEST_F(ViscaSerialTest, ASilentCameraGivesNoReply) {
    const ViscaExchange exchange = reader_->AwaitCompletion(kPanLeft, Duration(200));
    ASSERT_TRUE(exchange.failure);
    // With no ACK seen the message says "no reply"; after an ACK it says "no completion".
    EXPECT_EQ(exchange.failure->message, "no reply from " + pty_.SlavePath() + " within 200 ms");
    EXPECT_FALSE(exchange.Succeeded());
}

TEST_F(ViscaSerialTest, APacketCutInTwoComesWholeToAMonitor) {
    std::thread camera = SendInPieces({{0x90, 0x50, 0x01}, {0x02, 0xFF}});
    const Result<Bytes> packet = reader_->NextPacket(kPatience);
    camera.join();
    ASSERT_TRUE(packet.Ok()) << packet.GetError().message;
    EXPECT_EQ(packet.Value(), (Bytes{0x90, 0x50, 0x01, 0x02, 0xFF}));
}

}  // namespace
}  // namespace velandrix::transport
