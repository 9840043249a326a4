// Absolute-position commands and the position request, built from a template of the loaded
// definition whose items mix hexadecimal bytes with placeholders (P_LO, T_H1, Z_HI, Z_L2, CHEK,
// ...).
#ifndef VELANDRIX_POSITION_ABSOLUTE_COMMAND_H
#define VELANDRIX_POSITION_ABSOLUTE_COMMAND_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "command/byte_store.h"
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
    // False for a template of more than 128 items, an address position outside 1..128, more
    // than kMaxTemplateFrames frames, or frames of which one is too short for the address byte.
    bool Compile(const CProtocol& definition, std::string_view templateText, AddressByte address);
    // Whether commands read the zoom table (the template holds Z_LO or Z_HI).
    bool ReadsZoomRows() const { return readsZoomRows_; }
    // Whether the template holds no placeholder that a command fills: then every command is
    // the same, ConstantBytes() and its Length().
    bool IsConstant() const { return placeholderCount_ == 0 && nibbleRunCount_ == 0; }
    const uint8_t* ConstantBytes() const { return fixed_.data(); }
    std::size_t Length() const { return count_; }
    // Whether Build writes no byte past the command's (the address byte stands within it).
    bool WritesOnlyItsItems() const { return written_ == count_; }
    // Whether every placeholder stands in a nibble run, at most one for each of pan, tilt and
    // zoom, without check bytes: then BuildValueRuns builds every command, reading nothing but
    // the request.
    bool WritesValueRunsOnly() const { return valueRunsOnly_; }
    std::size_t BuildValueRuns(const AbsoluteRequest& request, uint8_t* bytes) const {
        CopyCommandBytes(bytes, fixed_.data(), written_);
        if (valueRuns_[0] != kNoRun) {
            WriteValueRun(bytes, valueRuns_[0], PanField(request, counterClockwiseMask_));
        }
        WriteValueRun(bytes, valueRuns_[1], static_cast<uint16_t>(request.tilt));
        WriteValueRun(bytes, valueRuns_[2], static_cast<uint16_t>(request.zoom));
        return count_;
    }
    // Writes the command into `bytes` (room for kMaxTemplateItems; the items and the address
    // byte written, the rest left as it was) and gives its length, as BuildAbsoluteCommand
    // describes.
    // Inlined into the caller but for a template with check bytes.
    std::size_t Build(const CProtocol& definition, const ZoomRowTable& zoomRows,
                      const AbsoluteRequest& request, uint8_t* bytes) const {
        if (valueRunsOnly_) {
            return BuildValueRuns(request, bytes);
        }
        const ZoomBytes zoomRow = readsZoomRows_ && request.zoomMode == 0
                                      ? zoomRows.Of(definition, request.zoom)
                                      : ZoomBytes{};
        // The value word as its four 16-bit fields, which each run reads whole.
        const uint16_t fields[] = {PanField(request, counterClockwiseMask_),
                                   static_cast<uint16_t>(request.tilt),
                                   static_cast<uint16_t>(request.zoom),
                                   static_cast<uint16_t>(zoomRow.low | zoomRow.high << 8)};
        const uint64_t values = ValueWord(fields);
        // Past the written items a frame's room keeps what it held: nothing reads it.
        CopyCommandBytes(bytes, fixed_.data(), written_);
        if (xorPosition_ != kNoCheck || sumPosition_ != kNoCheck) {
            return BuildChecked(values, bytes);
        }
        // The counts are read once: the stores into `bytes` could otherwise change them.
        const NibbleRun* const runsEnd = nibbleRuns_.data() + nibbleRunCount_;
        const Placeholder* const end = placeholders_.data() + placeholderCount_;
        for (const NibbleRun* run = nibbleRuns_.data(); run != runsEnd; ++run) {
            const uint32_t word = NibbleBytes(fields[run->field]);
            std::memcpy(bytes + run->index, &word, sizeof word);
        }
        for (const Placeholder* placeholder = placeholders_.data(); placeholder != end;
             ++placeholder) {
            bytes[placeholder->index] = ValueByte(values, *placeholder);
        }
        return count_;
    }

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
    // Four nibble placeholders of one 16-bit value at four items in a row, its high nibble
    // first (P_H1 P_H2 P_L1 P_L2): written as one word.
    struct NibbleRun {
        uint8_t index;  // of the first item
        uint8_t field;  // the value's 16 bits in the value word: its bits 16 x field and up
    };

    // In a template without check bytes, takes the nibble runs out of the placeholders.
    void GatherNibbleRuns();
    // The nibble run at item `index` of a value, where the value has one.
    static void WriteValueRun(uint8_t* bytes, uint8_t index, uint16_t value) {
        if (index != kNoRun) {
            const uint32_t word = NibbleBytes(value);
            std::memcpy(bytes + index, &word, sizeof word);
        }
    }
    // The placeholders' bytes and the check bytes written over the fixed ones.
    std::size_t BuildChecked(uint64_t values, uint8_t* bytes) const;

    // The values of one command in one word, so that each placeholder's byte is a shift and a
    // mask of it: pan in bits 0..15, tilt in 16..31, the zoom unit (which the zoom nibbles carry)
    // in 32..47, the zoom table row's bytes in 48..55 (Z_LO) and 56..63 (Z_HI). The pan field,
    // with the PANCOUNTERCLOCK mask where the request asks for it:
    static uint16_t PanField(const AbsoluteRequest& request, uint32_t counterClockwiseMask) {
        uint32_t pan = static_cast<uint32_t>(request.pan);
        if (request.counterClockwise == 1) {
            pan |= counterClockwiseMask;
        }
        return static_cast<uint16_t>(pan);
    }

    // The four fields as one word, field k in bits 16k..16k+15; on a little-endian host the
    // word as memory holds the fields, so that the compiler may leave them there for the runs.
    static uint64_t ValueWord(const uint16_t (&fields)[4]) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint64_t values;
        std::memcpy(&values, fields, sizeof values);
        return values;
