/*
 * Checks the parts that turn raw bytes into answers to one command, with no line or clock
 * involved. ViscaSplitter cuts a byte stream at the FF terminators, ParseViscaReply turns one
 * packet into a reply or a protocol error, and ViscaReplyMatcher judges replies in order of
 * arrival against the command it was made for. Splitter and matcher carry state from call to call,
 * so the tests make a new one wherever a run must start clean. Most of the checks are tables of
 * packets with the expected result beside them.
 */
#include "transport/visca_reply.h"

#include <gtest/gtest.h>

namespace velandrix::transport {
namespace {

using Kind = ViscaReplyKind;
using Verdict = ViscaReplyMatcher::Verdict;

struct ReplyCase {
    Bytes packet;
    Kind kind;
    // The camera's address comes from the first byte as (byte - 80h) / 10h: 90 gives 1, A0 gives 2
    // and F0 gives 7.
    int camera;
    // The low half of the second byte, so 52 is socket 2; the high half gives the kind: 4 ACK, 5
    // completion, 6 error. A network change (38) is matched as a whole and has socket 0, not 8.
    int socket;
    const char* description;
};

TEST(ViscaReply, EachReplyIsParsedAndNamed) {
    const ReplyCase cases[] = {
        {{0x90, 0x41, 0xFF}, Kind::kAck, 1, 1, "ack 1"},
        {{0x90, 0x52, 0xFF}, Kind::kCompletion, 1, 2, "completion 2"},
        {{0xA0, 0x51, 0xFF}, Kind::kCompletion, 2, 1, "completion 1"},
        {{0xF0, 0x40, 0xFF}, Kind::kAck, 7, 0, "ack 0"},
        {{0x90, 0x50, 0x00, 0x01, 0x0F, 0x0F, 0xFF},
         Kind::kCompletion,
         1,
         0,
         "completion 0 with data 00 01 0F 0F"},
        {{0x90, 0x60, 0x01, 0xFF}, Kind::kError, 1, 0, "error 0: message length"},
        {{0x90, 0x61, 0x02, 0xFF}, Kind::kError, 1, 1, "error 1: syntax"},
        {{0x90, 0x60, 0x03, 0xFF}, Kind::kError, 1, 0, "error 0: buffer full"},
        {{0x90, 0x62, 0x04, 0xFF}, Kind::kError, 1, 2, "error 2: cancelled"},
        {{0x90, 0x61, 0x05, 0xFF}, Kind::kError, 1, 1, "error 1: no socket"},
        {{0x90, 0x61, 0x41, 0xFF}, Kind::kError, 1, 1, "error 1: not executable"},
        {{0x90, 0x61, 0x7E, 0xFF}, Kind::kError, 1, 1, "error 1: code 7E"},
        {{0x90, 0x38, 0xFF}, Kind::kNetworkChange, 1, 0, "network change"},
    };
    for (const ReplyCase& each : cases) {
        const Result<ViscaReply> reply = ParseViscaReply(each.packet);
        ASSERT_TRUE(reply.Ok()) << each.description << ": " << reply.GetError().message;
        EXPECT_EQ(reply->kind, each.kind) << each.description;
        EXPECT_EQ(reply->camera, each.camera) << each.description;
        EXPECT_EQ(reply->socket, each.socket) << each.description;
        EXPECT_EQ(Describe(reply.Value()), each.description);
    }
}

TEST(ViscaReply, ErrorCodeAndInquiryDataAreKept) {
    const Result<ViscaReply> error = ParseViscaReply({0x90, 0x61, 0x41, 0xFF});
    ASSERT_TRUE(error.Ok());
    // The code is the third byte, kept as a number so that codes without a name, such as 7E above,
    // are not lost.
    EXPECT_EQ(error->error, 0x41);
    const Result<ViscaReply> position = ParseViscaReply({0x90, 0x50, 0x01, 0x02, 0xFF});
    ASSERT_TRUE(position.Ok());
    EXPECT_EQ(position->data, (Bytes{0x01, 0x02}));
}

TEST(ViscaReply, PacketsThatAreNoReplyAreRefused) {
    // Several cases sit on an edge. 88 is the broadcast address, which a reply does not come from;
    // 91 lies between 90 and F0 but its low half is not 0; 90 FF 41 FF ends in FF, yet has an
    // earlier one, so it is more than one packet.
    const std::pair<Bytes, const char*> cases[] = {
        {{0x90, 0xFF}, "90 FF is not a VISCA reply: shorter than 3 bytes"},
        {{0x90, 0x41, 0x00}, "90 41 00 is not a VISCA reply: it does not end at its first FF"},
        {{0x90, 0xFF, 0x41, 0xFF},
         "90 FF 41 FF is not a VISCA reply: it does not end at its first FF"},
        {{0x81, 0x01, 0x06, 0x01, 0xFF},
         "81 01 06 01 FF is not a VISCA reply: the header is not 90 to F0"},
        {{0x88, 0x30, 0x02, 0xFF}, "88 30 02 FF is not a VISCA reply: the header is not 90 to F0"},
        {{0x91, 0x41, 0xFF}, "91 41 FF is not a VISCA reply: the header is not 90 to F0"},
        {{0x90, 0x41, 0x00, 0xFF}, "90 41 00 FF is not a VISCA reply: an ACK has 3 bytes"},
        {{0x90, 0x61, 0xFF}, "90 61 FF is not a VISCA reply: an error has 4 bytes"},
        {{0x90, 0x70, 0xFF},
         "90 70 FF is not a VISCA reply: no ACK, completion, error or network change"},
    };
    for (const auto& [packet, message] : cases) {
        const Result<ViscaReply> reply = ParseViscaReply(packet);
        ASSERT_FALSE(reply.Ok()) << message;
        EXPECT_EQ(reply.GetError().kind, ErrorKind::kProtocol);
        EXPECT_EQ(reply.GetError().message, message);
    }
}

// All the packets that a splitter gives for `reads`, fed one after the other.
std::vector<Bytes> Split(const std::vector<Bytes>& reads, ViscaSplitter& splitter) {
    std::vector<Bytes> packets;
    for (const Bytes& read : reads) {
        // The splitter belongs to the caller, so an unfinished packet left by one call to Split is
        // completed by the next.
        splitter.Feed(read);
        // One read can complete several packets, so Next is called until it has none left.
        while (std::optional<Bytes> packet = splitter.Next()) {
            packets.push_back(*packet);
        }
    }
    return packets;
}

TEST(ViscaSplitter, PacketsComeWholeHoweverTheReadsCutThem) {
    const std::vector<Bytes> expected = {
        {0x90, 0x41, 0xFF}, {0x90, 0x51, 0xFF}, {0x90, 0x50, 0x01, 0x02, 0xFF}};
    Bytes stream;
    for (const Bytes& packet : expected) {
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    // Every cut of the stream into two reads, and one byte per read.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        ViscaSplitter splitter;
        EXPECT_EQ(Split({Bytes(stream.begin(), stream.begin() + cut),
                         Bytes(stream.begin() + cut, stream.end())},
                        splitter),
                  expected)
            << "cut at " << cut;
        EXPECT_TRUE(splitter.Pending().empty());
    }
    std::vector<Bytes> bytes;
    for (const uint8_t byte : stream) {
        bytes.push_back({byte});
    }
    ViscaSplitter splitter;
    EXPECT_EQ(Split(bytes, splitter), expected);
}

TEST(ViscaSplitter, AnUnfinishedPacketWaitsForItsEnd) {
    ViscaSplitter splitter;
    EXPECT_EQ(Split({{0x90, 0x41, 0xFF, 0x90, 0x51}}, splitter),
              (std::vector<Bytes>{{0x90, 0x41, 0xFF}}));
    EXPECT_EQ(splitter.Pending(), (Bytes{0x90, 0x51}));
    EXPECT_EQ(Split({{0xFF}}, splitter), (std::vector<Bytes>{{0x90, 0x51, 0xFF}}));
}

TEST(ViscaSplitter, BytesWithoutATerminatorAreKeptNoLongerThanAPacket) {
    ViscaSplitter splitter;
    // A million bytes go in without an FF and without a call to Next, so the limit on the kept
    // bytes has to hold by itself; otherwise line noise could make the buffer grow without end.
    for (int read = 0; read < 1000; ++read) {
        splitter.Feed(Bytes(1000, 0x90));
    }
    EXPECT_EQ(splitter.Pending().size(), 16u);  // the longest VISCA packet
}

// The verdicts of a matcher for `command` on a run of replies.
std::vector<Verdict> Verdicts(const Bytes& command, const std::vector<Bytes>& replies) {
    // The matcher remembers the socket that an ACK gave its command, so a run of replies needs a
    // matcher of its own.
    ViscaReplyMatcher matcher(command);
    std::vector<Verdict> verdicts;
    for (const Bytes& packet : replies) {
        const Result<ViscaReply> reply = ParseViscaReply(packet);
        EXPECT_TRUE(reply.Ok()) << reply.GetError().message;
        // A packet that does not parse still adds an entry, so verdicts stay in step with the
        // replies.
        verdicts.push_back(reply ? matcher.Take(reply.Value()) : Verdict::kNotOurs);
    }
    return verdicts;
}

struct MatchCase {
    const char* what;
    Bytes command;
    std::vector<Bytes> replies;
    // One verdict per entry of replies, in the same order.
    std::vector<Verdict> verdicts;
};

TEST(ViscaReplyMatcher, RepliesAreTiedToTheCommandThatCausedThem) {
    const Bytes panLeft = {0x81, 0x01, 0x06, 0x01, 0x08, 0x08, 0x01, 0x03, 0xFF};
    const Bytes inquiry = {0x81, 0x09, 0x06, 0x12, 0xFF};
    const Bytes ack1 = {0x90, 0x41, 0xFF};
    const Bytes ack2 = {0x90, 0x42, 0xFF};
    const Bytes done1 = {0x90, 0x51, 0xFF};
    const Bytes done2 = {0x90, 0x52, 0xFF};
    const Bytes syntax = {0x90, 0x60, 0x02, 0xFF};
    const Bytes notExecutable2 = {0x90, 0x62, 0x41, 0xFF};
    const Bytes networkChange = {0x90, 0x38, 0xFF};
    const Bytes position = {0x90, 0x50, 0x00, 0x00, 0x00, 0x01, 0xFF};
    // In the second case, completion 1 comes before the ACK and is not ours; ACK 2 binds the
    // command to socket 2, so completion 1 is refused again and completion 2 is final. An error in
    // socket 0 ends a command that was not yet acknowledged. A cancel has its socket in the low
    // half of its second byte: 22 waits for the error 62 04 and ignores completion 1. The
    // broadcast to 88 accepts camera 3 (B0).
    const MatchCase cases[] = {
        {"ack then completion", panLeft, {ack1, done1}, {Verdict::kOurs, Verdict::kFinal}},
        {"an earlier command's completion before the ack",
         panLeft,
         {done1, ack2, done1, done2},
         {Verdict::kNotOurs, Verdict::kOurs, Verdict::kNotOurs, Verdict::kFinal}},
        {"refused on arrival", panLeft, {syntax}, {Verdict::kFinal}},
        {"not executable in its socket",
         panLeft,
         {ack2, notExecutable2},
         {Verdict::kOurs, Verdict::kFinal}},
        {"another command's error",
         panLeft,
         {ack1, notExecutable2},
         {Verdict::kOurs, Verdict::kNotOurs}},
        {"a network change is nobody's",
         panLeft,
         {networkChange, ack1},
         {Verdict::kNotOurs, Verdict::kOurs}},
        {"another camera's replies",
         panLeft,
         {{0xA0, 0x41, 0xFF}, {0xA0, 0x51, 0xFF}, ack1},
         {Verdict::kNotOurs, Verdict::kNotOurs, Verdict::kOurs}},
        {"a broadcast takes any camera",
         {0x88, 0x01, 0x00, 0x01, 0xFF},
         {{0xB0, 0x50, 0xFF}},
         {Verdict::kFinal}},
        {"an inquiry is answered in socket 0 without an ack",
         inquiry,
         {done1, position},
         {Verdict::kNotOurs, Verdict::kFinal}},
        {"an inquiry refused", inquiry, {syntax}, {Verdict::kFinal}},
        {"a cancel ends in its socket's error",
         {0x81, 0x22, 0xFF},
         {done1, {0x90, 0x62, 0x04, 0xFF}},
         {Verdict::kNotOurs, Verdict::kFinal}},
        {"a cancel of an empty socket",
         {0x81, 0x21, 0xFF},
         {{0x90, 0x61, 0x05, 0xFF}},
         {Verdict::kFinal}},
    };
    for (const MatchCase& each : cases) {
        EXPECT_EQ(Verdicts(each.command, each.replies), each.verdicts) << each.what;
    }
}

}  // namespace
}  // namespace velandrix::transport
