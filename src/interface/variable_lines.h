// Frames of a definition's variable-speed lines (VPANLEFT, VMOVEUPRIGHT, VZOOMIN ... whose
// bytes hold P_SP, T_SP, Z_SP), read back from the text itself: the line's fixed bytes and its
// address byte as they stand, each speed byte read out (the bits outside its "|0xNN", which must
// be set, and a speed within the axis's range or its turbo), and the check bytes verified by
// building the line again with the speeds read and comparing. Whatever protocol the text
// speaks; nothing is allocated per frame. Where the core sends a pan-tilt move and a zoom move as
// one frame (one stop ends every axis, Samsung), the frame of a variable pan-tilt line ORed with
// a fixed zoom line is read as both moves.
//
//     velandrix::VariableLineReader reader(camera);
//     if (auto read = reader.Match(bytes, count)) {
//         // read->fields.actions[0].function is "PANLEFT", read->fields.speeds.pan 0x20
//     }
#ifndef VELANDRIX_INTERFACE_VARIABLE_LINES_H
#define VELANDRIX_INTERFACE_VARIABLE_LINES_H

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "command/address_field.h"
#include "command/command_assembler.h"
#include "command/move_table.h"
#include "command/speed_fields.h"
#include "interface/camera.h"
#include "interface/protocol_fields.h"

namespace velandrix {

// A frame of a variable-speed line: its move (the line's function without the V, and the zoom
// move ORed into it, if any), its speeds by axis (zoom's as the lens speed; turbo where the pan
// speed is the pan turbo), its length, and the camera address it carries (none where every
// camera gets these bytes).
struct VariableReading {
    FieldReading fields;
    std::optional<int32_t> address;
    int32_t zoomParameter = 0;  // of the fixed zoom line ORed in: the second action
};

class VariableLineReader {
  public:
    // The usable variable-speed lines of the camera's definition: those whose speeds all have
    // their range and that build. The camera must outlive the reader and keep its definition.
    explicit VariableLineReader(Camera& camera);

    // The longest frame of a variable-speed line at the start of the `count` bytes at `data`.
    std::optional<VariableReading> Match(const uint8_t* data, std::size_t count) const;
    // The speed bytes that `length` bytes at `data` carry where the variable-speed line of move
    // `function` puts them, without checking anything else: how a fixed line of that move
    // compares with the variable one. None where the move has no such line of that length.
    std::optional<FieldSpeeds> SpeedsAt(std::string_view function, const uint8_t* data,
                                        std::size_t length) const;
    // Whether the `count` bytes can begin a longer frame of a variable-speed line: its fixed
    // bytes among them are the line's.
    bool CouldBegin(const uint8_t* data, std::size_t count) const;
    std::size_t LongestLength() const { return lines_.empty() ? 0 : lines_.front().fields.Count(); }
    bool Empty() const { return lines_.empty(); }

  private:
    struct Line {
        const MoveFunction* move;
        SpeedFields fields;
        std::array<uint8_t, kMaxCommandBytes> base;  // with every speed 0
        std::bitset<kMaxCommandBytes> fixed;         // bytes that are the same in every frame
        bool addressed;                              // the address byte differs by camera
        // A zoom move's fixed line ORed into the line's bytes, as one frame of both moves.
        const MoveFunction* zoom = nullptr;
        int32_t zoomParameter = 0;
        std::array<uint8_t, kMaxCommandBytes> zoomBytes{};
    };

    bool Prepare(Line& line) const;
    void AddMergedLines(Camera& camera);
    // The first `plain` lines of pan-tilt, each with the zoom line's frame ORed in.
    void AddMerged(const MoveFunction& zoom, int32_t parameter, const Frame& frame,
                   std::size_t plain);
    // Whether the first `count` bytes at `data` (at most the line's) are the line's where fixed.
    static bool HasFixedBytes(const Line& line, const uint8_t* data, std::size_t count);
    enum class Checking { kNone, kOrAndRange };
    bool ReadSpeeds(const Line& line, const uint8_t* data, Checking checking,
                    std::array<uint8_t, kSpeedAxisCount>& speeds) const;
    std::optional<int32_t> AddressIn(const Line& line, const uint8_t* data) const;
    bool Rebuilds(const Line& line, const uint8_t* data,
                  const std::array<uint8_t, kSpeedAxisCount>& speeds,
                  std::optional<int32_t> address) const;
    FieldSpeeds SpeedsOf(const Line& line,
                         const std::array<uint8_t, kSpeedAxisCount>& speeds) const;

    std::array<std::optional<SpeedRange>, kSpeedAxisCount> ranges_;
    CommandAssembler commands_;
    std::optional<AddressField> address_;
    std::optional<std::size_t> checkPosition_;  // from 0
    std::vector<Line> lines_;                   // longest first
};

// The speed byte that sets the rate of move `function`: pan for a move that pans, tilt for one
// that only tilts, the lens speed for the lens; -1 when the frame has none.
int32_t KeySpeed(std::string_view function, const FieldSpeeds& speeds);

}  // namespace velandrix

#endif