#else
        return uint64_t{fields[0]} | uint64_t{fields[1]} << 16 | uint64_t{fields[2]} << 32 |
               uint64_t{fields[3]} << 48;
#endif
    }

    // The four bytes of the nibbles of the low 16 bits of `value`, high nibble first, as a word
    // stored in memory order.
    static uint32_t NibbleBytes(uint64_t value) {
        // Nibble k to byte k, then the bytes reversed.
        uint32_t spread = static_cast<uint32_t>(value) & 0xFFFFu;
        spread = (spread | spread << 8) & 0x00FF00FFu;
        spread = (spread | spread << 4) & 0x0F0F0F0Fu;
        return __builtin_bswap32(spread);
    }

    // Writes the check bytes at their items.
    void WriteChecks(uint8_t* bytes, uint8_t xorByte, uint8_t sumByte) const;
    // In a template of several frames, reads the frames' bounds and check items; false when a
    // frame is too short for the address byte, which each frame carries at its own position.
    bool CompileFrames(std::string_view templateText, std::size_t addressIndex);
    // Writes each frame's check bytes, computed over the frame's own bytes.
    void WriteFrameChecks(uint8_t* bytes) const;

    // Where a frame of a template of several frames stands and where its check bytes go.
    struct FrameChecks {
        uint8_t start;  // the index of its first item
        uint8_t end;    // one past its last
        int16_t xorPosition;
        int16_t sumPosition;
    };

    // The hexadecimal items' bytes and the address byte; 0x00 at every other item, but the
    // check bytes of a constant template.
    std::array<uint8_t, kMaxTemplateItems> fixed_{};
    // The placeholders but one at the address position, which the address byte covers.
    std::array<Placeholder, kMaxTemplateItems> placeholders_{};
    uint8_t placeholderCount_ = 0;
    // Only in a template without check bytes, whose placeholders then hold the rest.
    std::array<NibbleRun, kMaxTemplateItems / 4> nibbleRuns_{};
    uint8_t nibbleRunCount_ = 0;
    // Where every placeholder stands in a nibble run, at most one for each of pan, tilt and
    // zoom (most templates of nibbles): the first item of each value's run, kNoRun for none.
    static constexpr uint8_t kNoRun = 0xFF;
    bool valueRunsOnly_ = false;
    std::array<uint8_t, 3> valueRuns_{kNoRun, kNoRun, kNoRun};
    uint8_t count_ = 0;               // 1..128
    uint8_t written_ = 0;             // the items and the address byte: count_ or more
    int16_t xorPosition_ = kNoCheck;  // the last CHEK item
    int16_t sumPosition_ = kNoCheck;  // the last SUM item
    uint8_t fixedXor_ = 0;            // of fixed_[0..count-1]
    uint8_t fixedSum_ = 0;            // of fixed_[1..count-1]
    bool readsZoomRows_ = false;
    uint32_t counterClockwiseMask_ = 0;
    // 1 for a template of one frame, which needs no frames_.
    uint8_t frameCount_ = 1;
    std::array<FrameChecks, kMaxTemplateFrames> frames_{};
};

// Fills `command` from `templateText`: each item gives its byte at its index (an item that is
// neither a placeholder nor holds "0x" gives 0x00), then the address byte is written over its
// position (beyond the count it is written but not sent), then the XOR of bytes 0..count-1 goes
// to the last CHEK item and the sum of bytes 1..count-1 to the last SUM item, both computed
// with the check items still 0x00. A template of several frames (separated by slashes) gives
// them one after another, each with the address byte at its own position and its own check
// bytes over its own bytes. False, with `command` unspecified, for a template that
// CompiledTemplate::Compile refuses. Compiles the template for this one command.
bool BuildAbsoluteCommand(const CProtocol& definition, std::string_view templateText,
                          const AbsoluteRequest& request, AddressByte address,
                          AbsoluteCommand& command);

}  // namespace velandrix

#endif
