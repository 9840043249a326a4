#include "position/template_reader.h"

#include "base/hex_scan.h"
#include "definition/limits.h"
#include "position/template_items.h"

namespace velandrix {
namespace {

enum class ValueAxis { kPan, kTilt, kZoom };

// The bits of a pan or tilt value, or of a zoom unit, that one placeholder carries.
struct PlaceholderBits {
    TemplateItem kind;
    ValueAxis axis;
    uint8_t mask;
    uint8_t shift;
};

// Kinds absent here, such as kZoomLow, kCheck and kHexByte, make BitsOf return null, and Build
// sorts them out itself. The mask applies before the shift: for P_H2 a byte 0x03 gives 0x0300.
constexpr PlaceholderBits kValueBits[] = {
    {TemplateItem::kPanHigh, ValueAxis::kPan, 0xFF, 8},
    {TemplateItem::kPanLow, ValueAxis::kPan, 0xFF, 0},
    {TemplateItem::kPanHigh1, ValueAxis::kPan, 0x0F, 12},
    {TemplateItem::kPanHigh2, ValueAxis::kPan, 0x0F, 8},
    {TemplateItem::kPanLow1, ValueAxis::kPan, 0x0F, 4},
    {TemplateItem::kPanLow2, ValueAxis::kPan, 0x0F, 0},
    {TemplateItem::kTiltHigh, ValueAxis::kTilt, 0xFF, 8},
    {TemplateItem::kTiltLow, ValueAxis::kTilt, 0xFF, 0},
    {TemplateItem::kTiltHigh1, ValueAxis::kTilt, 0x0F, 12},
    {TemplateItem::kTiltHigh2, ValueAxis::kTilt, 0x0F, 8},
    {TemplateItem::kTiltLow1, ValueAxis::kTilt, 0x0F, 4},
    {TemplateItem::kTiltLow2, ValueAxis::kTilt, 0x0F, 0},
    {TemplateItem::kZoomHigh1, ValueAxis::kZoom, 0x0F, 12},
    {TemplateItem::kZoomHigh2, ValueAxis::kZoom, 0x0F, 8},
    {TemplateItem::kZoomLow1, ValueAxis::kZoom, 0x0F, 4},
    {TemplateItem::kZoomLow2, ValueAxis::kZoom, 0x0F, 0},
};

const PlaceholderBits* BitsOf(TemplateItem kind) {
    for (const PlaceholderBits& bits : kValueBits) {
        if (bits.kind == kind) {
            return &bits;
        }
    }
    return nullptr;
}

}  // namespace

bool TemplateLayout::Build(std::string_view templateText, int32_t addressPosition) {
    *this = TemplateLayout();
    length_ = CountItems(templateText);
    // The address may lie past the last item as long as it is within kMaxTemplateItems; then no
    // item is skipped and Read gives 0 as the address byte.
    if (length_ > kMaxTemplateItems || addressPosition < 1 ||
        static_cast<std::size_t>(addressPosition) > kMaxTemplateItems) {
        return false;
    }
    addressPosition_ = static_cast<std::size_t>(addressPosition) - 1;
    ForEachItem(templateText, [&](std::string_view item, std::size_t index) {
        const TemplateItem kind = ClassifyItem(item);
        // Whatever stands at the address position is left out, since a hexadecimal item kept there
        // would tie the layout to one address.
        if (index == addressPosition_) {
            return;
        }
        if (const PlaceholderBits* bits = BitsOf(kind)) {
            AxisBits& axis = bits->axis == ValueAxis::kPan    ? pan_
                             : bits->axis == ValueAxis::kTilt ? tilt_
                                                              : zoomUnit_;
            // Kinds number fewer than 32, so each has its own bit. Without this test a repeated
            // P_HI would be OR-ed in: 0x12 and 0x21 would read as 0x33.
            const uint32_t bit = 1u << static_cast<unsigned>(kind);
            if ((axis.seen & bit) == 0) {
                axis.seen |= bit;
                axis.bits.push_back(ValueBits{index, bits->mask, bits->shift});
            }
        } else if (kind == TemplateItem::kZoomLow) {
            zoomLow_ = zoomLow_.value_or(index);
        } else if (kind == TemplateItem::kZoomHigh) {
            zoomHigh_ = zoomHigh_.value_or(index);
        } else if (kind == TemplateItem::kHexByte) {
            fixed_.push_back(FixedByte{index, static_cast<uint8_t>(ReadHexNumber(item))});
        } else if (kind == TemplateItem::kOther) {
            fixed_.push_back(FixedByte{index, 0x00});
        }
    });
    return true;
}

bool TemplateLayout::CouldBegin(const uint8_t* data, std::size_t count) const {
    for (const FixedByte& fixed : fixed_) {
        if (fixed.position < count && data[fixed.position] != fixed.value) {
            return false;
        }
    }
    // A full frame gives false even when its fixed bytes match: that case belongs to Read. A count
    // of 0 gives true once Build has succeeded.
    return count < length_;
}

std::optional<TemplateValues> TemplateLayout::Read(const uint8_t* frame) const {
    for (const FixedByte& fixed : fixed_) {
        if (frame[fixed.position] != fixed.value) {
            return std::nullopt;
        }
    }
    const auto axisValue = [frame](const AxisBits& axis) -> std::optional<uint16_t> {
        if (axis.bits.empty()) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (const ValueBits& bits : axis.bits) {
            // Nibble bytes 0x01, 0x02, 0x03, 0x04 for P_H1, P_H2, P_L1, P_L2 add up to 0x1234.
            value |= static_cast<uint32_t>(frame[bits.position] & bits.mask) << bits.shift;
        }
        return static_cast<uint16_t>(value);
    };
    TemplateValues values;
    values.pan = axisValue(pan_);
    values.tilt = axisValue(tilt_);
    values.zoomNibbles = axisValue(zoomUnit_);
    if (zoomLow_ || zoomHigh_) {
        values.zoom = ZoomBytes{zoomLow_ ? frame[*zoomLow_] : uint8_t{0},
                                zoomHigh_ ? frame[*zoomHigh_] : uint8_t{0}};
    }
    values.addressByte = addressPosition_ < length_ ? frame[addressPosition_] : uint8_t{0};
    return values;
}

}  // namespace velandrix
