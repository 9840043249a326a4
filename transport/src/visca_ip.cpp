/*
 * Carries VISCA packets in datagrams with an eight-byte header of payload type, payload length and
 * sequence number, for both ends of the link. The controller numbers each request it sends, then
 * waits for the message that bears the number last sent and drops late ones. The camera end reads
 * requests, answers resets and control errors on its own, and hands the remaining packets to its
 * caller. It keeps the last accepted number per peer, which decides whether a request is refused
 * and which number a later reply carries, so a reply needs an earlier request from that peer.
 */
#include "transport/visca_ip.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "deadline.h"
#include "errors.h"

namespace velandrix::transport {
namespace {

// Serves both as the payload of a RESET and as the payload of the reply that confirms it.
constexpr uint8_t kReset = 0x01;
constexpr uint8_t kTroubleReport = 0x0F;  // 0F yy, from a camera
constexpr uint8_t kSequenceTrouble = 0x01;
constexpr uint8_t kMessageTrouble = 0x02;
constexpr Duration kControlReplyTimeout{1000};

// DecodeViscaIp accepts the types in this table and no others, so a new PayloadType must be added
// here too or its datagrams are rejected.
constexpr std::array<PayloadType, 6> kPayloadTypes = {
    PayloadType::kCommand,       PayloadType::kInquiry,        PayloadType::kReply,
    PayloadType::kDeviceSetting, PayloadType::kControlCommand, PayloadType::kControlReply};

Error BadDatagram(const std::string& reason) {
    return Error{ErrorKind::kProtocol, "not a VISCA over IP datagram: " + reason};
}

// The caller must have checked that `at + count` lies within `bytes`, and `count` may be at most
// 4. Bytes 01 10 give 0x01, then (0x01 << 8) | 0x10 = 0x0110.
uint32_t BigEndian(const Bytes& bytes, std::size_t at, std::size_t count) {
    uint32_t value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

void AppendBigEndian(Bytes& bytes, uint32_t value, std::size_t count) {
    // The decrement happens in the test, so `shift` runs from count - 1 down to 0 and the unsigned
    // index ends without wrapping into the body. For 0x0110 in 2 bytes it appends 01, then 10.
    for (std::size_t shift = count; shift-- > 0;) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * shift)));
    }
}

// What a camera's report of trouble says: "HOST:PORT reports an abnormal sequence number
// (control error 0F 01)".
Error TroubleError(const std::string& camera, const Bytes& payload) {
    // A report cut off after 0F has no second byte and is worded as an abnormal message.
    const bool sequence = payload.size() > 1 && payload[1] == kSequenceTrouble;
    return Error{ErrorKind::kProtocol, camera + " reports an abnormal " +
                                           (sequence ? "sequence number" : "message") +
                                           " (control error " + common::HexText(payload) + ")"};
}

// Cameras report trouble as a control reply; some converters as a control command.
bool IsTroubleReport(const ViscaIpMessage& message) {
    return (message.type == PayloadType::kControlReply ||
            message.type == PayloadType::kControlCommand) &&
           !message.payload.empty() && message.payload[0] == kTroubleReport;
}

// The payload must be exactly 01: a control command with more bytes is not a reset, and the camera
// end answers it with 0F 02.
bool IsReset(const ViscaIpMessage& message) {
    return message.type == PayloadType::kControlCommand && message.payload.size() == 1 &&
           message.payload[0] == kReset;
}

bool IsRequest(PayloadType type) {
    return type == PayloadType::kCommand || type == PayloadType::kInquiry ||
           type == PayloadType::kDeviceSetting;
}

// The next datagram on `datagrams` that is a VISCA over IP message, before `deadline`; others are
// passed over. A timeout is said as one of the whole wait of `timeout` on the line `name`.
Result<ViscaIpMessage> NextMessage(Line& datagrams, const Deadline& deadline, Duration timeout,
                                   const StopFlag* stop, const std::string& name) {
    for (;;) {
        // The time left shrinks with each pass, so a stream of foreign datagrams cannot prolong
        // the wait.
        Result<Bytes> datagram = datagrams.Read(deadline.Left(), stop);
        if (!datagram) {
            if (datagram.GetError().kind == ErrorKind::kTimeout) {
                return WaitError(Wait::kTimedOut, name, timeout);
            }
            return datagram.GetError();
        }
        Result<ViscaIpMessage> message = DecodeViscaIp(datagram.Value());
        if (message) {
            return message;
        }
    }
}

}  // namespace

Bytes EncodeViscaIp(const ViscaIpMessage& message) {
    Bytes datagram;
    datagram.reserve(kViscaIpHeaderSize + message.payload.size());
    AppendBigEndian(datagram, static_cast<uint16_t>(message.type), 2);
    AppendBigEndian(datagram, static_cast<uint32_t>(message.payload.size()), 2);
    AppendBigEndian(datagram, message.sequence, 4);
    datagram.insert(datagram.end(), message.payload.begin(), message.payload.end());
    return datagram;
}

