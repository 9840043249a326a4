// Variable-speed lines: a relative command whose speed bytes are placeholders (P_SP, T_SP, Z_SP),
// filled at build time from a velocity by the axis's speed range (PSPEED, TSPEED, ZSPEED).
#ifndef VELANDRIX_COMMAND_SPEED_FIELDS_H
#define VELANDRIX_COMMAND_SPEED_FIELDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "definition/limits.h"
#include "definition/protocol.h"

namespace velandrix {

enum class SpeedAxis : uint8_t { kPan, kTilt, kZoom };
constexpr std::size_t kSpeedAxisCount = 3;

// The speeds an axis takes: `lowest` to `highest`, and `turbo` at full velocity where the
// protocol has one.
struct SpeedRange {
    uint8_t lowest = 0;
    uint8_t highest = 0;
    std::optional<uint8_t> turbo;

    // The speed byte of a velocity of magnitude `magnitude` (0..1): magnitude times `highest`,
    // rounded half away from zero, at least `lowest`; the turbo speed at 1 where there is one.
    uint8_t SpeedOf(float magnitude) const;
};

// The attribute of an axis's range (PSPEED, TSPEED, ZSPEED) and its placeholder.
std::string_view SpeedAttributeOf(SpeedAxis axis);
std::string_view SpeedPlaceholderOf(SpeedAxis axis);

// Reads a range attribute's value: two or three numbers separated by commas, each decimal or
// hexadecimal with 0x, each 0..255, the lowest not above the highest, the highest above 0. Empty
// for any other text.
std::optional<SpeedRange> ReadSpeedRange(std::string_view value);
// The range the definition gives the axis; empty without the attribute or with one that cannot
// be read.
std::optional<SpeedRange> SpeedRangeOf(const CProtocol& definition, SpeedAxis axis);

// One speed item of a command text: a placeholder, optionally ORed with a byte ("Z_SP|0x20"
// sends 0x20 | speed, for a speed that shares its byte with other bits).
struct SpeedItem {
    SpeedAxis axis;
    uint8_t mask;
};
// The speed item `item` is; empty for any other item.
std::optional<SpeedItem> ReadSpeedItem(std::string_view item);

// The speed fields of one variable-speed line: the line's bytes with 0x00 at each speed item,
// and where each speed goes.
class SpeedFields {
  public:
    static constexpr std::size_t kMaxFields = 8;

    // Reads the line's command text; false when it gives no bytes (as for a relative command),
    // holds more than kMaxFields speed items, or none.
    bool Read(const CProtocol& definition, LineId line);

    // The axes whose speeds the line carries.
    bool Carries(SpeedAxis axis) const {
        return (axes_ & (1u << static_cast<unsigned>(axis))) != 0;
    }
    std::size_t Count() const { return count_; }
    // The line's bytes with the speeds of each axis written in.
    void Fill(const std::array<uint8_t, kSpeedAxisCount>& speeds, uint8_t* bytes) const;

    // Where a speed goes, for reading one back from a frame.
    struct Field {
        uint8_t position;  // from 0
        SpeedItem item;
    };
    std::size_t FieldCount() const { return fieldCount_; }
    const Field& FieldAt(std::size_t index) const { return fields_[index]; }

  private:
    std::array<uint8_t, kMaxCommandBytes> bytes_{};
    std::array<Field, kMaxFields> fields_{};
    uint8_t count_ = 0;  // bytes of the line
    uint8_t fieldCount_ = 0;
    uint8_t axes_ = 0;
};

}  // namespace velandrix

#endif
