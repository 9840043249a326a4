#include "position/absolute_command.h"

#include <optional>

#include "definition/protocol.h"
#include "position/hex_scan.h"
#include "position/template_items.h"
#include "position/zoom_table.h"

namespace velandrix {
namespace {

constexpr NameKey kCounterClockwiseMask("PANCOUNTERCLOCK");

// The value bytes of one command, each placeholder's byte ready to be looked up.
struct ValueBytes {
    uint8_t panHigh;
    uint8_t panLow;
    uint8_t tiltHigh;
    uint8_t tiltLow;
    ZoomBytes zoom;    // of the zoom table row
    uint8_t zoomHigh;  // of the zoom unit itself, which the zoom nibbles carry
    uint8_t zoomLow;
};

uint32_t CounterClockwiseMask(const CProtocol& definition) {
    std::string_view value;
    return definition.GetAttribute(kCounterClockwiseMask, value) ? ReadHexNumber(value) : 0;
}

uint8_t HighByte(uint32_t value) {
    return static_cast<uint8_t>((value & 0xFF00u) >> 8);
}

uint8_t LowByte(uint32_t value) {
    return static_cast<uint8_t>(value & 0xFFu);
}

ValueBytes ValueBytesOf(const CProtocol& definition, const AbsoluteRequest& request) {
    uint32_t pan = static_cast<uint32_t>(request.pan);
    if (request.counterClockwise == 1) {
        pan |= CounterClockwiseMask(definition);
    }
    const uint32_t tilt = static_cast<uint32_t>(request.tilt);
    const ZoomBytes zoom =
        request.zoomMode == 0 ? ZoomBytesOfUnit(definition, request.zoom) : ZoomBytes{};
    const uint32_t zoomUnit = static_cast<uint32_t>(request.zoom);
    return ValueBytes{HighByte(pan), LowByte(pan),       HighByte(tilt),   LowByte(tilt),
                      zoom,          HighByte(zoomUnit), LowByte(zoomUnit)};
}

// The byte an item gives while the template is walked; check items give 0x00 until the end.
uint8_t ItemByte(TemplateItem kind, std::string_view item, const ValueBytes& v) {
    switch (kind) {
        case TemplateItem::kPanHigh:
            return v.panHigh;
        case TemplateItem::kPanLow:
            return v.panLow;
        case TemplateItem::kTiltHigh:
            return v.tiltHigh;
        case TemplateItem::kTiltLow:
            return v.tiltLow;
        case TemplateItem::kZoomLow:
            return v.zoom.low;
        case TemplateItem::kZoomHigh:
            return v.zoom.high;
        case TemplateItem::kPanHigh1:
            return v.panHigh >> 4;
        case TemplateItem::kPanHigh2:
            return v.panHigh & 0x0F;
        case TemplateItem::kPanLow1:
            return v.panLow >> 4;
        case TemplateItem::kPanLow2:
            return v.panLow & 0x0F;
        case TemplateItem::kTiltHigh1:
            return v.tiltHigh >> 4;
        case TemplateItem::kTiltHigh2:
            return v.tiltHigh & 0x0F;
        case TemplateItem::kTiltLow1:
            return v.tiltLow >> 4;
        case TemplateItem::kTiltLow2:
            return v.tiltLow & 0x0F;
        case TemplateItem::kZoomHigh1:
            return v.zoomHigh >> 4;
        case TemplateItem::kZoomHigh2:
            return v.zoomHigh & 0x0F;
        case TemplateItem::kZoomLow1:
            return v.zoomLow >> 4;
        case TemplateItem::kZoomLow2:
            return v.zoomLow & 0x0F;
        case TemplateItem::kHexByte:
            return static_cast<uint8_t>(ReadHexNumber(item));
        case TemplateItem::kCheck:
        case TemplateItem::kSum:
        case TemplateItem::kOther:
            break;
    }
    return 0x00;
}

void WriteCheckBytes(AbsoluteCommand& command, std::optional<std::size_t> xorPosition,
                     std::optional<std::size_t> sumPosition) {
    uint8_t xorByte = 0;
    uint8_t sumByte = 0;
    for (std::size_t i = 0; i < command.count; ++i) {
        xorByte ^= command.bytes[i];
        if (i > 0) {
            sumByte = static_cast<uint8_t>(sumByte + command.bytes[i]);
        }
    }
    if (xorPosition) {
        command.bytes[*xorPosition] = xorByte;
    }
    if (sumPosition) {
        command.bytes[*sumPosition] = sumByte;
    }
}

}  // namespace

bool BuildAbsoluteCommand(const CProtocol& definition, std::string_view templateText,
                          const AbsoluteRequest& request, AddressByte address,
                          AbsoluteCommand& command) {
    const std::size_t count = CountItems(templateText);
    if (count > kMaxTemplateItems || address.position < 1 ||
        static_cast<std::size_t>(address.position) > kMaxTemplateItems) {
        return false;
    }
    const ValueBytes values = ValueBytesOf(definition, request);
    std::optional<std::size_t> xorPosition;
    std::optional<std::size_t> sumPosition;
    command.bytes.fill(0x00);
    ForEachItem(templateText, [&](std::string_view item, std::size_t index) {
        const TemplateItem kind = ClassifyItem(item);
        if (kind == TemplateItem::kCheck) {
            xorPosition = index;
        } else if (kind == TemplateItem::kSum) {
            sumPosition = index;
        }
        command.bytes[index] = ItemByte(kind, item, values);
    });
    command.count = count;
    command.bytes[static_cast<std::size_t>(address.position) - 1] = address.value;
    WriteCheckBytes(command, xorPosition, sumPosition);
    return true;
}

}  // namespace velandrix
