/*
 * Gathers the replies to one command from a line. NextPacket feeds the bytes that the line reads
 * to a splitter until a packet comes out; Await parses each packet and lets a matcher decide
 * whether it answers the command and ends the exchange. The splitter is kept between calls, so a
 * packet already in it is returned without a read.
 */
#include "transport/visca_exchange.h"

#include "deadline.h"
#include "errors.h"

namespace velandrix::transport {

Result<Bytes> ViscaReplyReader::NextPacket(Duration timeout, const StopFlag* stop) {
    const Deadline deadline(timeout);
    for (;;) {
        if (std::optional<Bytes> packet = splitter_.Next()) {
            return std::move(*packet);
        }
        if (deadline.Passed()) {
            return WaitError(Wait::kTimedOut, line_.Name(), timeout);
        }
        Result<Bytes> bytes = line_.Read(deadline.Left(), stop);
        if (!bytes) {
            // Read knows only the time that was left, say 120 of 500 ms; the error is made anew to
            // name the whole timeout.
            if (bytes.GetError().kind == ErrorKind::kTimeout) {
                return WaitError(Wait::kTimedOut, line_.Name(), timeout);
            }
            return bytes.GetError();
        }
        splitter_.Feed(bytes.Value());
    }
}

ViscaExchange ViscaReplyReader::AwaitCompletion(const Bytes& command, Duration timeout,
                                                const StopFlag* stop) {
    return Await(command, timeout, stop, false);
}

ViscaExchange ViscaReplyReader::AwaitAck(const Bytes& command, Duration timeout,
                                         const StopFlag* stop) {
    return Await(command, timeout, stop, true);
}

ViscaExchange ViscaReplyReader::Await(const Bytes& command, Duration timeout, const StopFlag* stop,
                                      bool untilAck) {
    // One deadline covers the whole exchange: if the ack takes 300 of 1000 ms, 700 remain for the
    // completion.
    const Deadline deadline(timeout);
    ViscaReplyMatcher matcher(command, sequenced_);
    ViscaExchange exchange;
    for (;;) {
        Result<Bytes> packet = NextPacket(deadline.Left(), stop);
        if (!packet) {
            exchange.failure = packet.GetError();
            if (exchange.failure->kind == ErrorKind::kTimeout) {
                exchange.failure->message =
                    std::string(exchange.replies.empty() ? "no reply" : "no completion") +
                    " from " + line_.Name() + " within " + Milliseconds(timeout);
            }
            return exchange;
        }
        const Result<ViscaReply> reply = ParseViscaReply(packet.Value());
        // A packet that does not parse is skipped; the deadline still bounds the wait.
        if (!reply) {
            continue;
        }
        const ViscaReplyMatcher::Verdict verdict = matcher.Take(reply.Value());
        if (verdict != ViscaReplyMatcher::Verdict::kNotOurs) {
            exchange.replies.push_back(reply.Value());
        }
        // With untilAck the first reply that is ours ends the wait, final or not.
        if (verdict == ViscaReplyMatcher::Verdict::kFinal ||
            (untilAck && verdict == ViscaReplyMatcher::Verdict::kOurs)) {
            return exchange;
        }
    }
}

}  // namespace velandrix::transport
