// Hand-written encoders and decoders that the benchmarks set beside the library: the frames
// written plainly, as a host would write them for one protocol, and written as a library of
// one protocol builds them (a value type's constructor for Pelco-D, a packet appended to byte by
// byte for VISCA). They follow the public protocol tables; each is kept out of line, as code
// behind a call would be.
#ifndef VELANDRIX_BENCH_HAND_WRITTEN_H
#define VELANDRIX_BENCH_HAND_WRITTEN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velandrix::bench {

// Pelco-D, the way a host writes it: sync, address, two command bytes, pan and tilt speed, and
// the modulo-256 sum of bytes 2 to 6.
[[gnu::noinline]] inline int32_t EncodePelcoD(uint8_t address, uint8_t command1, uint8_t command2,
                                              uint8_t panSpeed, uint8_t tiltSpeed, uint8_t* out) {
    out[0] = 0xFF;
    out[1] = address;
    out[2] = command1;
    out[3] = command2;
    out[4] = panSpeed;
    out[5] = tiltSpeed;
    out[6] = static_cast<uint8_t>(address + command1 + command2 + panSpeed + tiltSpeed);
    return 7;
}

// A Pelco-D message as a library's value type holds it: made by a constructor from the
// address, the command and the data bytes, checked (address 1..255, speeds 0..0x3F or turbo),
// its check byte computed, then copied out.
class PelcoDMessage {
  public:
    static constexpr uint8_t kPanLeft = 0x04;

    PelcoDMessage(uint8_t address, uint8_t command1, uint8_t command2, uint8_t data1, uint8_t data2)
        : bytes_{0xFF, address, command1, command2, data1, data2, 0} {
        uint8_t sum = 0;
        for (std::size_t i = 1; i < 6; ++i) {
            sum = static_cast<uint8_t>(sum + bytes_[i]);
        }
        bytes_[6] = sum;
    }
    const uint8_t* Bytes() const { return bytes_; }
    static constexpr std::size_t kSize = 7;

  private:
    uint8_t bytes_[kSize];
};

// The constructor behind a call, with the checks a library's constructor makes; 0 when refused.
[[gnu::noinline]] inline int32_t ConstructPelcoDPanLeft(uint8_t address, uint8_t speed,
                                                        uint8_t* out) {
    if (address == 0 || (speed > 0x3F && speed != 0xFF)) {
        return 0;
    }
    const PelcoDMessage message(address, 0x00, PelcoDMessage::kPanLeft, speed, 0x00);
    std::memcpy(out, message.Bytes(), PelcoDMessage::kSize);
    return PelcoDMessage::kSize;
}

// A VISCA packet built as a C library builds it: a buffer and a length, the message appended
// byte by byte (each append checked against the room), the header and the terminator added when
// the packet is sent; the packet then copied into the caller's buffer.
struct ViscaPacket {
    uint8_t bytes[32];
    uint32_t length;
};

[[gnu::noinline]] inline void ViscaInit(ViscaPacket* packet) {
    packet->length = 1;  // room for the header
}

[[gnu::noinline]] inline void ViscaAppend(ViscaPacket* packet, uint8_t byte) {
    if (packet->length < sizeof(packet->bytes)) {
        packet->bytes[packet->length++] = byte;
    }
}

[[gnu::noinline]] inline int32_t ViscaSend(ViscaPacket* packet, uint8_t address, uint8_t* out) {
    packet->bytes[0] = static_cast<uint8_t>(0x80 | address);
    ViscaAppend(packet, 0xFF);
    std::memcpy(out, packet->bytes, packet->length);
    return static_cast<int32_t>(packet->length);
}

inline void ViscaAppendNibbles(ViscaPacket* packet, uint32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        ViscaAppend(packet, static_cast<uint8_t>(value >> shift & 0x0F));
    }
}

[[gnu::noinline]] inline int32_t LibraryViscaPanTilt(uint8_t address, uint8_t panSpeed,
                                                     uint8_t tiltSpeed, int32_t pan, int32_t tilt,
                                                     uint8_t* out) {
    ViscaPacket packet;
    ViscaInit(&packet);
    ViscaAppend(&packet, 0x01);
    ViscaAppend(&packet, 0x06);
    ViscaAppend(&packet, 0x02);
    ViscaAppend(&packet, panSpeed);
    ViscaAppend(&packet, tiltSpeed);
    ViscaAppendNibbles(&packet, static_cast<uint32_t>(pan));
    ViscaAppendNibbles(&packet, static_cast<uint32_t>(tilt));
    return ViscaSend(&packet, address, out);
}

