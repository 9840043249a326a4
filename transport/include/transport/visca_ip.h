// VISCA over IP: each UDP datagram is an 8-byte header and a payload. The header holds the
// payload type (2 bytes), the payload length (2 bytes, big-endian) and a sequence number
// (4 bytes, big-endian) that the controller counts up with each message and that the camera's
// replies carry back. The control command 01 (RESET) sets the count back to 0 and is answered
// by the control reply 01; a camera reports trouble by the control reply 0F 01 (sequence
// number) or 0F 02 (message type or length). Cameras listen on UDP port 52381.
//
// The two sides are Lines that carry VISCA packets: ViscaIpController over a UDP client line,
// ViscaIpCamera over a UDP listener (for a simulator).
#ifndef VELANDRIX_TRANSPORT_VISCA_IP_H
#define VELANDRIX_TRANSPORT_VISCA_IP_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transport/line.h"
#include "transport/recent_peers.h"
#include "transport/sockets.h"

namespace velandrix::transport {

constexpr uint16_t kViscaIpPort = 52381;
constexpr std::size_t kViscaIpHeaderSize = 8;

enum class PayloadType : uint16_t {
    kCommand = 0x0100,
    kInquiry = 0x0110,
    kReply = 0x0111,
    kDeviceSetting = 0x0120,
    kControlCommand = 0x0200,
    kControlReply = 0x0201,
};

struct ViscaIpMessage {
    PayloadType type = PayloadType::kCommand;
    uint32_t sequence = 0;
    Bytes payload;
};

Bytes EncodeViscaIp(const ViscaIpMessage& message);

// Errors (kProtocol): a datagram shorter than the header, a payload length that is not the
// rest of the datagram, an unknown payload type.
Result<ViscaIpMessage> DecodeViscaIp(const Bytes& datagram);

// "command", "inquiry", "reply", "device setting", "control command", "control reply".
std::string_view PayloadTypeName(PayloadType type);

// How a VISCA packet goes over IP: an inquiry (8x 09 ...) as kInquiry, anything else as
// kCommand.
PayloadType PayloadTypeFor(const Bytes& viscaPacket);

// The controller side. Writes send one VISCA packet each with the next sequence number; reads
// return the VISCA packet of each reply that carries the sequence number of the last message
// sent, skipping stale replies and datagrams that are no VISCA over IP. A camera's report of
// trouble (control command 0F yy) is a kProtocol error of the read.
class ViscaIpController final : public Line {
  public:
    explicit ViscaIpController(std::unique_ptr<Line> datagrams)
        : datagrams_(std::move(datagrams)) {}

    // Sends RESET and waits for its control reply; then the count starts again at 0. Errors:
    // kTimeout "no reply from HOST:PORT to the sequence reset within N ms", the line's errors.
    Result<void> ResetSequence(Duration timeout);

    // Sends `payload` as a message of `type` (a device setting command, say).
    Result<void> Send(PayloadType type, const Bytes& payload, Duration timeout);

    Result<void> Write(const Bytes& packet, Duration timeout) override {
        return Send(PayloadTypeFor(packet), packet, timeout);
    }
    Result<Bytes> Read(Duration timeout, const StopFlag* stop = nullptr) override;
    void Close() override { datagrams_->Close(); }
    std::string Name() const override { return datagrams_->Name(); }

    // The sequence number that the next message will carry.
    uint32_t NextSequence() const { return next_; }

  private:
    // The next message of `type` with the last message's sequence number.
    Result<ViscaIpMessage> Receive(PayloadType type, Duration timeout, const StopFlag* stop);

    std::unique_ptr<Line> datagrams_;
    uint32_t next_ = 0;
    uint32_t last_ = 0;
};

// The camera side, over a UDP listener. Reads return the VISCA packet of each command, inquiry
// or device setting command from any controller; a RESET is answered here with its control
// reply, and reading goes on. So are faults, as a camera reports them, with the sequence number
// of the datagram at fault: 0F 02 for a payload type that is unknown or no request, or a
// payload length that is not the rest of the datagram; 0F 01 for a request whose sequence
// number is not above the last of its controller (since its last RESET). Such a request is
// not passed on. Writes send a VISCA reply to the controller of the last read with
// the sequence number of its request; WriteTo answers another controller with the sequence
// number of its own last request, so that each controller is counted apart.
class ViscaIpCamera final : public ListeningLine {
  public:
    explicit ViscaIpCamera(std::unique_ptr<ListeningLine> datagrams)
        : datagrams_(std::move(datagrams)) {}

    Result<void> Write(const Bytes& reply, Duration timeout) override {
        return WriteTo(LastPeer(), reply, timeout);
    }
    Result<void> WriteTo(const std::string& peer, const Bytes& reply, Duration timeout) override;
    // The sequence number of the last request of `peer`; none before it has sent one.
    std::optional<uint32_t> LastSequence(const std::string& peer) const;
    // A reply to the request of `peer` that carried `sequence`, sent after later requests (a
    // completion once a move has ended).
    Result<void> ReplyTo(const std::string& peer, uint32_t sequence, const Bytes& reply,
                         Duration timeout);
    Result<Bytes> Read(Duration timeout, const StopFlag* stop = nullptr) override;
    void Close() override { datagrams_->Close(); }
    std::string Name() const override { return datagrams_->Name(); }
    std::string LastPeer() const override { return datagrams_->LastPeer(); }
    Endpoint LocalEndpoint() const override { return datagrams_->LocalEndpoint(); }

  private:
    Result<Bytes> Answer(const Bytes& datagram);
    Result<Bytes> Reply(PayloadType type, uint32_t sequence, const Bytes& payload);

    std::unique_ptr<ListeningLine> datagrams_;
    // Each controller's last request, and whether it reset its count since; the most recent
    // controllers only, so that any number of senders takes bounded room.
    struct PeerSequence {
        std::optional<uint32_t> last;
        bool reset = false;
    };
    RecentPeers<PeerSequence> sequences_;
};

}  // namespace velandrix::transport

#endif
