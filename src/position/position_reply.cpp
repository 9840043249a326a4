#include "position/position_reply.h"

#include <algorithm>
#include <cstring>

#include "base/hex_scan.h"
#include "base/text_numbers.h"
#include "definition/protocol.h"
#include "position/template_items.h"
#include "position/zoom_table.h"

namespace velandrix {
namespace {

constexpr NameKey kPanReply("GETABSOLUTEPAN");
constexpr NameKey kTiltReply("GETABSOLUTETILT");
constexpr NameKey kZoomReply("GETABSOLUTEZOOM");
constexpr NameKey kFrameLength("REQUESTPACKAGESIZE");
constexpr NameKey kHeaderLength("REQUESTPACKAGEHEADERSIZE");
constexpr NameKey kReplyAddressPosition("REPLYADDRIDPOS");
constexpr NameKey kReplyAddressStart("REPLYADDRIDSTART");
constexpr NameKey kReplyAddressStep("REPLYADDRIDSTEP");
constexpr NameKey kPanMaximum("PMAX");
constexpr NameKey kPanMinimum("PMIN");
constexpr NameKey kTiltMaximum("TMAX");
constexpr NameKey kTiltMinimum("TMIN");
constexpr NameKey kZoomMaximum("ZMAX");
constexpr NameKey kZoomMinimum("ZMIN");

int32_t ReadNumberAttribute(const CProtocol& definition, NameKey name) {
    std::string_view value;
    return definition.GetAttribute(name, value) ? ReadDecimal(value) : 0;
}

// The range of an axis reaches below 0, so that its values are two's complement.
bool HasNegativeRange(const CProtocol& definition, NameKey maximum, NameKey minimum) {
    return ReadNumberAttribute(definition, maximum) < 0 ||
           ReadNumberAttribute(definition, minimum) < 0;
}

// One placeholder's share of an axis's 16-bit value: the bits `mask` of its byte, moved up by
// `shift`.
struct ValuePart {
    TemplateItem item;
    uint8_t shift;
    uint8_t mask;
};

constexpr ValuePart kPanParts[] = {
    {TemplateItem::kPanHigh, 8, 0xFF},   {TemplateItem::kPanLow, 0, 0xFF},
    {TemplateItem::kPanHigh1, 12, 0x0F}, {TemplateItem::kPanHigh2, 8, 0x0F},
    {TemplateItem::kPanLow1, 4, 0x0F},   {TemplateItem::kPanLow2, 0, 0x0F},
};
constexpr ValuePart kTiltParts[] = {
    {TemplateItem::kTiltHigh, 8, 0xFF},   {TemplateItem::kTiltLow, 0, 0xFF},
    {TemplateItem::kTiltHigh1, 12, 0x0F}, {TemplateItem::kTiltHigh2, 8, 0x0F},
    {TemplateItem::kTiltLow1, 4, 0x0F},   {TemplateItem::kTiltLow2, 0, 0x0F},
};
// Z_LO and Z_HI are zoom table bytes, no share of a value.
constexpr ValuePart kZoomParts[] = {
    {TemplateItem::kZoomHigh1, 12, 0x0F},
    {TemplateItem::kZoomHigh2, 8, 0x0F},
    {TemplateItem::kZoomLow1, 4, 0x0F},
    {TemplateItem::kZoomLow2, 0, 0x0F},
};

struct ValueParts {
    const ValuePart* begin;
    const ValuePart* end;
};

template <std::size_t kCount>
constexpr ValueParts PartsOf(const ValuePart (&parts)[kCount]) {
    return {parts, parts + kCount};
}

ValueParts PartsOf(Axis axis) {
    switch (axis) {
        case Axis::kPan:
            return PartsOf(kPanParts);
        case Axis::kTilt:
            return PartsOf(kTiltParts);
        case Axis::kZoom:
            break;
    }
    return PartsOf(kZoomParts);
}

int32_t SignedIf(bool isSigned, uint32_t value) {
    return isSigned ? static_cast<int16_t>(static_cast<uint16_t>(value))
                    : static_cast<int32_t>(value);
}

std::size_t IndexOf(Axis axis) {
    return static_cast<std::size_t>(axis);
}

}  // namespace

void ReplyPattern::Build(std::string_view templateText, ReplyLengths lengths,
                         std::optional<std::size_t> addressIndex) {
    Clear();
    addressIndex_ = addressIndex;
    const std::size_t headerLength =
        lengths.header > 0 ? static_cast<std::size_t>(lengths.header) : 0;
    std::size_t headerBytes = 0;  // the leading hexadecimal items
    ForEachItem(templateText, [&](std::string_view item, std::size_t index) {
        const TemplateItem kind = ClassifyItem(item);
        if (kind == TemplateItem::kHexByte) {
            headerBytes += headerBytes == index ? 1 : 0;
            if (index != addressIndex) {
                fixed_.push_back({index, static_cast<uint8_t>(ReadHexNumber(item))});
            }
        } else if (kind != TemplateItem::kOther && !Records(kind)) {
            positions_[static_cast<std::size_t>(kind)] = static_cast<int32_t>(index);
        }
    });
    const int64_t frameLength =
        lengths.frame ? *lengths.frame : static_cast<int64_t>(CountItems(templateText));
    if (frameLength > 0 &&
        Holds(static_cast<std::size_t>(frameLength), headerLength, headerBytes)) {
        frameLength_ = static_cast<std::size_t>(frameLength);
    }
    RecordShares();
    RecordLead();
    RecordWords();
}

void ReplyPattern::RecordWords() {
    if (frameLength_ < 4 || frameLength_ > 16) {
        return;
    }
    wordBytes_ = frameLength_ >= 8 ? 8 : 4;
    const std::size_t secondStart = frameLength_ - wordBytes_;
    std::array<std::array<uint8_t, 8>, 2> values{};
    std::array<std::array<uint8_t, 8>, 2> masks{};
    for (const FixedByte& fixed : fixed_) {
        if (fixed.index < wordBytes_) {
            values[0][fixed.index] = fixed.value;
            masks[0][fixed.index] = 0xFF;
        }
        if (fixed.index >= secondStart) {
            values[1][fixed.index - secondStart] = fixed.value;
            masks[1][fixed.index - secondStart] = 0xFF;
        }
    }
    // A word of four bytes is read as one: its bytes stand at the start of the array.
    for (std::size_t w = 0; w < 2; ++w) {
        if (wordBytes_ == 8) {
            std::memcpy(&wordValues_[w], values[w].data(), 8);
            std::memcpy(&wordMasks_[w], masks[w].data(), 8);
        } else {
            uint32_t value;
            uint32_t mask;
            std::memcpy(&value, values[w].data(), 4);
            std::memcpy(&mask, masks[w].data(), 4);
            wordValues_[w] = value;
            wordMasks_[w] = mask;
        }
    }
}

std::optional<uint8_t> ReplyPattern::FixedByteAt(std::size_t index) const {
    for (const FixedByte& fixed : fixed_) {
        if (fixed.index == index) {
            return fixed.value;
        }
    }
    return std::nullopt;
}

void ReplyPattern::RecordLead() {
    std::array<uint8_t, kLeadBytes> value{};
    std::array<uint8_t, kLeadBytes> mask{};
    for (const FixedByte& fixed : fixed_) {
        if (fixed.index >= kLeadBytes) {
            break;
        }
        value[fixed.index] = fixed.value;
        mask[fixed.index] = 0xFF;
        ++leadCount_;
    }
    std::memcpy(&leadValue_, value.data(), kLeadBytes);
    std::memcpy(&leadMask_, mask.data(), kLeadBytes);
}

// The shares of each axis in the order of its parts, read once so that a frame's values take
// only the placeholders the template holds.
void ReplyPattern::RecordShares() {
    for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
        AxisShares& recorded = axes_[IndexOf(axis)];
        const ValueParts parts = PartsOf(axis);
        for (const ValuePart* part = parts.begin; part != parts.end; ++part) {
            if (Records(part->item)) {
                recorded.shares[recorded.count++] = {
                    static_cast<std::size_t>(PositionOf(part->item)), part->shift, part->mask};
            }
        }
        bool nibbleRun = recorded.count == 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        for (std::size_t k = 0; nibbleRun && k < recorded.count; ++k) {
            const ValueShare& share = recorded.shares[k];
            nibbleRun = share.mask == 0x0F && share.shift == 12 - 4 * k &&
                        share.position == recorded.shares[0].position + k;
        }
        recorded.nibbleRun = nibbleRun ? static_cast<int32_t>(recorded.shares[0].position) : -1;
    }
}

