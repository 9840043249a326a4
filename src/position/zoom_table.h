// The zoom table: ABSZOOM rows mapping a zoom unit (the first parameter) to the two bytes that
// stand for it in commands and replies, as in "ABSZOOM; 19; 0;0xBC,0x3D".
#ifndef VELANDRIX_POSITION_ZOOM_TABLE_H
#define VELANDRIX_POSITION_ZOOM_TABLE_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace velandrix {

class CProtocol;

struct ZoomBytes {
    uint8_t low = 0;   // Z_LO: the row's first number
    uint8_t high = 0;  // Z_HI: the row's second number
};

// The bytes of the row of `unit`. A missing or empty row gives 0x00 0x00; a number that cannot
// be read leaves its byte 0x00.
ZoomBytes ZoomBytesOfUnit(const CProtocol& definition, int32_t unit);

// The rows of the units from the lowest to the highest first parameter of the definition's rows,
// read once by ZoomBytesOfUnit, so that a command takes its row by an index; a table spread wider
// than kMaxSpan units is left to ZoomBytesOfUnit at each command, as is every unit before Build.
class ZoomRowTable {
  public:
    static constexpr int64_t kMaxSpan = 4096;

    void Build(const CProtocol& definition);
    void Clear();
    bool IsBuilt() const { return built_; }
    // What ZoomBytesOfUnit gives for `unit`.
    ZoomBytes Of(const CProtocol& definition, int32_t unit) const {
        if (!dense_) {
            return ZoomBytesOfUnit(definition, unit);
        }
        // Below `lowest_` the difference wraps around past any size.
        const uint32_t index = static_cast<uint32_t>(unit) - static_cast<uint32_t>(lowest_);
        return index < rows_.size() ? rows_[index] : ZoomBytes{};
    }

  private:
    std::vector<ZoomBytes> rows_;  // of the units lowest_, lowest_ + 1, ...
    int32_t lowest_ = 0;
    bool dense_ = false;
    bool built_ = false;
};

// The way back from zoom bytes to a zoom unit, read once from a definition's rows: only the row
// that ZoomBytesOfUnit reads for its unit counts, and only when both its numbers read. A search
// costs a binary search, whatever range ZMIN and ZMAX give.
class ZoomUnitIndex {
  public:
    void Build(const CProtocol& definition);
    void Clear();
    bool IsBuilt() const { return built_; }

    // The smallest unit from `minimum` to `maximum` whose row holds `bytes`; none when no row
    // does.
    std::optional<int32_t> Find(ZoomBytes bytes, int32_t minimum, int32_t maximum) const;

    // Maps every pair of bytes straight to what Find gives for `minimum` and `maximum`, so that
    // FindInRange costs one look at the entry of the first byte where no two mapped pairs share
    // it (as in tables whose units step evenly), one hash probe otherwise; after Build.
    void MapRange(int32_t minimum, int32_t maximum);
    // What Find gives for the range MapRange was given.
    std::optional<int32_t> FindInRange(ZoomBytes bytes) const {
        if (!byLow_.empty()) {
            const LowEntry& entry = byLow_[bytes.low];
            return entry.used && entry.high == bytes.high ? std::optional<int32_t>(entry.unit)
                                                          : std::nullopt;
        }
        const uint16_t key = KeyOf(bytes);
        for (std::size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (!slot.used) {
                return std::nullopt;
            }
            if (slot.key == key) {
                return slot.unit;
            }
        }
    }

  private:
    // One pair of bytes with a unit in the mapped range.
    struct Slot {
        uint16_t key = 0;
        bool used = false;
        int32_t unit = 0;
    };
    // The one mapped pair of a first byte.
    struct LowEntry {
        int32_t unit = 0;
        uint8_t high = 0;
        bool used = false;
    };
    void MapByLowByte();
    static uint16_t KeyOf(ZoomBytes bytes) {
        return static_cast<uint16_t>(bytes.low << 8 | bytes.high);
    }
    std::size_t SlotOf(uint16_t key) const {
        return static_cast<std::size_t>((key * 2654435761u) >> slotShift_) & (slots_.size() - 1);
    }

    struct Row {
        uint8_t low;
        uint8_t high;
        int32_t unit;
    };
    static bool Before(const Row& a, const Row& b);

    std::vector<Row> rows_;  // sorted by bytes, then unit
    // Where the rows of each first byte begin in rows_, and past the last, the count: a search
    // looks only at the rows of the frame's first byte.
    std::array<uint32_t, 257> lowStarts_{};
    // Open addressing over a power of two of slots, at least twice the pairs and one empty.
    std::vector<Slot> slots_;
    uint32_t slotShift_ = 0;
    std::vector<LowEntry> byLow_;  // 256 entries where each first byte maps one pair, else empty
    bool built_ = false;
};

}  // namespace velandrix

#endif
