// VISCA replies understood, without any I/O: a reply packet parsed and named, a stream cut
// into packets, and the rule that ties replies to the command that caused them.
//
// Replies of camera n (1-7) start y0 with y = n + 8: ACK y0 4z FF, completion y0 5z FF (an
// inquiry's completion carries data: y0 50 .. FF), error y0 6z ee FF, network change y0 38 FF;
// z is the socket that the camera runs the command in (0 for inquiries and for commands
// refused on arrival).
#ifndef VELANDRIX_TRANSPORT_VISCA_REPLY_H
#define VELANDRIX_TRANSPORT_VISCA_REPLY_H

#include <optional>
#include <string>
#include <string_view>

#include "transport/line.h"

namespace velandrix::transport {

enum class ViscaReplyKind { kAck, kCompletion, kError, kNetworkChange };

struct ViscaReply {
    ViscaReplyKind kind = ViscaReplyKind::kAck;
    int camera = 0;     // 1-7
    int socket = 0;     // z; 0 for a network change
    uint8_t error = 0;  // ee of an error
    Bytes data;         // what an inquiry's completion carries between 5z and FF
};

// One packet, up to and with its FF. Errors (kProtocol): "90 41 is not a VISCA reply: ...".
Result<ViscaReply> ParseViscaReply(const Bytes& packet);

// "message length", "syntax", "buffer full", "cancelled", "no socket", "not executable";
// empty for another code.
std::string_view ViscaErrorName(uint8_t code);

// "ack 1", "completion 1", "completion 0 with data 01 02 03 04", "error 1: syntax",
// "error 0: code 7E", "network change".
std::string Describe(const ViscaReply& reply);

// Cuts bytes as they arrive into packets, each up to and with its FF, whether a packet comes
// in pieces over several reads or several come in one.
class ViscaSplitter {
  public:
    void Feed(const Bytes& bytes);
    // The next whole packet, or nothing until more bytes are fed.
    std::optional<Bytes> Next();
    // The start of a packet whose FF has not come yet.
    const Bytes& Pending() const { return pending_; }

  private:
    Bytes pending_;
};

// Ties replies to one command. Over a serial line the command's ACK tells its socket, and its
// completion or error comes with that socket, perhaps after replies to earlier commands (other
// sockets); an inquiry is answered in socket 0 without an ACK; a cancel (8x 2z FF) ends with an
// error in socket z. Replies from another camera than the one addressed (unless broadcast 88)
// and network changes belong to no command. Over IP the sequence number has already sorted the
// replies (`sequenced`): the same rule holds, except that a completion or error in any socket
// before an ACK is the command's own, a completion that came without its ACK.
class ViscaReplyMatcher {
  public:
    enum class Verdict {
        kNotOurs,  // a reply to another command
        kOurs,     // a reply to the command, more to come (its ACK)
        kFinal,    // its completion or error: the last reply to it
    };

    explicit ViscaReplyMatcher(const Bytes& command, bool sequenced = false);
    Verdict Take(const ViscaReply& reply);

  private:
    enum class CommandKind { kCommand, kInquiry, kCancel };

    Verdict TakeForCommand(const ViscaReply& reply);

    CommandKind kind_ = CommandKind::kCommand;
    int camera_ = 0;             // 0: broadcast, any camera
    std::optional<int> socket_;  // the command's socket once known
    bool sequenced_ = false;
};

}  // namespace velandrix::transport

#endif