bool ReplyPattern::Holds(std::size_t frameLength, std::size_t headerLength,
                         std::size_t headerBytes) const {
    if (headerLength == 0 || headerLength > frameLength || headerBytes < headerLength ||
        (addressIndex_ && *addressIndex_ >= frameLength)) {
        return false;
    }
    for (const FixedByte& fixed : fixed_) {
        if (fixed.index >= frameLength) {
            return false;
        }
    }
    for (int32_t position : positions_) {
        if (position >= static_cast<int64_t>(frameLength)) {
            return false;
        }
    }
    return true;
}

void ReplyPattern::Clear() {
    fixed_.clear();
    leadValue_ = 0;
    leadMask_ = 0;
    leadCount_ = 0;
    wordValues_ = {};
    wordMasks_ = {};
    wordBytes_ = 0;
    positions_.fill(-1);
    axes_ = {};
    addressIndex_.reset();
    frameLength_ = 0;
}

ReplyPattern::ScreenByte ReplyPattern::Screen(uint8_t addressByte) const {
    return addressIndex_ ? ScreenByte{*addressIndex_, addressByte} : fixed_.front();
}

bool ReplyPattern::Matches(const uint8_t* frame, uint8_t addressByte, std::size_t readable) const {
    if (addressIndex_ && frame[*addressIndex_] != addressByte) {
        return false;
    }
    std::size_t from = 0;
    if (readable >= kLeadBytes) {
        uint64_t lead;
        std::memcpy(&lead, frame, kLeadBytes);
        if ((lead & leadMask_) != leadValue_) {
            return false;
        }
        from = leadCount_;
    }
    for (std::size_t i = from; i < fixed_.size(); ++i) {
        if (frame[fixed_[i].index] != fixed_[i].value) {
            return false;
        }
    }
    return true;
}