Result<ViscaIpMessage> DecodeViscaIp(const Bytes& datagram) {
    if (datagram.size() < kViscaIpHeaderSize) {
        // Every later read of the header relies on this check, as does the subtraction of the
        // header size, which would otherwise wrap.
        return BadDatagram(std::to_string(datagram.size()) + " bytes, shorter than the header");
    }
    const uint32_t type = BigEndian(datagram, 0, 2);
    // The raw number is compared with the table instead of being cast, so a PayloadType outside
    // the known ones never comes into being.
    const auto known =
        std::find_if(kPayloadTypes.begin(), kPayloadTypes.end(),
                     [type](PayloadType each) { return static_cast<uint32_t>(each) == type; });
    if (known == kPayloadTypes.end()) {
        return BadDatagram("unknown payload type " + std::to_string(type >> 8) + " " +
                           std::to_string(type & 0xFF));
    }
    const uint32_t length = BigEndian(datagram, 2, 2);
    // The length must match exactly: a cut datagram and one with trailing bytes are both refused.
    // A length of 3 needs a datagram of kViscaIpHeaderSize + 3 bytes.
    if (length != datagram.size() - kViscaIpHeaderSize) {
        return BadDatagram("the header gives " + std::to_string(length) + " payload bytes, " +
                           std::to_string(datagram.size() - kViscaIpHeaderSize) + " follow");
    }
    return ViscaIpMessage{*known, BigEndian(datagram, 4, 4),
                          Bytes(datagram.begin() + kViscaIpHeaderSize, datagram.end())};
}

std::string_view PayloadTypeName(PayloadType type) {
    switch (type) {
        case PayloadType::kCommand:
            return "command";
        case PayloadType::kInquiry:
            return "inquiry";
        case PayloadType::kReply:
            return "reply";
        case PayloadType::kDeviceSetting:
            return "device setting";
        case PayloadType::kControlCommand:
            return "control command";
        case PayloadType::kControlReply:
            break;
    }
    return "control reply";
}

PayloadType PayloadTypeFor(const Bytes& viscaPacket) {
    // An inquiry has 09 as its second byte, as in 81 09 04 00 FF. A packet too short to have one
    // goes out as a command.
    return viscaPacket.size() > 1 && viscaPacket[1] == 0x09 ? PayloadType::kInquiry
                                                            : PayloadType::kCommand;
}

Result<void> ViscaIpController::ResetSequence(Duration timeout) {
    // Started before the send, so that sending and waiting for the reply share one `timeout`.
    const Deadline deadline(timeout);
    Result<void> sent = Send(PayloadType::kControlCommand, {kReset}, timeout);
    if (!sent) {
        return sent;
    }
    // The reset itself uses up a number: if next_ is 5, it goes out as 5 and the reply must carry
    // 5 as well.
    Result<ViscaIpMessage> reply = Receive(PayloadType::kControlReply, deadline.Left(), nullptr);
    if (!reply) {
        if (reply.GetError().kind == ErrorKind::kTimeout) {
            return Error{ErrorKind::kTimeout, "no reply from " + Name() +
                                                  " to the sequence reset within " +
                                                  Milliseconds(timeout)};
        }
        // Receive gives this kind to a trouble report from the camera, which here means that the
        // reset was turned down.
        if (reply.GetError().kind == ErrorKind::kProtocol) {
            return Error{ErrorKind::kProtocol,
                         "the sequence reset was refused: " + reply.GetError().message};
        }
        return reply.GetError();
    }
    if (reply->payload != Bytes{kReset}) {
        return Error{ErrorKind::kProtocol, "the sequence reset was refused: " + Name() +
                                               " answered the control reply " +
                                               common::HexText(reply->payload)};
    }
    // Numbering restarts only after the camera has confirmed. On any earlier return the count goes
    // on from where it was.
    next_ = 0;
    return {};
}

Result<void> ViscaIpController::Send(PayloadType type, const Bytes& payload, Duration timeout) {
    Result<void> sent = datagrams_->Write(EncodeViscaIp({type, next_, payload}), timeout);
    // A failed write uses up no number, and last_ still names the previous request, so its replies
    // can still be received.
    if (sent) {
        last_ = next_++;
    }
    return sent;
}

Result<Bytes> ViscaIpController::Read(Duration timeout, const StopFlag* stop) {
    // last_ changes only in Send, so repeated calls collect several replies to one request, such
    // as an ACK and then the completion.
    Result<ViscaIpMessage> reply = Receive(PayloadType::kReply, timeout, stop);
    if (!reply) {
        return reply.GetError();
    }
    return std::move(reply.Value().payload);
}

