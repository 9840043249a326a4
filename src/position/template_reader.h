// Absolute templates read backwards: where a template line puts fixed bytes and placeholders,
// whether a frame has the fixed bytes, and what its placeholders hold. Whether the frame is
// exactly what the template builds (check bytes, repeated placeholders, nibbles) is settled by
// building the frame again from the values read (BuildAbsoluteCommand) and comparing.
#ifndef VELANDRIX_POSITION_TEMPLATE_READER_H
#define VELANDRIX_POSITION_TEMPLATE_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "position/zoom_table.h"

namespace velandrix {

// The raw values a frame holds in the placeholders of its template; an axis without any
// placeholder in the template holds none.
struct TemplateValues {
    std::optional<uint16_t> pan;  // the 16 bits sent, a counter-clockwise mask included
    std::optional<uint16_t> tilt;
    std::optional<ZoomBytes> zoom;        // Z_LO, Z_HI: the bytes of a zoom table row
    std::optional<uint16_t> zoomNibbles;  // Z_H1..Z_L2: the zoom unit itself
    uint8_t addressByte = 0;              // the byte at the address position
};

class TemplateLayout {
  public:
    // Reads the items of `templateText` with the address byte at `addressPosition` (from 1).
    // False for a template that BuildAbsoluteCommand refuses.
    bool Build(std::string_view templateText, int32_t addressPosition);

    std::size_t Length() const { return length_; }
    // The values of the `Length()` bytes at `frame`, when its fixed bytes (hexadecimal items and
    // items that give 0x00, other than the address and check bytes) are the template's.
    std::optional<TemplateValues> Read(const uint8_t* frame) const;
    // Whether the `count` bytes at `data` (fewer than Length()) can begin such a frame: the
    // fixed bytes among them are the template's.
    bool CouldBegin(const uint8_t* data, std::size_t count) const;

  private:
    struct FixedByte {
        std::size_t position;
        uint8_t value;
    };
    // Where a placeholder takes its bits from a byte of the frame.
    struct ValueBits {
        std::size_t position;
        uint8_t mask;
        uint8_t shift;
    };
    struct AxisBits {
        std::vector<ValueBits> bits;  // the first occurrence of each placeholder of the axis
        uint32_t seen = 0;            // the placeholder kinds met, one bit each
    };

    std::size_t length_ = 0;
    std::size_t addressPosition_ = 0;  // 0-based
    std::vector<FixedByte> fixed_;
    AxisBits pan_;
    AxisBits tilt_;
    AxisBits zoomUnit_;  // the zoom nibbles
    std::optional<std::size_t> zoomLow_;
    std::optional<std::size_t> zoomHigh_;
};

}  // namespace velandrix

#endif