std::optional<uint32_t> ReplyPattern::ValueOf(const uint8_t* frame, Axis axis) const {
    const AxisShares& recorded = axes_[IndexOf(axis)];
    if (recorded.count == 0) {
        return std::nullopt;
    }
    if (recorded.nibbleRun >= 0) {
        uint32_t word;
        std::memcpy(&word, frame + recorded.nibbleRun, sizeof word);
        return GatherNibbles(word);
    }
    uint32_t value = 0;
    for (std::size_t i = 0; i < recorded.count; ++i) {
        const ValueShare& share = recorded.shares[i];
        value |= static_cast<uint32_t>(frame[share.position] & share.mask) << share.shift;
    }
    return value;
}

bool ReplyPattern::Compile(uint8_t addressByte, const std::array<bool, 3>& signedAxes,
                           CompiledFrame& compiled) const {
    if (wordBytes_ == 0 || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
        return false;
    }
    compiled = CompiledFrame{};
    compiled.values = wordValues_;
    compiled.masks = wordMasks_;
    compiled.length = frameLength_;
    compiled.wordBytes = wordBytes_;
    compiled.pattern = this;
    if (addressIndex_) {
        const std::size_t starts[] = {0, frameLength_ - wordBytes_};
        for (std::size_t w = 0; w < 2; ++w) {
            if (*addressIndex_ >= starts[w] && *addressIndex_ < starts[w] + wordBytes_) {
                const unsigned shift = static_cast<unsigned>(8 * (*addressIndex_ - starts[w]));
                compiled.values[w] |= uint64_t{addressByte} << shift;
                compiled.masks[w] |= uint64_t{0xFF} << shift;
            }
        }
    }
    for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
        const uint32_t bias = signedAxes[IndexOf(axis)] ? 0x8000u : 0u;
        ValueRead& read = compiled.reads[IndexOf(axis)];
        if (!CompileRead(axis, bias, read) && axis == Axis::kZoom && HoldsZoomBytes()) {
            if (!Records(TemplateItem::kZoomLow) || !Records(TemplateItem::kZoomHigh)) {
                return false;
            }
            read = {ValueReadKind::kZoomBytes,
                    static_cast<uint8_t>(PositionOf(TemplateItem::kZoomLow)),
                    static_cast<uint8_t>(PositionOf(TemplateItem::kZoomHigh)), 0};
        }
    }
    return true;
}