[[gnu::noinline]] inline int32_t LibraryViscaZoom(uint8_t address, int32_t zoom, uint8_t* out) {
    ViscaPacket packet;
    ViscaInit(&packet);
    ViscaAppend(&packet, 0x01);
    ViscaAppend(&packet, 0x04);
    ViscaAppend(&packet, 0x47);
    ViscaAppendNibbles(&packet, static_cast<uint32_t>(zoom));
    return ViscaSend(&packet, address, out);
}

// The same frames written plainly.
[[gnu::noinline]] inline int32_t EncodeViscaPanTilt(uint8_t address, uint8_t panSpeed,
                                                    uint8_t tiltSpeed, int32_t pan, int32_t tilt,
                                                    uint8_t* out) {
    out[0] = static_cast<uint8_t>(0x80 | address);
    out[1] = 0x01;
    out[2] = 0x06;
    out[3] = 0x02;
    out[4] = panSpeed;
    out[5] = tiltSpeed;
    for (int i = 0; i < 4; ++i) {
        out[6 + i] = static_cast<uint8_t>(static_cast<uint32_t>(pan) >> (12 - 4 * i) & 0x0F);
        out[10 + i] = static_cast<uint8_t>(static_cast<uint32_t>(tilt) >> (12 - 4 * i) & 0x0F);
    }
    out[14] = 0xFF;
    return 15;
}

[[gnu::noinline]] inline int32_t EncodeViscaZoom(uint8_t address, int32_t zoom, uint8_t* out) {
    out[0] = static_cast<uint8_t>(0x80 | address);
    out[1] = 0x01;
    out[2] = 0x04;
    out[3] = 0x47;
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(zoom) >> (12 - 4 * i) & 0x0F);
    }
    out[8] = 0xFF;
    return 9;
}

[[gnu::noinline]] inline int32_t EncodeViscaInquiry(uint8_t address, uint8_t* out) {
    out[0] = static_cast<uint8_t>(0x80 | address);
    out[1] = 0x09;
    out[2] = 0x06;
    out[3] = 0x12;
    out[4] = 0xFF;
    return 5;
}

struct Decoded {
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
};

// The VISCA pan-tilt reply of camera 1, 90 50 0p 0p 0p 0p 0t 0t 0t 0t FF, signed 16-bit values.
[[gnu::noinline]] inline bool DecodeViscaPanTilt(const uint8_t* data, std::size_t count,
                                                 Decoded& out) {
    if (count < 11 || data[0] != 0x90 || data[1] != 0x50 || data[10] != 0xFF) {
        return false;
    }
    uint32_t pan = 0;
    uint32_t tilt = 0;
    for (int i = 0; i < 4; ++i) {
        pan = pan << 4 | (data[2 + i] & 0x0Fu);
        tilt = tilt << 4 | (data[6 + i] & 0x0Fu);
    }
    out.pan = static_cast<int16_t>(pan);
    out.tilt = static_cast<int16_t>(tilt);
    return true;
}

// DynaColor replies: six-byte frames 00 01 09 (pan), 00 01 0A (tilt), 00 01 B2 (zoom lens
// position 878 x (unit - 1)), the value low byte first, found anywhere. Takes the values of the
// frame at `frame` (00 01 already seen); false when its third byte is no reply's.
inline bool TakeDynaColorFrame(const uint8_t* frame, Decoded& units) {
    const int32_t value = frame[3] | frame[4] << 8;
    if (frame[2] == 0x09) {
        units.pan = value;
    } else if (frame[2] == 0x0A) {
        units.tilt = value;
    } else if (frame[2] == 0xB2) {
        units.zoom = value % 878 == 0 && value / 878 < 37 ? value / 878 + 1 : 0;
    } else {
        return false;
    }
    return true;
}

[[gnu::noinline]] inline bool DecodeDynaColor(const uint8_t* data, std::size_t count,
                                              Decoded& units) {
    for (std::size_t b = 0; b + 6 <= count;) {
        const bool frame =
            data[b] == 0x00 && data[b + 1] == 0x01 && TakeDynaColorFrame(data + b, units);
        b += frame ? 6 : 1;
    }
    return true;
}

// The same replies found by memchr: each 0x00 that may begin a frame is found by a call, the
// bytes between are never looked at one by one.
[[gnu::noinline]] inline bool DecodeDynaColorByMemchr(const uint8_t* data, std::size_t count,
                                                      Decoded& units) {
    for (std::size_t b = 0; b + 6 <= count;) {
        const void* next = std::memchr(data + b, 0x00, count - 5 - b);
        if (next == nullptr) {
            break;
        }
        b = static_cast<std::size_t>(static_cast<const uint8_t*>(next) - data);
        const bool frame = data[b + 1] == 0x01 && TakeDynaColorFrame(data + b, units);
        b += frame ? 6 : 1;
    }
    return true;
}

}  // namespace velandrix::bench

#endif
