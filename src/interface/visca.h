// What a VISCA packet is, for every layer that reads or writes one: the tools (send, control,
// the simulator, the bridge through the camera actions), the transport's reply parser and the
// frame recogniser.
//
// A packet is a header byte, a message and the terminator FF: at least three bytes, and the
// terminator is its only FF. A command's header is 8x with x the camera address, 1 to 7, or 88
// for a broadcast to every camera on the chain; a reply's header is y0 with y = address + 8, from
// 90 (camera 1) to F0 (camera 7). Any other first byte (80, 89 to 8F, ...) begins no packet.
//
//     if (velandrix::visca::IsCommandPacket(bytes.data(), bytes.size())) {
//         const int32_t camera = velandrix::visca::CommandAddress(bytes[0]);  // 1-7, 8 all
//     }
#ifndef VELANDRIX_INTERFACE_VISCA_H
#define VELANDRIX_INTERFACE_VISCA_H

#include <cstddef>
#include <cstdint>

namespace velandrix {

class Camera;

namespace visca {

constexpr uint8_t kTerminator = 0xFF;
constexpr int32_t kFirstCamera = 1;
constexpr int32_t kLastCamera = 7;
constexpr int32_t kBroadcast = 8;  // the address of a command header 88
constexpr std::size_t kShortestPacket = 3;

// The header of a command to camera `address` (1-7, or kBroadcast).
constexpr uint8_t CommandHeader(int32_t address) {
    return static_cast<uint8_t>(0x80 + address);
}

constexpr bool IsCommandHeader(uint8_t byte) {
    return byte >= CommandHeader(kFirstCamera) && byte <= CommandHeader(kBroadcast);
}

// The camera address of a command header: 1-7, or kBroadcast.
constexpr int32_t CommandAddress(uint8_t header) {
    return header & 0x0F;
}

// The header of a reply from camera `address` (1-7).
constexpr uint8_t ReplyHeader(int32_t address) {
    return static_cast<uint8_t>((address + 8) << 4);
}

constexpr bool IsReplyHeader(uint8_t byte) {
    return (byte & 0x0F) == 0 && byte >= ReplyHeader(kFirstCamera) &&
           byte <= ReplyHeader(kLastCamera);
}

// The camera address of a reply header: 1-7.
constexpr int32_t ReplyAddress(uint8_t header) {
    return (header >> 4) - 8;
}

// Whether the `count` bytes at `data` end as a packet does: at least three, the last FF and no
// FF before it. The header is not looked at.
constexpr bool HasPacketShape(const uint8_t* data, std::size_t count) {
    if (count < kShortestPacket || data[count - 1] != kTerminator) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (data[i] == kTerminator) {
            return false;
        }
    }
    return true;
}

constexpr bool IsCommandPacket(const uint8_t* data, std::size_t count) {
    return HasPacketShape(data, count) && IsCommandHeader(data[0]);
}

constexpr bool IsReplyPacket(const uint8_t* data, std::size_t count) {
    return HasPacketShape(data, count) && IsReplyHeader(data[0]);
}

}  // namespace visca

// Whether a definition speaks VISCA: every relative command it builds for camera 1 is a command
// packet, and there is at least one. The bytes decide, not the definition's name, so that a file
// of one's own counts as well. `send` then reads a camera's answers as VISCA replies and the
// simulator answers as a VISCA camera does.
bool SpeaksVisca(Camera& camera);

}  // namespace velandrix

#endif