bool ReplyPattern::CompileRead(Axis axis, uint32_t bias, ValueRead& read) const {
    const AxisShares& recorded = axes_[IndexOf(axis)];
    if (recorded.count == 0) {
        read = {ValueReadKind::kNone, 0, 0, 0};
        return false;
    }
    read = {ValueReadKind::kShares, 0, 0, bias};
    if (recorded.nibbleRun >= 0) {
        read.kind = ValueReadKind::kNibbles;
        read.place = static_cast<uint8_t>(recorded.nibbleRun);
    } else if (recorded.count == 2 && recorded.shares[0].mask == 0xFF &&
               recorded.shares[0].shift == 8 && recorded.shares[1].mask == 0xFF &&
               recorded.shares[1].shift == 0) {
        read.kind = ValueReadKind::kLowHigh;
        read.place = static_cast<uint8_t>(recorded.shares[1].position);
        read.second = static_cast<uint8_t>(recorded.shares[0].position);
    }
    return true;
}

std::optional<ZoomBytes> ReplyPattern::ZoomBytesOf(const uint8_t* frame) const {
    const bool low = Records(TemplateItem::kZoomLow);
    const bool high = Records(TemplateItem::kZoomHigh);
    if (!low && !high) {
        return std::nullopt;
    }
    return ZoomBytes{low ? frame[PositionOf(TemplateItem::kZoomLow)] : uint8_t{0},
                     high ? frame[PositionOf(TemplateItem::kZoomHigh)] : uint8_t{0}};
}

void PositionReplyDecoder::DecodeGeneral(const CProtocol& definition, int32_t deviceAddress,
                                         const uint8_t* data, std::size_t count,
                                         PositionUnits& units) {
    if (!built_) {
        Build(definition);
    }
    if (!scanPrepared_ || scan_.deviceAddress != deviceAddress) {
        PrepareScan(definition, deviceAddress);
    }
    if (!scan_.carried || scan_.count == 0) {
        return;
    }
    if (scan_.compiled) {
        ScanCompiled(data, count, units);
        return;
    }
    if (scan_.sharedScreen && scan_.dispatchIndex) {
        ScanDispatched(definition, data, count, units);
        return;
    }
    for (std::size_t b = 0; b < count;) {
        if (scan_.sharedScreen && !SkipToScreen(scan_.candidates[0].screen, data, count, b)) {
            break;
        }
        const Candidate* found = FrameAt(data, count, b);
        if (found == nullptr) {
            ++b;
            continue;
        }
        TakeValues(definition, *found->pattern, data + b, units);
        b += found->frameLength;
    }
}

void PositionReplyDecoder::ScanDispatched(const CProtocol& definition, const uint8_t* data,
                                          std::size_t count, PositionUnits& units) {
    // Held in locals, so that the calls in the loop leave them in registers. The scan steps
    // through the places of the screen byte (a frame at b has it at b + screen.index); a frame
    // whose screen byte stands at `from` has its dispatch byte at dispatchBytes[from], within the
    // data while `from` is below dispatchLimit.
    const ReplyPattern::ScreenByte screen = scan_.candidates[0].screen;
    const std::size_t dispatchIndex = *scan_.dispatchIndex;
    const std::size_t dispatchLimit =
        count + screen.index > dispatchIndex ? count + screen.index - dispatchIndex : 0;
    const uint8_t* const dispatchBytes = data + dispatchIndex - screen.index;
    const uint8_t* const dispatch = scan_.dispatch.data();
    for (std::size_t from = screen.index; from < count;) {
        if (!NextScreenByte(screen.value, data, count, from)) {
            return;
        }
        // Every candidate holds a fixed byte at the dispatch byte, so a frame that fits reaches
        // it; most places end here.
        const uint8_t which = from < dispatchLimit ? dispatch[dispatchBytes[from]] : 0;
        if (which == 0) {
            ++from;
            continue;
        }
        const std::size_t b = from - screen.index;
        const Candidate* found = BeginsAt(scan_.candidates[which - 1u], data, count, b);
        if (found == nullptr) {
            ++from;
            continue;
        }
        TakeValues(definition, *found->pattern, data + b, units);
        from = b + found->frameLength + screen.index;
    }
}

