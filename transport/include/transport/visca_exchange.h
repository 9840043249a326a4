// Waiting for the replies to a VISCA command on a line: the packets are cut from what the line
// delivers (a serial or TCP stream, or the VISCA packets of a VISCA over IP controller) and
// tied to the command by ViscaReplyMatcher. Every wait ends within its timeout.
#ifndef VELANDRIX_TRANSPORT_VISCA_EXCHANGE_H
#define VELANDRIX_TRANSPORT_VISCA_EXCHANGE_H

#include <optional>
#include <vector>

#include "transport/line.h"
#include "transport/visca_reply.h"

namespace velandrix::transport {

struct ViscaExchange {
    std::vector<ViscaReply> replies;  // the replies to the command, in the order they came
    // Why its last reply did not come: "no completion from HOST:PORT within 1000 ms"
    // (kTimeout; "no reply ..." when nothing of it came), kInterrupted, kClosed, kSystem.
    std::optional<Error> failure;

    // The command completed: no failure, and its last reply is a completion.
    bool Succeeded() const {
        return !failure && !replies.empty() && replies.back().kind == ViscaReplyKind::kCompletion;
    }
};

// Reads VISCA packets from a line. It keeps what came after a packet for the next call, so one
// reader serves a line for as long as the line lives.
class ViscaReplyReader {
  public:
    // `sequenced`: the line is a VISCA over IP controller, whose replies are those of the last
    // message sent (ViscaReplyMatcher).
    explicit ViscaReplyReader(Line& line, bool sequenced = false)
        : line_(line), sequenced_(sequenced) {}

    // The next whole packet, within `timeout`: for a monitor. The line's errors, and kTimeout
    // "nothing from NAME within N ms".
    Result<Bytes> NextPacket(Duration timeout, const StopFlag* stop = nullptr);

    // Reads until the completion or error of `command`, the last packet written to the line,
    // skipping packets that are not replies to it (and bytes that are no VISCA reply).
    ViscaExchange AwaitCompletion(const Bytes& command, Duration timeout,
                                  const StopFlag* stop = nullptr);
    // Reads until the first reply of `command`: its ACK, or its completion or error where no ACK
    // comes first; for a controller that paces its commands. The replies read are returned.
    ViscaExchange AwaitAck(const Bytes& command, Duration timeout, const StopFlag* stop = nullptr);

  private:
    ViscaExchange Await(const Bytes& command, Duration timeout, const StopFlag* stop,
                        bool untilAck);

    Line& line_;
    bool sequenced_;
    ViscaSplitter splitter_;
};

}  // namespace velandrix::transport

#endif
