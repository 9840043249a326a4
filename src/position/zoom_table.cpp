/*
 * Turns the ABSZOOM rows of a definition into two lookups, unit to bytes and bytes to unit.
 * ZoomRowTable holds the bytes in an array indexed by unit, while ZoomUnitIndex holds the rows
 * sorted by bytes for a binary search. On those sorted rows MapRange lays a hash table for one
 * unit range and, if no two mapped pairs share a first byte, a 256-entry table that replaces the
 * probe. Build starts by clearing what an earlier one left, the mapping included, so MapRange has
 * to follow each Build before FindInRange is used.
 */
#include "position/zoom_table.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "base/hex_scan.h"
#include "definition/protocol.h"

namespace velandrix {
namespace {

constexpr NameKey kZoomRow("ABSZOOM");

}  // namespace

ZoomBytes ZoomBytesOfUnit(const CProtocol& definition, int32_t unit) {
    std::string_view text;
    uint32_t low = 0;
    uint32_t high = 0;
    if (definition.GetCommandText(kZoomRow, unit, text)) {
        ScanHexPair(text, low, high);
    }
    return ZoomBytes{static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
}

void ZoomRowTable::Build(const CProtocol& definition) {
    Clear();
    // The bounds start crossed, so lowest > highest still holds after the loops if no row gave a
    // unit. In 64 bits the span of two int32_t units cannot overflow.
    int64_t lowest = INT64_MAX;
    int64_t highest = INT64_MIN;
    for (const CCategory section : definition.Sections()) {
        for (const CAttribute attribute : section.Attributes()) {
            if (attribute.Name() != kZoomRow.Name()) {
                continue;
            }
            for (LineId row : attribute.Lines()) {
                int32_t unit;
                if (definition.FirstParameter(row, unit)) {
                    lowest = std::min<int64_t>(lowest, unit);
                    highest = std::max<int64_t>(highest, unit);
                }
            }
        }
    }
    // Set before the early returns: a table too wide to store counts as built too, and Of then
    // falls back because dense_ stays false.
    built_ = true;
    if (lowest > highest) {
        dense_ = true;  // no row can be found: every unit has none
        return;
    }
    if (highest - lowest + 1 > kMaxSpan) {
        return;
    }
    lowest_ = static_cast<int32_t>(lowest);
    // Units without a row get an entry as well, which keeps the index equal to unit - lowest_. The
    // 64-bit counter can step past INT32_MAX and end the loop.
    for (int64_t unit = lowest; unit <= highest; ++unit) {
        rows_.push_back(ZoomBytesOfUnit(definition, static_cast<int32_t>(unit)));
    }
    dense_ = true;
}

void ZoomRowTable::Clear() {
    rows_.clear();
    lowest_ = 0;
    dense_ = false;
    built_ = false;
}

void ZoomUnitIndex::Build(const CProtocol& definition) {
    Clear();
    for (const CCategory section : definition.Sections()) {
        for (const CAttribute attribute : section.Attributes()) {
            if (attribute.Name() != kZoomRow.Name()) {
                continue;
            }
            for (LineId row : attribute.Lines()) {
                int32_t unit;
                std::string_view text;
                uint32_t low = 0;
                uint32_t high = 0;
                LineId found;
                if (definition.FirstParameter(row, unit) &&
                    definition.FindLineId(kZoomRow, unit, found) && found == row &&
                    definition.CommandTextOf(row, text) && ScanHexPair(text, low, high) == 2) {
                    rows_.push_back(
                        Row{static_cast<uint8_t>(low), static_cast<uint8_t>(high), unit});
                }
            }
        }
    }
    std::sort(rows_.begin(), rows_.end(), Before);
    std::size_t row = 0;
    // One pass serves all 257 entries since row only moves forward. With first bytes 0x10, 0x10,
    // 0x20, entry 0x10 is 0, entries 0x11 to 0x20 are 2 and the rest 3.
    for (std::size_t low = 0; low < lowStarts_.size(); ++low) {
        while (row < rows_.size() && rows_[row].low < low) {
            ++row;
        }
        lowStarts_[low] = static_cast<uint32_t>(row);
    }
    built_ = true;
}

bool ZoomUnitIndex::Before(const Row& a, const Row& b) {
    return std::tie(a.low, a.high, a.unit) < std::tie(b.low, b.high, b.unit);
}

void ZoomUnitIndex::Clear() {
    rows_.clear();
    lowStarts_ = {};
    slots_.clear();
    byLow_.clear();
    built_ = false;
}

void ZoomUnitIndex::MapRange(int32_t minimum, int32_t maximum) {
    std::size_t count = 2;
    uint32_t shift = 31;
    // count stays 2 to the power 32 - shift, so SlotOf's shift leaves just enough top bits for an
    // index: 3 rows need 7 slots and get 8, with shift 29.
    while (count < 2 * rows_.size() + 1) {
        count *= 2;
        --shift;
    }
    byLow_.clear();  // the pairs are found by their hash while they are mapped
    slots_.assign(count, Slot{});
    slotShift_ = shift;
    // The rows stand by their bytes, then their unit: the first of a pair's rows inside the
    // range, if it is inside, is the unit Find gives.
    for (const Row& row : rows_) {
        const ZoomBytes bytes{row.low, row.high};
        if (row.unit < minimum || row.unit > maximum || FindInRange(bytes)) {
            continue;
        }
        const uint16_t key = KeyOf(bytes);
        std::size_t i = SlotOf(key);
        while (slots_[i].used) {
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = Slot{key, true, row.unit};
    }
    MapByLowByte();
}

void ZoomUnitIndex::MapByLowByte() {
    byLow_.assign(256, LowEntry{});
    for (const Slot& slot : slots_) {
        if (!slot.used) {
            continue;
        }
        LowEntry& entry = byLow_[slot.key >> 8];
        if (entry.used) {
            byLow_.clear();
            return;
        }
        entry = LowEntry{slot.unit, static_cast<uint8_t>(slot.key), true};
    }
}

std::optional<int32_t> ZoomUnitIndex::Find(ZoomBytes bytes, int32_t minimum,
                                           int32_t maximum) const {
    // With minimum as its unit, the search lands on the pair's first row at or above it, so only
    // the maximum is left to check.
    const Row first{bytes.low, bytes.high, minimum};
    const auto end = rows_.begin() + lowStarts_[bytes.low + 1u];
    const auto at = std::lower_bound(rows_.begin() + lowStarts_[bytes.low], end, first, Before);
    if (at == end || at->low != bytes.low || at->high != bytes.high || at->unit > maximum) {
        return std::nullopt;
    }
    return at->unit;
}

}  // namespace velandrix