bool PositionReplyDecoder::DecodeGeneralInto(const CProtocol& definition, int32_t deviceAddress,
                                             const uint8_t* data, std::size_t count, int32_t* pan,
                                             int32_t* tilt, int32_t* zoom) {
    PositionUnits units;
    DecodeGeneral(definition, deviceAddress, data, count, units);
    WriteUnits(units, pan, tilt, zoom);
    return true;
}

// Where a compiled scan puts what it finds: the units of a decode.
struct PositionReplyDecoder::UnitsSink {
    PositionUnits& units;
    void Pan(int32_t unit) { units.pan = unit; }
    void Tilt(int32_t unit) { units.tilt = unit; }
    void Zoom(int32_t unit, bool withoutRow) {
        units.zoom = unit;
        units.zoomWithoutRow = withoutRow;
    }
};

// Or a caller's three outputs, when they are three: each written as its axis is found, which
// leaves what writing the units in turn at the end leaves.
struct PositionReplyDecoder::OutputSink {
    int32_t* pan;
    int32_t* tilt;
    int32_t* zoom;
    void Pan(int32_t unit) { *pan = unit; }
    void Tilt(int32_t unit) { *tilt = unit; }
    void Zoom(int32_t unit, bool) { *zoom = unit; }
};

bool PositionReplyDecoder::ScanCompiledInto(const uint8_t* data, std::size_t count, int32_t* pan,
                                            int32_t* tilt, int32_t* zoom) noexcept {
    if (pan != tilt && pan != zoom && tilt != zoom) {
        ScanCompiledFrames(data, count, OutputSink{pan, tilt, zoom});
        return true;
    }
    PositionUnits units;
    ScanCompiledFrames(data, count, UnitsSink{units});
    WriteUnits(units, pan, tilt, zoom);
    return true;
}

void PositionReplyDecoder::ScanCompiled(const uint8_t* data, std::size_t count,
                                        PositionUnits& units) noexcept {
    ScanCompiledFrames(data, count, UnitsSink{units});
}

template <class Sink>
inline void PositionReplyDecoder::ScanCompiledFrames(const uint8_t* data, std::size_t count,
                                                     Sink sink) const noexcept {
    // What the loop reads of the scan, held in locals: the sink's writes may reach any int32_t,
    // so that the compiler would read the members again after each of them.
    const ReplyPattern::ScreenByte screen = scan_.candidates[0].screen;
    const CompiledFrame* const frames = scan_.frames.data();
    if (scan_.dispatchIndex) {
        const std::size_t dispatchIndex = *scan_.dispatchIndex;
        const uint8_t* const dispatch = scan_.dispatch.data();
        for (std::size_t from = screen.index; from < count;) {
            if (!NextScreenByte(screen.value, data, count, from)) {
                return;
            }
            // Every candidate holds a fixed byte at the dispatch byte, so a frame that fits
            // reaches it.
            const std::size_t b = from - screen.index;
            const std::size_t rest = count - b;
            const uint8_t which = dispatchIndex < rest ? dispatch[data[b + dispatchIndex]] : 0;
            const CompiledFrame* found = which != 0 ? &frames[which - 1u] : nullptr;
            if (found == nullptr || found->length > rest || !found->Matches(data + b)) {
                ++from;
                continue;
            }
            TakeCompiledValues(*found, data + b, sink);
            from = b + found->length + screen.index;
        }
        return;
    }
    const std::size_t candidates = scan_.count;
    for (std::size_t from = screen.index; from < count;) {
        if (!NextScreenByte(screen.value, data, count, from)) {
            return;
        }
        const std::size_t b = from - screen.index;
        const std::size_t rest = count - b;
        const CompiledFrame* found = nullptr;
        for (std::size_t i = 0; i < candidates && found == nullptr; ++i) {
            found = frames[i].length <= rest && frames[i].Matches(data + b) ? &frames[i] : nullptr;
        }
        if (found == nullptr) {
            ++from;
            continue;
        }
        TakeCompiledValues(*found, data + b, sink);
        from = b + found->length + screen.index;
    }
}

