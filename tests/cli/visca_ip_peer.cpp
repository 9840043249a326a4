/*
 * Plays the camera's end of VISCA over IP: a background thread receives datagrams, splits the
 * 8-byte header from the payload and answers to the sender's port. Control commands are only
 * counted; other messages are recorded under the mutex before their replies go out, so a test that
 * has seen a reply also finds its command in the record. The thread runs from construction until
 * the destructor sets the stop flag and joins it.
 */
#include "visca_ip_peer.h"

#include <optional>

namespace velandrix::cli_test {

// The thread is the last member declared, so the socket, the flags and the mutex exist before
// Serve() uses them.
ViscaIpPeer::ViscaIpPeer(Answer answer, Bytes resetAnswer)
    : answer_(answer), resetAnswer_(std::move(resetAnswer)), thread_([this] { Serve(); }) {}

// Serve() checks the flag once per pass, so the join can wait for a receive of 20 ms and for
// replies still being sent.
ViscaIpPeer::~ViscaIpPeer() {
    stop_.store(true);
    thread_.join();
}

std::vector<ViscaIpPeer::Received> ViscaIpPeer::Commands() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

namespace {

// Big-endian: 0x00, 0x00, 0x01, 0x02 is 258. The caller has to make sure of 8 bytes.
uint32_t SequenceOf(const Bytes& datagram) {
    return static_cast<uint32_t>(datagram[4]) << 24 | static_cast<uint32_t>(datagram[5]) << 16 |
           static_cast<uint32_t>(datagram[6]) << 8 | datagram[7];
}

// A VISCA over IP message: type, payload length, sequence number, payload.
Bytes Message(uint16_t type, uint32_t sequence, const Bytes& payload) {
    Bytes message = {
        static_cast<uint8_t>(type >> 8),           static_cast<uint8_t>(type),
        static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size()),
        static_cast<uint8_t>(sequence >> 24),      static_cast<uint8_t>(sequence >> 16),
        static_cast<uint8_t>(sequence >> 8),       static_cast<uint8_t>(sequence)};
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

constexpr uint16_t kControlCommand = 0x0200;
constexpr uint16_t kControlReply = 0x0201;
constexpr uint16_t kReply = 0x0111;

}  // namespace

void ViscaIpPeer::Serve() {
    while (!stop_.load()) {
        const std::optional<test::Datagram> datagram = peer_.Receive(std::chrono::milliseconds(20));
        if (!datagram || datagram->bytes.size() < 8) {
            continue;
        }
        const Bytes& bytes = datagram->bytes;
        const uint16_t type = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        const uint32_t sequence = SequenceOf(bytes);
        const Bytes payload(bytes.begin() + 8, bytes.end());
        if (type == kControlCommand) {
            ++resets_;
            peer_.SendTo(datagram->fromPort, Message(kControlReply, sequence, resetAnswer_));
            continue;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back({payload, sequence, std::chrono::steady_clock::now()});
        }
        for (const Bytes& reply : answer_(payload)) {
            peer_.SendTo(datagram->fromPort, Message(kReply, sequence, reply));
        }
    }
}

}  // namespace velandrix::cli_test
