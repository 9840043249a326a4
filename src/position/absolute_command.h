// Absolute-position commands and the position request, built from a template of the loaded
// definition whose items mix hexadecimal bytes with placeholders (P_LO, T_H1, Z_HI, Z_L2, CHEK,
// ...).
#ifndef VELANDRIX_POSITION_ABSOLUTE_COMMAND_H
#define VELANDRIX_POSITION_ABSOLUTE_COMMAND_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "definition/limits.h"
#include "position/template_items.h"
#include "position/zoom_table.h"

namespace velandrix {

class CProtocol;

// The target and the options of one command.
struct AbsoluteRequest {
    int32_t pan = 0;  // device units; only the low 16 bits are sent, as two's complement
    int32_t tilt = 0;
    // The zoom unit: the bytes of its ABSZOOM row (Z_LO, Z_HI), its own low 16 bits as nibbles
    // (Z_H1 to Z_L2).
    int32_t zoom = 0;
    int32_t zoomMode = 0;  // 0 sends the zoom row's bytes, anything else 0x00 0x00; not nibbles
    uint8_t counterClockwise = 0;  // exactly 1 ORs the PANCOUNTERCLOCK mask into the pan value
};

// Where the address byte goes and what it is.
struct AddressByte {
    int32_t position = 0;  // 1-based, as ADDRIDPOS counts
    uint8_t value = 0;
};

struct AbsoluteCommand {
    std::array<uint8_t, kMaxTemplateItems> bytes{};
    std::size_t count = 0;  // the number of template items, which is the length sent
};

// A template read once: each item classified, the bytes of its hexadecimal items and of the
// address placed, where each placeholder and check byte goes, the PANCOUNTERCLOCK mask. A command
// is then those bytes with the placeholders' values and the check bytes written in.
class CompiledTemplate {
  public:
    // False for a template of more than 128 items or an address position outside 1..128.
    bool Compile(const CProtocol& definition, std::string_view templateText, AddressByte address);
    // Whether commands read the zoom table (the template holds Z_LO or Z_HI).
    bool ReadsZoomRows() const { return readsZoomRows_; }
    // Whether the template holds no placeholder that a command fills: then every command is
    // the same, ConstantBytes() and its Length().
    bool IsConstant() const { return placeholderCount_ == 0; }
    const uint8_t* ConstantBytes() const { return fixed_.data(); }
    std::size_t Length() const { return count_; }
    // Writes the command into `bytes` (room for kMaxTemplateItems; the items and the address
    // byte written, the rest left as it was) and gives its length, as BuildAbsoluteCommand
    // describes.
    std::size_t Build(const CProtocol& definition, const ZoomRowTable& zoomRows,
                      const AbsoluteRequest& request, uint8_t* bytes) const;

  private:
    // A placeholder's byte: the bits `mask` of the command's value word shifted down by `shift`,
    // added to the sum when `summed` is 0xFF.
    struct Placeholder {
        uint8_t index;
        uint8_t shift;
        uint8_t mask;
        uint8_t summed;
    };
    static constexpr int16_t kNoCheck = -1;

    static uint8_t ValueByte(uint64_t values, Placeholder placeholder) {
        return static_cast<uint8_t>(values >> placeholder.shift) & placeholder.mask;
    }

    // Writes the check bytes at their items.
    void WriteChecks(uint8_t* bytes, uint8_t xorByte, uint8_t sumByte) const;

    // The hexadecimal items' bytes and the address byte; 0x00 at every other item, but the
    // check bytes of a constant template.
    std::array<uint8_t, kMaxTemplateItems> fixed_{};
    // The placeholders but one at the address position, which the address byte covers.
    std::array<Placeholder, kMaxTemplateItems> placeholders_{};
    uint8_t placeholderCount_ = 0;
    uint8_t count_ = 0;               // 1..128
    uint8_t written_ = 0;             // the items and the address byte: count_ or more
    int16_t xorPosition_ = kNoCheck;  // the last CHEK item
    int16_t sumPosition_ = kNoCheck;  // the last SUM item
    uint8_t fixedXor_ = 0;            // of fixed_[0..count-1]
    uint8_t fixedSum_ = 0;            // of fixed_[1..count-1]
    bool readsZoomRows_ = false;
    uint32_t counterClockwiseMask_ = 0;
};

// Fills `command` from `templateText`: each item gives its byte at its index (an item that is
// neither a placeholder nor holds "0x" gives 0x00), then the address byte is written over its
// position (beyond the count it is written but not sent), then the XOR of bytes 0..count-1 goes
// to the last CHEK item and the sum of bytes 1..count-1 to the last SUM item, both computed
// with the check items still 0x00. False, with `command` unspecified, for a template of more
// than 128 items or an address position outside 1..128. Compiles the template for this one
// command.
bool BuildAbsoluteCommand(const CProtocol& definition, std::string_view templateText,
                          const AbsoluteRequest& request, AddressByte address,
                          AbsoluteCommand& command);

}  // namespace velandrix

#endif