inline int32_t PositionReplyDecoder::ReadValue(const CompiledFrame& frame, Axis axis,
                                               const uint8_t* bytes) {
    const ValueRead& read = frame.reads[IndexOf(axis)];
    uint32_t value;
    if (read.kind == ValueReadKind::kNibbles) {
        uint32_t word;
        std::memcpy(&word, bytes + read.place, sizeof word);
        value = ReplyPattern::GatherNibbles(word);
    } else if (read.kind == ValueReadKind::kLowHigh) {
        value = uint32_t{bytes[read.place]} | uint32_t{bytes[read.second]} << 8;
    } else {
        value = frame.pattern->ValueOf(bytes, axis).value_or(0);
    }
    return static_cast<int32_t>((value ^ read.bias) - read.bias);
}

template <class Sink>
inline void PositionReplyDecoder::TakeCompiledValues(const CompiledFrame& frame,
                                                     const uint8_t* bytes,
                                                     Sink& sink) const noexcept {
    if (frame.reads[IndexOf(Axis::kPan)].kind != ValueReadKind::kNone) {
        sink.Pan(ReadValue(frame, Axis::kPan, bytes));
    }
    if (frame.reads[IndexOf(Axis::kTilt)].kind != ValueReadKind::kNone) {
        sink.Tilt(ReadValue(frame, Axis::kTilt, bytes));
    }
    const ValueRead& zoom = frame.reads[IndexOf(Axis::kZoom)];
    if (zoom.kind == ValueReadKind::kZoomBytes) {
        // The scan's compilation read the zoom table.
        const std::optional<int32_t> unit =
            zoomUnits_.FindInRange(ZoomBytes{bytes[zoom.place], bytes[zoom.second]});
        sink.Zoom(unit.value_or(0), !unit);
    } else if (zoom.kind != ValueReadKind::kNone) {
        sink.Zoom(ReadValue(frame, Axis::kZoom, bytes), false);
    }
}

const PositionReplyDecoder::Candidate* PositionReplyDecoder::BeginsAt(const Candidate& candidate,
                                                                      const uint8_t* data,
                                                                      std::size_t count,
                                                                      std::size_t b) const {
    return candidate.frameLength <= count - b &&
                   data[b + candidate.screen.index] == candidate.screen.value &&
                   candidate.pattern->MatchesWhole(data + b, scan_.addressByte)
               ? &candidate
               : nullptr;
}

const PositionReplyDecoder::Candidate* PositionReplyDecoder::FrameAt(const uint8_t* data,
                                                                     std::size_t count,
                                                                     std::size_t b) const {
    const auto begins = [&](const Candidate& candidate) {
        return candidate.frameLength <= count - b &&
               data[b + candidate.screen.index] == candidate.screen.value &&
               candidate.pattern->MatchesWhole(data + b, scan_.addressByte);
    };
    if (scan_.dispatchIndex) {
        // Every candidate holds a fixed byte there, so a frame that fits reaches it.
        const std::size_t at = b + *scan_.dispatchIndex;
        if (at >= count) {
            return nullptr;
        }
        const uint8_t which = scan_.dispatch[data[at]];
        return which != 0 && begins(scan_.candidates[which - 1u]) ? &scan_.candidates[which - 1u]
                                                                  : nullptr;
    }
    for (std::size_t i = 0; i < scan_.count; ++i) {
        if (begins(scan_.candidates[i])) {
            return &scan_.candidates[i];
        }
    }
    return nullptr;
}

