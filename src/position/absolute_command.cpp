#include "position/absolute_command.h"

#include <cstring>

#include "base/hex_scan.h"
#include "definition/protocol.h"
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

ValueBytes ValueBytesOf(const AbsoluteRequest& request, uint32_t counterClockwiseMask,
                        ZoomBytes zoomRow) {
    uint32_t pan = static_cast<uint32_t>(request.pan);
    if (request.counterClockwise == 1) {
        pan |= counterClockwiseMask;
    }
    const uint32_t tilt = static_cast<uint32_t>(request.tilt);
    const uint32_t zoomUnit = static_cast<uint32_t>(request.zoom);
    return ValueBytes{HighByte(pan), LowByte(pan),       HighByte(tilt),   LowByte(tilt),
                      zoomRow,       HighByte(zoomUnit), LowByte(zoomUnit)};
}

// The byte a placeholder gives.
uint8_t PlaceholderByte(TemplateItem kind, const ValueBytes& v) {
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
        case TemplateItem::kCheck:
        case TemplateItem::kSum:
        case TemplateItem::kOther:
            break;
    }
    return 0x00;
}

bool IsPlaceholder(TemplateItem kind) {
    return kind != TemplateItem::kHexByte && kind != TemplateItem::kCheck &&
           kind != TemplateItem::kSum && kind != TemplateItem::kOther;
}

}  // namespace

bool CompiledTemplate::Compile(const CProtocol& definition, std::string_view templateText,
                               AddressByte address) {
    *this = CompiledTemplate();
    const std::size_t count = CountItems(templateText);
    if (count > kMaxTemplateItems || address.position < 1 ||
        static_cast<std::size_t>(address.position) > kMaxTemplateItems) {
        return false;
    }
    const std::size_t addressIndex = static_cast<std::size_t>(address.position) - 1;
    ForEachItem(templateText, [&](std::string_view item, std::size_t index) {
        const TemplateItem kind = ClassifyItem(item);
        if (kind == TemplateItem::kCheck) {
            xorPosition_ = static_cast<int16_t>(index);
        } else if (kind == TemplateItem::kSum) {
            sumPosition_ = static_cast<int16_t>(index);
        } else if (kind == TemplateItem::kHexByte) {
            fixed_[index] = static_cast<uint8_t>(ReadHexNumber(item));
        } else if (IsPlaceholder(kind) && index != addressIndex) {
            placeholders_[placeholderCount_++] = Placeholder{static_cast<uint8_t>(index), kind};
            readsZoomRows_ =
                readsZoomRows_ || kind == TemplateItem::kZoomLow || kind == TemplateItem::kZoomHigh;
        }
    });
    count_ = static_cast<uint8_t>(count);
    fixed_[addressIndex] = address.value;
    for (std::size_t i = 0; i < count; ++i) {
        fixedXor_ ^= fixed_[i];
        fixedSum_ = static_cast<uint8_t>(fixedSum_ + (i > 0 ? fixed_[i] : 0));
    }
    counterClockwiseMask_ = CounterClockwiseMask(definition);
    return true;
}

std::size_t CompiledTemplate::Build(const CProtocol& definition, const ZoomRowTable& zoomRows,
                                    const AbsoluteRequest& request, uint8_t* bytes) const {
    const ZoomBytes zoomRow = readsZoomRows_ && request.zoomMode == 0
                                  ? zoomRows.Of(definition, request.zoom)
                                  : ZoomBytes{};
    const ValueBytes values = ValueBytesOf(request, counterClockwiseMask_, zoomRow);
    std::memcpy(bytes, fixed_.data(), fixed_.size());
    uint8_t xorByte = fixedXor_;
    uint8_t sumByte = fixedSum_;
    for (std::size_t i = 0; i < placeholderCount_; ++i) {
        const Placeholder placeholder = placeholders_[i];
        const uint8_t value = PlaceholderByte(placeholder.kind, values);
        bytes[placeholder.index] = value;
        xorByte ^= value;
        sumByte = static_cast<uint8_t>(sumByte + (placeholder.index > 0 ? value : 0));
    }
    if (xorPosition_ != kNoCheck) {
        bytes[xorPosition_] = xorByte;
    }
    if (sumPosition_ != kNoCheck) {
        bytes[sumPosition_] = sumByte;
    }
    return count_;
}

bool BuildAbsoluteCommand(const CProtocol& definition, std::string_view templateText,
                          const AbsoluteRequest& request, AddressByte address,
                          AbsoluteCommand& command) {
    CompiledTemplate compiled;
    if (!compiled.Compile(definition, templateText, address)) {
        return false;
    }
    command.count = compiled.Build(definition, ZoomRowTable(), request, command.bytes.data());
    return true;
}

}  // namespace velandrix
