/*
 * Turns a stream of bytes into VISCA replies and decides which of them answer a given command. The
 * splitter gathers bytes and gives out packets that end in FF, the parser checks one packet and
 * sorts it by its second byte, and the matcher, built from the command sent, judges each parsed
 * reply. For a plain command the matcher learns the socket from the ACK, so it must see the
 * replies in the order they arrive. Names and descriptions of replies are made here as well, for
 * messages.
 */
#include "transport/visca_reply.h"

#include <algorithm>

#include "interface/visca.h"

namespace velandrix::transport {
namespace {

using visca::kLongestPacket;
using visca::kTerminator;

Error NotAReply(const Bytes& packet, const std::string& reason) {
    return Error{ErrorKind::kProtocol,
                 common::HexText(packet) + " is not a VISCA reply: " + reason};
}

// The reply that the bytes after the header carry, in a packet whose header is a reply's.
Result<ViscaReply> ParseMessage(const Bytes& packet, int camera) {
    // Relies on the checks in ParseViscaReply: at least 3 bytes, with the one FF at the end. The
    // high half of this byte gives the kind and the low half the socket, so 52 is a completion in
    // socket 2.
    const uint8_t type = packet[1];
    const int socket = type & 0x0F;
    const std::size_t size = packet.size();
    // Has to come before the switch, where 38 would fall under 30 and be refused.
    if (type == 0x38 && size == 3) {
        return ViscaReply{ViscaReplyKind::kNetworkChange, camera, 0, 0, {}};
    }
    switch (type & 0xF0) {
        case 0x40:
            if (size == 3) {
                return ViscaReply{ViscaReplyKind::kAck, camera, socket, 0, {}};
            }
            return NotAReply(packet, "an ACK has 3 bytes");
        // The data is what lies between the second byte and the FF: 90 50 02 FF gives 02, and 90
        // 51 FF gives none.
        case 0x50:
            return ViscaReply{ViscaReplyKind::kCompletion, camera, socket, 0,
                              Bytes(packet.begin() + 2, packet.end() - 1)};
        case 0x60:
            // The third byte is the error code: 90 60 02 FF is error 02 in socket 0.
            if (size == 4) {
                return ViscaReply{ViscaReplyKind::kError, camera, socket, packet[2], {}};
            }
            return NotAReply(packet, "an error has 4 bytes");
        default:
            return NotAReply(packet, "no ACK, completion, error or network change");
    }
}

}  // namespace

Result<ViscaReply> ParseViscaReply(const Bytes& packet) {
    if (packet.size() < visca::kShortestPacket) {
        return NotAReply(packet, "shorter than 3 bytes");
    }
    // A single comparison refuses both a packet without FF, where the search gives end(), and one
    // with an FF before its last byte. The size check above ensures that end() - 1 exists.
    if (std::find(packet.begin(), packet.end(), kTerminator) != packet.end() - 1) {
        return NotAReply(packet, "it does not end at its first FF");
    }
    const uint8_t header = packet[0];
    if (!visca::IsReplyHeader(header)) {
        return NotAReply(packet, "the header is not 90 to F0");
    }
    return ParseMessage(packet, visca::ReplyAddress(header));
}

std::string_view ViscaErrorName(uint8_t code) {
    switch (code) {
        case 0x01:
            return "message length";
        case 0x02:
            return "syntax";
        case 0x03:
            return "buffer full";
        case 0x04:
            return "cancelled";
        case 0x05:
            return "no socket";
        case 0x41:
            return "not executable";
        default:
            // An empty name means the code is unknown; Describe then shows the code in hex.
            return {};
    }
}

std::string Describe(const ViscaReply& reply) {
    const std::string socket = std::to_string(reply.socket);
    switch (reply.kind) {
        case ViscaReplyKind::kAck:
            return "ack " + socket;
        case ViscaReplyKind::kCompletion:
            if (reply.data.empty()) {
                return "completion " + socket;
            }
            return "completion " + socket + " with data " + common::HexText(reply.data);
        case ViscaReplyKind::kError: {
            const std::string_view name = ViscaErrorName(reply.error);
            return "error " + socket + ": " +
                   (name.empty() ? "code " + common::HexText({reply.error}) : std::string(name));
        }
        case ViscaReplyKind::kNetworkChange:
            break;
    }
    return "network change";
}

void ViscaSplitter::Feed(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // No packet runs longer: bytes without a terminator beyond that are noise (a flooding peer
    // must not grow the buffer).
    const auto last = std::find(pending_.rbegin(), pending_.rend(), kTerminator);
    // Counts the bytes after the last FF, or all of them if there is none.
    const auto unterminated = static_cast<std::size_t>(last - pending_.rbegin());
    if (unterminated > kLongestPacket) {
        // Drops the oldest bytes of the unfinished tail and keeps the newest kLongestPacket.
        // Complete packets ahead of the tail stay for Next.
        pending_.erase(pending_.end() - static_cast<std::ptrdiff_t>(unterminated),
                       pending_.end() - static_cast<std::ptrdiff_t>(kLongestPacket));
    }
}

// One Feed may complete several packets, so call this until it gives nothing. An unfinished packet
// stays in pending_ for the next Feed.
std::optional<Bytes> ViscaSplitter::Next() {
    const auto end = std::find(pending_.begin(), pending_.end(), kTerminator);
    if (end == pending_.end()) {
        return std::nullopt;
    }
    // Copied with its FF, which ParseViscaReply requires, and before the erase makes `end`
    // invalid.
    Bytes packet(pending_.begin(), end + 1);
    pending_.erase(pending_.begin(), end + 1);
    return packet;
}

ViscaReplyMatcher::ViscaReplyMatcher(const Bytes& command, bool sequenced) : sequenced_(sequenced) {
    // A broadcast (88) is answered by every camera: camera_ stays 0.
    if (!command.empty() && visca::IsCommandHeader(command[0]) &&
        visca::CommandAddress(command[0]) != visca::kBroadcast) {
        camera_ = visca::CommandAddress(command[0]);
    }
    if (command.size() < 2) {
        return;
    }
    if (command[1] == 0x09) {
        kind_ = CommandKind::kInquiry;
    } else if ((command[1] & 0xF0) == 0x20) {
        // The low half names the socket to cancel, so 21 sets socket_ to 1 before any reply has
        // come.
        kind_ = CommandKind::kCancel;
        socket_ = command[1] & 0x0F;
    }
}

ViscaReplyMatcher::Verdict ViscaReplyMatcher::Take(const ViscaReply& reply) {
    if (reply.kind == ViscaReplyKind::kNetworkChange || (camera_ != 0 && reply.camera != camera_)) {
        return Verdict::kNotOurs;
    }
    const bool ends =
        reply.kind == ViscaReplyKind::kCompletion || reply.kind == ViscaReplyKind::kError;
    switch (kind_) {
        case CommandKind::kInquiry:
            // Inquiries take no socket, so an ACK or an end in another socket belongs to some
            // other command.
            return ends && reply.socket == 0 ? Verdict::kFinal : Verdict::kNotOurs;
        case CommandKind::kCancel:
            // A cancel is ended by an error in the socket it named, as in 90 61 04 FF for socket
            // 1. The constructor has set socket_ for this kind, so it can be read without a check.
            return reply.kind == ViscaReplyKind::kError && reply.socket == *socket_
                       ? Verdict::kFinal
                       : Verdict::kNotOurs;
        case CommandKind::kCommand:
            break;
    }
    return TakeForCommand(reply);
}

// Before the ACK, an end in socket 0 is the command's (refused on arrival, or done at once like
// IF_Clear); an end in another socket is an earlier command's. After it, the command's socket.
ViscaReplyMatcher::Verdict ViscaReplyMatcher::TakeForCommand(const ViscaReply& reply) {
    if (!socket_) {
        if (reply.kind == ViscaReplyKind::kAck) {
            socket_ = reply.socket;
            return Verdict::kOurs;
        }
        // Only completions and errors get this far, since Take has turned away network changes.
        // With sequenced_ set, an end in any socket counts as this command's.
        return reply.socket == 0 || sequenced_ ? Verdict::kFinal : Verdict::kNotOurs;
    }
    // After an ACK in socket 1, a completion 51 or an error 61 is final, while 52 and a further
    // ACK are not ours.
    if (reply.kind != ViscaReplyKind::kAck && reply.socket == *socket_) {
        return Verdict::kFinal;
    }
    return Verdict::kNotOurs;
}

}  // namespace velandrix::transport