void PositionReplyDecoder::PrepareScan(const CProtocol& definition, int32_t deviceAddress) {
    scan_ = Scan{};
    scan_.deviceAddress = deviceAddress;
    scanPrepared_ = true;
    uint8_t addressByte = 0;
    scan_.carried = addresses_.Carries(deviceAddress) && AddressByteOf(deviceAddress, addressByte);
    scan_.addressByte = addressByte;
    for (const ReplyPattern& pattern : patterns_) {
        if (pattern.IsUsable()) {
            scan_.candidates[scan_.count++] = {&pattern, pattern.Screen(addressByte),
                                               pattern.FrameLength()};
        }
    }
    scan_.sharedScreen = scan_.count > 0;
    for (std::size_t i = 1; i < scan_.count; ++i) {
        const ReplyPattern::ScreenByte& screen = scan_.candidates[i].screen;
        scan_.sharedScreen = scan_.sharedScreen &&
                             screen.index == scan_.candidates[0].screen.index &&
                             screen.value == scan_.candidates[0].screen.value;
    }
    PrepareDispatch();
    CompileCandidates(definition);
}

void PositionReplyDecoder::CompileCandidates(const CProtocol& definition) {
    scan_.compiled = scan_.carried && scan_.sharedScreen;
    bool zoomBytes = false;
    for (std::size_t i = 0; i < scan_.count && scan_.compiled; ++i) {
        scan_.compiled =
            scan_.candidates[i].pattern->Compile(scan_.addressByte, signed_, scan_.frames[i]);
        zoomBytes = zoomBytes ||
                    scan_.frames[i].reads[IndexOf(Axis::kZoom)].kind == ValueReadKind::kZoomBytes;
    }
    if (scan_.compiled && zoomBytes && !zoomUnits_.IsBuilt()) {
        BuildZoomUnits(definition);
    }
}

// The first byte of the frames at which every candidate holds a fixed byte of its own value:
// a frame of any other candidate cannot begin where that byte stands.
void PositionReplyDecoder::PrepareDispatch() {
    if (scan_.count < 2) {
        return;
    }
    std::size_t shortest = SIZE_MAX;
    for (std::size_t i = 0; i < scan_.count; ++i) {
        shortest = std::min(shortest, scan_.candidates[i].frameLength);
    }
    for (std::size_t index = 0; index < shortest; ++index) {
        std::array<uint8_t, 256> dispatch{};
        bool distinct = true;
        for (std::size_t i = 0; i < scan_.count && distinct; ++i) {
            const std::optional<uint8_t> value = scan_.candidates[i].pattern->FixedByteAt(index);
            distinct = value && dispatch[*value] == 0;
            if (distinct) {
                dispatch[*value] = static_cast<uint8_t>(i + 1);
            }
        }
        if (distinct) {
            scan_.dispatchIndex = index;
            scan_.dispatch = dispatch;
            return;
        }
    }
}

// Moves `b` on to the next offset whose screen byte is there: by memchr, or over a short rest
// (a reply's few bytes) byte by byte, which costs less than the call; false when none is.
bool PositionReplyDecoder::SkipToScreen(ReplyPattern::ScreenByte screen, const uint8_t* data,
                                        std::size_t count, std::size_t& b) {
    std::size_t from = b + screen.index;
    if (from >= count || !NextScreenByte(screen.value, data, count, from)) {
        return false;
    }
    b = from - screen.index;
    return true;
}

bool PositionReplyDecoder::NextScreenByte(uint8_t value, const uint8_t* data, std::size_t count,
                                          std::size_t& from) {
    // A short rest is looked at byte by byte, without a call.
    constexpr std::size_t kShortRest = 32;
    if (count - from <= kShortRest) {
        for (; from < count; ++from) {
            if (data[from] == value) {
                return true;
            }
        }
        return false;
    }
    const void* next = std::memchr(data + from, value, count - from);
    if (next == nullptr) {
        return false;
    }
    from = static_cast<std::size_t>(static_cast<const uint8_t*>(next) - data);
    return true;
}

void PositionReplyDecoder::Clear() {
    for (ReplyPattern& pattern : patterns_) {
        pattern.Clear();
    }
    replyAddress_.reset();
    addresses_ = AddressRange();
    zoomUnits_.Clear();
    scan_ = Scan{};
    scanPrepared_ = false;
    built_ = false;
}