Result<ViscaIpMessage> ViscaIpController::Receive(PayloadType type, Duration timeout,
                                                  const StopFlag* stop) {
    const Deadline deadline(timeout);
    for (;;) {
        Result<ViscaIpMessage> message = NextMessage(*datagrams_, deadline, timeout, stop, Name());
        if (!message) {
            return message.GetError();
        }
        // Tested before type and sequence number, so a trouble report ends the wait whichever
        // number it carries and whichever type was awaited.
        if (IsTroubleReport(message.Value())) {
            return TroubleError(Name(), message->payload);
        }
        // A late reply to an earlier request is dropped here: with last_ at 8, a reply numbered 7
        // is passed over and the wait goes on.
        if (message->type == type && message->sequence == last_) {
            return message;
        }
    }
}

Result<Bytes> ViscaIpCamera::Read(Duration timeout, const StopFlag* stop) {
    const Deadline deadline(timeout);
    for (;;) {
        // Datagrams that Answer deals with itself use up the same deadline; they do not restart
        // it.
        Result<Bytes> datagram = datagrams_->Read(deadline.Left(), stop);
        if (!datagram) {
            if (datagram.GetError().kind == ErrorKind::kTimeout) {
                return WaitError(Wait::kTimedOut, Name(), timeout);
            }
            return datagram.GetError();
        }
        Result<Bytes> answer = Answer(datagram.Value());
        if (!answer) {
            return answer.GetError();
        }
        // Empty means there is nothing for the caller, so the loop reads on.
        if (!answer->empty()) {
            return answer;
        }
    }
}

// A request's VISCA packet; empty when the datagram was answered here (a RESET, a control
// error) or passed over (shorter than a header: there is no sequence number to answer with).
Result<Bytes> ViscaIpCamera::Answer(const Bytes& datagram) {
    if (datagram.size() < kViscaIpHeaderSize) {
        return Bytes();
    }
    const std::string peer = datagrams_->LastPeer();
    // Read from the raw header before decoding, because a datagram that fails to decode is still
    // answered under its own number.
    const uint32_t sequence = BigEndian(datagram, 4, 4);
    Result<ViscaIpMessage> message = DecodeViscaIp(datagram);
    if (message && IsReset(message.Value())) {
        const PeerSequence* known = sequences_.Find(peer);
        // The last number is kept beside the reset mark, so that WriteTo can still answer the
        // request that came before the reset.
        sequences_.Note(peer, {known ? known->last : std::nullopt, true});
        return Reply(PayloadType::kControlReply, sequence, {kReset});
    }
    if (!message || !IsRequest(message->type)) {
        return Reply(PayloadType::kControlReply, sequence, {kTroubleReport, kMessageTrouble});
    }
    const PeerSequence* known = sequences_.Find(peer);
    // Numbers must rise, so a repeated one is refused as well. After 7, both 7 and 3 get 0F 01
    // while 8 passes. A peer's first request and the first one after a reset may carry any number.
    if (known && known->last && !known->reset && sequence <= *known->last) {
        return Reply(PayloadType::kControlReply, sequence, {kTroubleReport, kSequenceTrouble});
    }
    // This clears the reset mark: the exemption covers one request, and the next is compared with
    // this number.
    sequences_.Note(peer, {sequence, false});
    return std::move(message.Value().payload);
}

Result<Bytes> ViscaIpCamera::Reply(PayloadType type, uint32_t sequence, const Bytes& payload) {
    // The control reply has a time limit of its own, not what is left of the deadline in Read.
    Result<void> answered =
        datagrams_->Write(EncodeViscaIp({type, sequence, payload}), kControlReplyTimeout);
    if (!answered) {
        return answered.GetError();
    }
    // Answer returns this as its own result, and Read takes the empty bytes as a sign to go on.
    return Bytes();
}

Result<void> ViscaIpCamera::WriteTo(const std::string& peer, const Bytes& reply, Duration timeout) {
    // The reply bears the number of the peer's latest accepted request. There is none if the peer
    // is unknown or has sent nothing but resets.
    const std::optional<uint32_t> sequence = LastSequence(peer);
    if (!sequence) {
        return Error{ErrorKind::kNoPeer, "no request from " + (peer.empty() ? "anyone" : peer) +
                                             " to " + Name() + " yet"};
    }
    return ReplyTo(peer, *sequence, reply, timeout);
}

std::optional<uint32_t> ViscaIpCamera::LastSequence(const std::string& peer) const {
    const PeerSequence* known = sequences_.Find(peer);
    return known ? known->last : std::nullopt;
}

// Takes the number from the caller, so a reply to an earlier request can still be sent after the
// peer has made a newer one.
Result<void> ViscaIpCamera::ReplyTo(const std::string& peer, uint32_t sequence, const Bytes& reply,
                                    Duration timeout) {
    return datagrams_->WriteTo(peer, EncodeViscaIp({PayloadType::kReply, sequence, reply}),
                               timeout);
}

}  // namespace velandrix::transport
