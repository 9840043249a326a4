#include "position/position_reply.h"

#include <cstring>
#include <string_view>

#include "definition/protocol.h"
#include "base/text_numbers.h"
#include "base/hex_scan.h"
#include "position/template_items.h"
#include "position/zoom_table.h"

namespace velandrix {
namespace {

constexpr NameKey kPanReply("GETABSOLUTEPAN");
constexpr NameKey kTiltReply("GETABSOLUTETILT");
constexpr NameKey kZoomReply("GETABSOLUTEZOOM");
constexpr NameKey kFrameLength("REQUESTPACKAGESIZE");
constexpr NameKey kHeaderLength("REQUESTPACKAGEHEADERSIZE");
constexpr NameKey kZoomMaximum("ZMAX");
constexpr NameKey kZoomMinimum("ZMIN");

int32_t ReadNumberAttribute(const CProtocol& definition, NameKey name) {
    std::string_view value;
    return definition.GetAttribute(name, value) ? ReadDecimal(value) : 0;
}

std::size_t IndexOf(ReplyItem item) {
    return static_cast<std::size_t>(item);
}

// The reply item an item of the given axis's template stands for, if any.
std::optional<ReplyItem> AxisItem(std::string_view item, ReplyItem low, ReplyItem high) {
    static constexpr std::array<std::string_view, kReplyItemKinds> kNames{
        "P_LO", "P_HI", "T_LO", "T_HI", "Z_LO", "Z_HI", "CHEK"};
    for (ReplyItem candidate : {low, high, ReplyItem::kCheck}) {
        if (item == kNames[IndexOf(candidate)]) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The 16-bit value of a pan or tilt frame, low byte and high byte where recorded.
int32_t AxisValue(const ReplyPattern& pattern, const uint8_t* frame, ReplyItem low,
                  ReplyItem high) {
    int32_t value = 0;
    if (pattern.Records(low)) {
        value += pattern.ByteOf(frame, low);
    }
    if (pattern.Records(high)) {
        value += 256 * pattern.ByteOf(frame, high);
    }
    return value;
}

}  // namespace

void ReplyPattern::Build(std::string_view templateText, int32_t headerLength, ReplyItem low,
                         ReplyItem high) {
    Clear();
    text_.assign(templateText);
    ForEachItem(text_, [&](std::string_view item, std::size_t index) {
        if (ClassifyItem(item) == TemplateItem::kHexByte &&
            static_cast<int64_t>(header_.size()) < headerLength) {
            header_.push_back(static_cast<uint8_t>(ReadHexNumber(item)));
            return;
        }
        const std::optional<ReplyItem> kind = AxisItem(item, low, high);
        if (kind && positions_[IndexOf(*kind)] < 0) {
            positions_[IndexOf(*kind)] = static_cast<int32_t>(index);
        }
    });
}

void ReplyPattern::Clear() {
    text_.clear();
    header_.clear();
    positions_ = NoPositions();
}

bool ReplyPattern::Fits(int32_t frameLength, int32_t headerLength) const {
    if (headerLength <= 0 || headerLength > frameLength ||
        header_.size() != static_cast<std::size_t>(headerLength)) {
        return false;
    }
    for (int32_t position : positions_) {
        if (position >= frameLength) {
            return false;
        }
    }
    return true;
}

bool ReplyPattern::HeaderMatches(const uint8_t* frame) const {
    // The first byte alone turns away nearly every offset of noise.
    return frame[0] == header_[0] &&
           std::memcmp(frame + 1, header_.data() + 1, header_.size() - 1) == 0;
}

uint8_t ReplyPattern::ByteOf(const uint8_t* frame, ReplyItem item) const {
    const int32_t position = positions_[IndexOf(item)];
    return position < 0 ? 0x00 : frame[position];
}

bool ReplyPattern::Records(ReplyItem item) const {
    return positions_[IndexOf(item)] >= 0;
}

PositionUnits PositionReplyDecoder::Decode(const CProtocol& definition, const uint8_t* data,
                                           std::size_t count) {
    headerLength_ = ReadNumberAttribute(definition, kHeaderLength);
    frameLength_ = ReadNumberAttribute(definition, kFrameLength);
    if (!pan_.IsBuilt()) {
        BuildPatterns(definition);
    }
    PositionUnits units;
    if (frameLength_ <= 0 || count < static_cast<std::size_t>(frameLength_)) {
        return units;
    }
    const bool panFits = pan_.Fits(frameLength_, headerLength_);
    const bool tiltFits = tilt_.Fits(frameLength_, headerLength_);
    const bool zoomFits = zoom_.Fits(frameLength_, headerLength_);
    const std::size_t frameLength = static_cast<std::size_t>(frameLength_);
    for (std::size_t b = 0; b <= count - frameLength;) {
        const uint8_t* frame = data + b;
        if (panFits && pan_.HeaderMatches(frame)) {
            units.pan = AxisValue(pan_, frame, ReplyItem::kPanLow, ReplyItem::kPanHigh);
        } else if (tiltFits && tilt_.HeaderMatches(frame)) {
            units.tilt = AxisValue(tilt_, frame, ReplyItem::kTiltLow, ReplyItem::kTiltHigh);
        } else if (zoomFits && zoom_.HeaderMatches(frame)) {
            units.zoom = ZoomUnitOf(definition, frame).value_or(0);
        } else {
            ++b;
            continue;
        }
        b += frameLength;
    }
    return units;
}

void PositionReplyDecoder::Clear() {
    pan_.Clear();
    tilt_.Clear();
    zoom_.Clear();
    zoomUnits_.Clear();
    frameLength_ = 0;
    headerLength_ = 0;
}

void PositionReplyDecoder::BuildPatterns(const CProtocol& definition) {
    const struct {
        NameKey name;
        ReplyPattern& pattern;
        ReplyItem low;
        ReplyItem high;
    } axes[] = {{kPanReply, pan_, ReplyItem::kPanLow, ReplyItem::kPanHigh},
                {kTiltReply, tilt_, ReplyItem::kTiltLow, ReplyItem::kTiltHigh},
                {kZoomReply, zoom_, ReplyItem::kZoomLow, ReplyItem::kZoomHigh}};
    for (const auto& axis : axes) {
        std::string_view text;
        if (definition.GetCommandText(axis.name, 0, text)) {
            axis.pattern.Build(text, headerLength_, axis.low, axis.high);
        }
    }
}

std::optional<int32_t> PositionReplyDecoder::ZoomUnitOf(const CProtocol& definition,
                                                        const uint8_t* frame) {
    if (!zoomUnits_.IsBuilt()) {
        zoomUnits_.Build(definition);
    }
    const ZoomBytes bytes{zoom_.ByteOf(frame, ReplyItem::kZoomLow),
                          zoom_.ByteOf(frame, ReplyItem::kZoomHigh)};
    return zoomUnits_.Find(bytes, ReadNumberAttribute(definition, kZoomMinimum),
                           ReadNumberAttribute(definition, kZoomMaximum));
}

}  // namespace velandrix
