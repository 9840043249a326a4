// Frames read by the fields of their protocol, not by the bytes of a definition's lines: the
// direction bits and speed bytes of Pelco-D and Pelco-P, the command bytes of VISCA with any
// speed. A controller sends speeds between a text's steps, turbo, presets beyond its lines or a
// VISCA stop that carries the last speeds; these readers understand every valid frame of the
// three public protocols (their tables are summarised in the protocol notes of the project).
//
//     const velandrix::ProtocolFamily family = velandrix::FamilyOf(camera);
//     if (auto read = velandrix::ReadFields(family, bytes, count)) {
//         // read->actions[0].function is "PANLEFT", read->speeds.pan 0x2A
//     }
#ifndef VELANDRIX_INTERFACE_PROTOCOL_FIELDS_H
#define VELANDRIX_INTERFACE_PROTOCOL_FIELDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velandrix {

class Camera;

enum class ProtocolFamily { kNone, kPelcoD, kPelcoP, kVisca };

// The VISCA messages that no definition line builds and every VISCA camera answers.
namespace visca_messages {
constexpr std::string_view kAddressSet = "ADDRESSSET";      // 88 30 0z FF
constexpr std::string_view kInterfaceClear = "IFCLEAR";     // 8x 01 00 01 FF
constexpr std::string_view kPowerInquiry = "POWERINQUIRY";  // 8x 09 04 00 FF
}  // namespace visca_messages

// One thing a frame asks: a move function, a stop line (PANTILTSTOP, ZOOMSTOP, ...),
// PRESETSET, PRESETGOTO, PRESETCLEAR, PANTILTHOME, or a VISCA message above; `number` is the
// preset number as the frame carries it (Pelco data 2, VISCA memory), or the z of an address set.
struct FieldAction {
    std::string_view function;
    int32_t number = 0;
};

// The speed bytes as the frame carries them; none where the frame has no such field.
struct FieldSpeeds {
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> lens;  // VISCA's zoom and focus speed p
    bool turbo = false;           // Pelco's pan speed FF (D) or 40 (P)
};

// What one frame says. A Pelco frame may start a pan-tilt move and lens moves at once; a
// Pelco stop (no direction bit) stops pan, tilt and the lens.
struct FieldReading {
    std::size_t length = 0;
    int32_t address = 0;  // the address field as carried: Pelco's byte 2, VISCA's 1-7 or 8
    std::array<FieldAction, 4> actions{};
    std::size_t actionCount = 0;
    FieldSpeeds speeds;
};

// The frame of `family` at the start of the `count` bytes at `data`, when its fields make sense
// (the check byte right, one direction per axis, a command the tables give); none otherwise.
std::optional<FieldReading> ReadFields(ProtocolFamily family, const uint8_t* data,
                                       std::size_t count);
// Whether the `count` bytes can begin a frame of `family` that they do not yet hold.
bool CouldBeginFields(ProtocolFamily family, const uint8_t* data, std::size_t count);
// The family whose reader reads the definition's own pan-tilt moves (camera 1) as the same
// moves; kNone when none does. The bytes decide, not the definition's name.
ProtocolFamily FamilyOf(Camera& camera);

}  // namespace velandrix

#endif