void PositionReplyDecoder::Build(const CProtocol& definition) {
    ReplyLengths lengths;
    std::string_view text;
    if (definition.GetAttribute(kFrameLength, text)) {
        lengths.frame = ReadDecimal(text);
    }
    lengths.header = ReadNumberAttribute(definition, kHeaderLength);
    replyAddress_ = ReadReplyAddress(definition);
    const std::optional<std::size_t> addressIndex =
        replyAddress_ ? std::optional<std::size_t>(replyAddress_->index) : std::nullopt;
    const NameKey names[] = {kPanReply, kTiltReply, kZoomReply};
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (definition.GetCommandText(names[i], 0, text)) {
            patterns_[i].Build(text, lengths, addressIndex);
        } else {
            patterns_[i].Clear();
        }
    }
    addresses_ = AddressRange::Of(definition);
    signed_ = {HasNegativeRange(definition, kPanMaximum, kPanMinimum),
               HasNegativeRange(definition, kTiltMaximum, kTiltMinimum),
               HasNegativeRange(definition, kZoomMaximum, kZoomMinimum)};
    zoomMinimum_ = ReadNumberAttribute(definition, kZoomMinimum);
    zoomMaximum_ = ReadNumberAttribute(definition, kZoomMaximum);
    built_ = true;
}

std::optional<PositionReplyDecoder::ReplyAddress> PositionReplyDecoder::ReadReplyAddress(
    const CProtocol& definition) {
    std::string_view position;
    std::string_view start;
    std::string_view step;
    if (!definition.GetAttribute(kReplyAddressPosition, position) ||
        !definition.GetAttribute(kReplyAddressStart, start)) {
        return std::nullopt;
    }
    ReplyAddress address;
    uint32_t startValue = 0;
    uint32_t stepValue = 1;
    const int64_t index = int64_t{ReadDecimal(position)} - 1;
    // A place that cannot be read leaves no frame that could match.
    address.index = index < 0 ? SIZE_MAX : static_cast<std::size_t>(index);
    if (!ReadAddressNumber(start, startValue) ||
        (definition.GetAttribute(kReplyAddressStep, step) && !ReadAddressNumber(step, stepValue))) {
        address.index = SIZE_MAX;
    }
    address.start = startValue & 0xFFu;
    address.step = static_cast<int32_t>(stepValue);
    return address;
}

bool PositionReplyDecoder::AddressByteOf(int32_t deviceAddress, uint8_t& byte) const {
    if (!replyAddress_) {
        return true;
    }
    const int64_t value = replyAddress_->start + (int64_t{deviceAddress} - 1) * replyAddress_->step;
    if (value < 0 || value > 0xFF) {
        return false;
    }
    byte = static_cast<uint8_t>(value);
    return true;
}

void PositionReplyDecoder::TakeValues(const CProtocol& definition, const ReplyPattern& pattern,
                                      const uint8_t* frame, PositionUnits& units) {
    if (const std::optional<uint32_t> pan = pattern.ValueOf(frame, Axis::kPan)) {
        units.pan = SignedIf(signed_[IndexOf(Axis::kPan)], *pan);
    }
    if (const std::optional<uint32_t> tilt = pattern.ValueOf(frame, Axis::kTilt)) {
        units.tilt = SignedIf(signed_[IndexOf(Axis::kTilt)], *tilt);
    }
    if (const std::optional<uint32_t> zoom = pattern.ValueOf(frame, Axis::kZoom)) {
        units.zoom = SignedIf(signed_[IndexOf(Axis::kZoom)], *zoom);
        units.zoomWithoutRow = false;
    } else if (pattern.HoldsZoomBytes()) {
        TakeZoomBytes(definition, pattern, frame, units);
    }
}

void PositionReplyDecoder::TakeZoomBytes(const CProtocol& definition, const ReplyPattern& pattern,
                                         const uint8_t* frame, PositionUnits& units) {
    // Zoom bytes in no row give 0.
    const std::optional<int32_t> unit = ZoomUnitOf(definition, *pattern.ZoomBytesOf(frame));
    units.zoom = unit.value_or(0);
    units.zoomWithoutRow = !unit;
}

void PositionReplyDecoder::BuildZoomUnits(const CProtocol& definition) {
    zoomUnits_.Build(definition);
    zoomUnits_.MapRange(zoomMinimum_, zoomMaximum_);
}

}  // namespace velandrix
