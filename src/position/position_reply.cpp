/*
 * Finds position replies in a received byte buffer and takes pan, tilt and zoom units out of them.
 * Each ReplyPattern is built from one reply template: the fixed bytes a frame must hold and the
 * places of the value placeholders. PositionReplyDecoder builds the patterns once from the
 * definition, then prepares a scan for one device address, and prepares it again when the address
 * changes. Where the patterns allow it, the scan is compiled into word comparisons and specialised
 * value takers; otherwise a general scan compares and reads piece by piece. Both paths must give
 * the same units, and a later frame's value replaces an earlier one's.
 */
#include "position/position_reply.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
    // For example the share of kPanHigh1 has shift 12 and mask 0x0F, so a byte 0x3A adds 0xA000 to
    // the value.
    TemplateItem item;
    uint8_t shift;
    uint8_t mask;
};

// The order matters: high shares stand before low ones, as RecordShares expects shifts 12, 8, 4, 0
// for a nibble run and CompileRead expects the high byte's share first. Another order would still
// decode, but by the slower general shares.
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

// A half-open range over one of the tables above, needed because pan and tilt have six parts and
// zoom has four.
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

// The value 0xE00E gives -8178 when signed and 57358 otherwise. UnitOf must agree with this on the
// compiled path.
int32_t SignedIf(bool isSigned, uint32_t value) {
    return isSigned ? static_cast<int16_t>(static_cast<uint16_t>(value))
                    : static_cast<int32_t>(value);
}

std::size_t IndexOf(Axis axis) {
    return static_cast<std::size_t>(axis);
}

}  // namespace

// Reads the template in one pass, then decides whether a frame length can be accepted. The length
// stays 0 when Holds refuses it. The Record steps come last because they digest what the pass
// collected, and RecordWords also needs the final length.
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
            // Counts up just while each item so far was hexadecimal. For FF 01 P_HI 05 it reaches
            // 2 at index 1; at index 3 it is still 2, so the later 05 does not count as header.
            headerBytes += headerBytes == index ? 1 : 0;
            // The template's byte at the address position is left out, since the device's own
            // address byte is expected there. Without an address position the comparison is true
            // for each index and all the hexadecimal bytes are kept.
            if (index != addressIndex) {
                fixed_.push_back({index, static_cast<uint8_t>(ReadHexNumber(item))});
            }
        } else if (kind != TemplateItem::kOther && !Records(kind)) {
            // The first occurrence of a placeholder gives its position; the Records test above
            // makes repeats of it have no effect.
            positions_[static_cast<std::size_t>(kind)] = static_cast<int32_t>(index);
        }
    });
    // A given frame length replaces the item count even when it is 0 or negative, in which case
    // the pattern gets no length at all.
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

// Covers a frame of 4 to 16 bytes with two words, one at its start and one ending at its end, so
// that two masked comparisons check all the fixed bytes. The words may overlap: 7 bytes give words
// of 4 at 0 and 3, and 11 bytes give words of 8 at 0 and 3. For other lengths wordBytes_ stays 0,
// which makes Compile refuse the pattern.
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
        // Not an else branch: a fixed byte in the overlap belongs to both words. Bytes that are
        // not fixed keep mask 0x00 and value 0x00.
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

// Also gives nothing for the address position, as Build keeps that byte out of fixed_;
// PrepareDispatch therefore cannot choose it.
std::optional<uint8_t> ReplyPattern::FixedByteAt(std::size_t index) const {
    for (const FixedByte& fixed : fixed_) {
        if (fixed.index == index) {
            return fixed.value;
        }
    }
    return std::nullopt;
}

// Packs the fixed bytes among the first kLeadBytes of a frame into one masked word for Matches.
// leadCount_ is the number of entries of fixed_ this covers, not a byte offset.
void ReplyPattern::RecordLead() {
    std::array<uint8_t, kLeadBytes> value{};
    std::array<uint8_t, kLeadBytes> mask{};
    for (const FixedByte& fixed : fixed_) {
        // Stopping here relies on fixed_ being in rising index order, which is the order Build
        // meets the items in.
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
        // A run is four shares of one nibble each, high nibble first, in neighbouring bytes, so
        // ValueOf can load them as one word. The shares at 4, 5, 6, 7 with shifts 12, 8, 4, 0
        // qualify. An axis that also has a byte placeholder has more than four shares and does
        // not. The word arithmetic depends on the byte order, hence the little-endian condition.
        bool nibbleRun = recorded.count == 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        for (std::size_t k = 0; nibbleRun && k < recorded.count; ++k) {
            const ValueShare& share = recorded.shares[k];
            nibbleRun = share.mask == 0x0F && share.shift == 12 - 4 * k &&
                        share.position == recorded.shares[0].position + k;
        }
        recorded.nibbleRun = nibbleRun ? static_cast<int32_t>(recorded.shares[0].position) : -1;
    }
}

// Decides whether frames of this length can be matched at all. The header length must be at least
// 1, must fit in the frame, and must be covered by leading hexadecimal items.
bool ReplyPattern::Holds(std::size_t frameLength, std::size_t headerLength,
                         std::size_t headerBytes) const {
    if (headerLength == 0 || headerLength > frameLength || headerBytes < headerLength ||
        (addressIndex_ && *addressIndex_ >= frameLength)) {
        return false;
    }
    // From here on the fixed bytes and placeholders are checked against the length, because
    // matching and ValueOf index the frame with them without a bounds check of their own. An
    // absent placeholder is -1 and passes.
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

// Build depends on this full reset: leadCount_ and the share counts are incremented from 0, and a
// position already set would be taken for the first occurrence.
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

// The byte that a scan searches for before it compares a whole frame. Taking the front of fixed_
// needs an accepted pattern: Holds then demands at least one leading hexadecimal item, and without
// an address position that item is in fixed_.
ReplyPattern::ScreenByte ReplyPattern::Screen(uint8_t addressByte) const {
    return addressIndex_ ? ScreenByte{*addressIndex_, addressByte} : fixed_.front();
}

// `frame` must have room for the whole frame length, while `readable` says how many bytes may be
// loaded from it, which can be more. With enough of them the leading fixed bytes are compared as
// one word; otherwise each is compared alone.
bool ReplyPattern::Matches(const uint8_t* frame, uint8_t addressByte, std::size_t readable) const {
    if (addressIndex_ && frame[*addressIndex_] != addressByte) {
        return false;
    }
    std::size_t from = 0;
    if (readable >= kLeadBytes) {
        uint64_t lead;
        std::memcpy(&lead, frame, kLeadBytes);
        // leadValue_ is 0 wherever the mask is, so placeholder bytes drop out of the comparison.
        if ((lead & leadMask_) != leadValue_) {
            return false;
        }
        // The word has settled the first leadCount_ entries of fixed_, so the loop goes on with
        // the one after them.
        from = leadCount_;
    }
    for (std::size_t i = from; i < fixed_.size(); ++i) {
        if (frame[fixed_[i].index] != fixed_[i].value) {
            return false;
        }
    }
    return true;
}

// Gives the raw 16-bit value with no sign applied, or nothing when the template has no share of
// the axis, so that callers leave that axis as it was.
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
        // Each share is masked before it moves up: a high byte 0x12 and a low byte 0x34 give
        // 0x1200 | 0x0034 = 0x1234.
        value |= static_cast<uint32_t>(frame[share.position] & share.mask) << share.shift;
    }
    return value;
}

namespace {

// The unit of a read whose 16-bit value stands in the high half of `highHalf`: sign-extended,
// then kept whole for a two's complement axis and to its 16 bits otherwise.
int32_t UnitOf(uint32_t highHalf, const ValueRead& read) {
    // For 0xE00E in the high half the shift gives 0xFFFFE00E. A keep of 0xFFFFFFFF leaves -8178
    // and a keep of 0xFFFF leaves 57358, as SignedIf does. Whatever stands in the low half is
    // shifted out, so the multiplications that feed this may leave remnants there.
    return (static_cast<int32_t>(highHalf) >> 16) & static_cast<int32_t>(read.keep);
}

// The unit of a read of kind kNibbles, kLowHigh or kShares.
template <ValueReadKind kKind>
int32_t ReadCompiled(const CompiledFrame& frame, Axis axis, const uint8_t* bytes) {
    const ValueRead& read = frame.reads[IndexOf(axis)];
    if constexpr (kKind == ValueReadKind::kNibbles) {
        uint32_t word;
        std::memcpy(&word, bytes + read.place, sizeof word);
        return UnitOf(ReplyPattern::NibblesInHighHalf(word), read);
    } else if constexpr (kKind == ValueReadKind::kLowHigh) {
        uint16_t word;
        std::memcpy(&word, bytes + read.place, sizeof word);
        return UnitOf(uint32_t{word} * read.toHighHalf, read);
    } else {
        // The fallback of 0 is not reached for a read made by CompileRead, which gives kShares
        // just to an axis with shares.
        return UnitOf(frame.pattern->ValueOf(bytes, axis).value_or(0) << 16, read);
    }
}

template <ValueReadKind kKind>
void TakeCompiled(const CompiledFrame& frame, Axis axis, const uint8_t* bytes,
                  UnitOutputs& outputs) {
    // The kind is a template argument, so each instance holds the code of one kind without a
    // run-time test. For kNone nothing is written, and the axis keeps what an earlier frame gave
    // it.
    if constexpr (kKind == ValueReadKind::kZoomBytes) {
        const ValueRead& read = frame.reads[IndexOf(axis)];
        // The scan's compilation read the zoom table.
        const std::optional<int32_t> unit =
            frame.zoomUnits->FindInRange(ZoomBytes{bytes[read.place], bytes[read.second]});
        // Bytes that match no zoom row still count as a zoom value, namely 0, and the flag below
        // tells this 0 from a real one. TakeZoomBytes does the same on the general path.
        outputs.Put(axis, unit.value_or(0));
        outputs.zoomWithoutRow = !unit;
    } else if constexpr (kKind != ValueReadKind::kNone) {
        outputs.Put(axis, ReadCompiled<kKind>(frame, axis, bytes));
        // A zoom read from nibbles needs no table row, so it clears the flag that an earlier frame
        // with zoom bytes may have set.
        if (axis == Axis::kZoom) {
            outputs.zoomWithoutRow = false;
        }
    }
}

// The taker of the reads of kinds kPan, kTilt and kZoom.
template <ValueReadKind kPan, ValueReadKind kTilt, ValueReadKind kZoom>
void TakeValuesOfKinds(const CompiledFrame& frame, const uint8_t* bytes,
                       UnitOutputs& outputs) noexcept {
    TakeCompiled<kPan>(frame, Axis::kPan, bytes, outputs);
    TakeCompiled<kTilt>(frame, Axis::kTilt, bytes, outputs);
    TakeCompiled<kZoom>(frame, Axis::kZoom, bytes, outputs);
}

// The taker of a pan of four nibbles followed by a tilt of four, read as one word, and a zoom
// of kind kZoom.
template <ValueReadKind kZoom>
void TakePanTiltNibbles(const CompiledFrame& frame, const uint8_t* bytes,
                        UnitOutputs& outputs) noexcept {
    const ValueRead& pan = frame.reads[IndexOf(Axis::kPan)];
    uint64_t word;
    std::memcpy(&word, bytes + pan.place, sizeof word);
    // Drops the upper half of each byte, as the share mask 0x0F does on the general path.
    word &= 0x0F0F0F0F0F0F0F0Full;
    // Pan's high and low byte, then tilt's, in bytes 0, 2, 4 and 6; each value's high byte moved
    // up by 24 next to its low one: pan in bits 16 to 31, tilt in 48 to 63.
    word = (word << 4 | word >> 8) & 0x00FF00FF00FF00FFull;
    // For the bytes 01 02 03 04 05 06 07 08 the word is now 0x0078005600340012, and the product is
    // 0x5678345612340012. Its bits 16 to 31 hold pan 0x1234 and its bits 48 to 63 tilt 0x5678. The
    // 0x0012 and 0x3456 below them are remnants that UnitOf shifts out.
    word *= 0x01000001u;
    outputs.Put(Axis::kPan, UnitOf(static_cast<uint32_t>(word), pan));
    outputs.Put(Axis::kTilt,
                UnitOf(static_cast<uint32_t>(word >> 32), frame.reads[IndexOf(Axis::kTilt)]));
    TakeCompiled<kZoom>(frame, Axis::kZoom, bytes, outputs);
}

// The taker of any reads, which looks at each read's kind: for patterns with a read of kind
// kShares, whose general shares cost more than the look.
void TakeAnyValues(const CompiledFrame& frame, const uint8_t* bytes,
                   UnitOutputs& outputs) noexcept {
    for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
        switch (frame.reads[IndexOf(axis)].kind) {
            case ValueReadKind::kNone:
                break;
            case ValueReadKind::kNibbles:
                TakeCompiled<ValueReadKind::kNibbles>(frame, axis, bytes, outputs);
                break;
            case ValueReadKind::kLowHigh:
                TakeCompiled<ValueReadKind::kLowHigh>(frame, axis, bytes, outputs);
                break;
            case ValueReadKind::kShares:
                TakeCompiled<ValueReadKind::kShares>(frame, axis, bytes, outputs);
                break;
            case ValueReadKind::kZoomBytes:
                TakeCompiled<ValueReadKind::kZoomBytes>(frame, axis, bytes, outputs);
                break;
        }
    }
}

// The kinds of the specialised takers: a pan or tilt of none, nibbles or a low and a high byte;
// a zoom of none, nibbles or zoom table bytes.
constexpr ValueReadKind kAxisKinds[] = {ValueReadKind::kNone, ValueReadKind::kNibbles,
                                        ValueReadKind::kLowHigh};
// kLowHigh is absent because kZoomParts holds nibbles alone, so CompileRead cannot give that kind
// to a zoom.
constexpr ValueReadKind kZoomKinds[] = {ValueReadKind::kNone, ValueReadKind::kNibbles,
                                        ValueReadKind::kZoomBytes};
// Must be the length of both lists above; KindIndex takes them by reference to arrays of this
// size, so a list of another length does not compile there.
constexpr std::size_t kKindCount = 3;

template <std::size_t... kIndex>
constexpr std::array<CompiledValuesTaker, sizeof...(kIndex)> SpecialisedTakers(
    std::index_sequence<kIndex...>) {
    // The index is read as three digits in base 3: pan, tilt, zoom. Index 14 is 1, 1, 2, which
    // means nibbles, nibbles and zoom table bytes. TakerOf composes its index the same way, so the
    // two must change together.
    return {&TakeValuesOfKinds<kAxisKinds[kIndex / (kKindCount * kKindCount)],
                               kAxisKinds[kIndex / kKindCount % kKindCount],
                               kZoomKinds[kIndex % kKindCount]>...};
}

constexpr std::array<CompiledValuesTaker, kKindCount* kKindCount* kKindCount> kTakers =
    SpecialisedTakers(std::make_index_sequence<kKindCount * kKindCount * kKindCount>());

// The place of `kind` among `kinds`; kKindCount where it has none.
std::size_t KindIndex(ValueReadKind kind, const ValueReadKind (&kinds)[kKindCount]) {
    return static_cast<std::size_t>(std::find(kinds, kinds + kKindCount, kind) - kinds);
}

// Indexed by the zoom kind's place in kZoomKinds, so the entries must follow that list's order.
constexpr CompiledValuesTaker kPanTiltNibbleTakers[] = {&TakePanTiltNibbles<kZoomKinds[0]>,
                                                        &TakePanTiltNibbles<kZoomKinds[1]>,
                                                        &TakePanTiltNibbles<kZoomKinds[2]>};

CompiledValuesTaker TakerOf(const std::array<ValueRead, 3>& reads) {
    const ValueRead& panRead = reads[IndexOf(Axis::kPan)];
    const ValueRead& tiltRead = reads[IndexOf(Axis::kTilt)];
    const std::size_t pan = KindIndex(panRead.kind, kAxisKinds);
    const std::size_t tilt = KindIndex(tiltRead.kind, kAxisKinds);
    const std::size_t zoom = KindIndex(reads[IndexOf(Axis::kZoom)].kind, kZoomKinds);
    // A kind without a place in its list, such as kShares, has no specialised taker, and one such
    // axis sends the whole frame to the general one.
    if (pan == kKindCount || tilt == kKindCount || zoom == kKindCount) {
        return &TakeAnyValues;
    }
    // One load of eight bytes serves both axes when tilt's run begins right behind pan's, as at 4
    // and 8. Tilt before pan, or a gap between them, goes to the table of separate reads.
    if (panRead.kind == ValueReadKind::kNibbles && tiltRead.kind == ValueReadKind::kNibbles &&
        tiltRead.place == panRead.place + 4) {
        return kPanTiltNibbleTakers[zoom];
    }
    return kTakers[(pan * kKindCount + tilt) * kKindCount + zoom];
}

}  // namespace

// Turns the pattern into the form the fast scan uses, with the address byte already merged in, so
// the result holds for this address byte alone. On false the contents of `compiled` must not be
// used, as they may be partly filled. The result points back to this pattern, which has to outlive
// it and stay unchanged.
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
            // The address byte can fall in both words. In a frame of 7 bytes with words of 4 at 0
            // and 3, address index 3 is the top byte of the first word (shift 24) and the bottom
            // byte of the second (shift 0).
            if (*addressIndex_ >= starts[w] && *addressIndex_ < starts[w] + wordBytes_) {
                const unsigned shift = static_cast<unsigned>(8 * (*addressIndex_ - starts[w]));
                // ORing suffices because Build kept the address position out of fixed_, so these
                // bits are still 0 in value and mask.
                compiled.values[w] |= uint64_t{addressByte} << shift;
                compiled.masks[w] |= uint64_t{0xFF} << shift;
            }
        }
    }
    for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
        const uint32_t keep = signedAxes[IndexOf(axis)] ? 0xFFFFFFFFu : 0xFFFFu;
        ValueRead& read = compiled.reads[IndexOf(axis)];
        // Zoom nibbles take precedence: zoom table bytes are considered when the axis has no
        // shares, the same order as in TakeValues.
        if (!CompileRead(axis, keep, read) && axis == Axis::kZoom && HoldsZoomBytes()) {
            // With just one of the two zoom bytes the pattern is left to the general scan, where
            // ZoomBytesOf puts 0x00 for the absent one.
            if (!Records(TemplateItem::kZoomLow) || !Records(TemplateItem::kZoomHigh)) {
                return false;
            }
            read = {ValueReadKind::kZoomBytes,
                    static_cast<uint8_t>(PositionOf(TemplateItem::kZoomLow)),
                    static_cast<uint8_t>(PositionOf(TemplateItem::kZoomHigh)), 0, 0};
        }
    }
    for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
        if (compiled.reads[IndexOf(axis)].kind != ValueReadKind::kNone) {
            // One bit for each axis this frame sets, which a scan that marks its finds adds to the
            // outputs after each frame.
            compiled.axes |= static_cast<uint8_t>(1u << static_cast<unsigned>(axis));
        }
    }
    compiled.take = TakerOf(compiled.reads);
    return true;
}

// Picks the cheapest way to read the axis and returns false when it has no shares. The narrowing
// casts of places hold because Compile goes on just for frames of at most 16 bytes.
bool ReplyPattern::CompileRead(Axis axis, uint32_t keep, ValueRead& read) const {
    const AxisShares& recorded = axes_[IndexOf(axis)];
    if (recorded.count == 0) {
        read = {ValueReadKind::kNone, 0, 0, 0, 0};
        return false;
    }
    read = {ValueReadKind::kShares, 0, 0, keep, 0};
    if (recorded.nibbleRun >= 0) {
        read.kind = ValueReadKind::kNibbles;
        read.place = static_cast<uint8_t>(recorded.nibbleRun);
    } else if (recorded.count == 2 && recorded.shares[0].mask == 0xFF &&
               recorded.shares[0].shift == 8 && recorded.shares[1].mask == 0xFF &&
               recorded.shares[1].shift == 0) {
        const std::size_t high = recorded.shares[0].position;
        const std::size_t low = recorded.shares[1].position;
        // Both bytes must be neighbours to be loaded as one 16-bit word; otherwise the read stays
        // kShares.
        if (low + 1 == high || high + 1 == low) {
            read.kind = ValueReadKind::kLowHigh;
            read.place = static_cast<uint8_t>(std::min(low, high));
            // Low byte first, 0x34 0x12 loads as 0x1234, and times 0x10000 that is 0x12340000.
            // High byte first, 0x12 0x34 loads as 0x3412, and times 0x01000100, cut to 32 bits,
            // that is 0x12341200. Both have 0x1234 in the high half, where UnitOf expects it.
            read.toHighHalf = low < high ? 0x10000u : 0x01000100u;
        }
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

// Prepares whatever is missing, then hands the buffer to the quickest scan that the patterns
// allow: compiled, dispatched, or place by place. Axes that no frame carries keep their contents
// in `units`.
void PositionReplyDecoder::DecodeGeneral(const CProtocol& definition, int32_t deviceAddress,
                                         const uint8_t* data, std::size_t count,
                                         PositionUnits& units) {
    if (!built_) {
        Build(definition);
    }
    // The scan holds one address, so calls that alternate between addresses prepare it anew each
    // time.
    if (!scanPrepared_ || scan_.deviceAddress != deviceAddress) {
        PrepareScan(definition, deviceAddress);
    }
    // An address outside the definition's range, one whose address byte does not fit a byte, or a
    // definition with no usable pattern yields nothing.
    if (!scan_.carried || scan_.count == 0) {
        return;
    }
    if (IsCompiledFor(deviceAddress)) {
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
            // After a mismatch the search moves on by one byte, so a frame that follows noise or a
            // truncated frame is still found.
            ++b;
            continue;
        }
        TakeValues(definition, *found->pattern, data + b, units);
        // A matched frame is skipped whole, so none of its value bytes can be taken for the start
        // of another.
        b += found->frameLength;
    }
}

void PositionReplyDecoder::ScanDispatched(const CProtocol& definition, const uint8_t* data,
                                          std::size_t count, PositionUnits& units) {
    // Held in locals, so that the calls in the loop leave them in registers.
    const ReplyPattern::ScreenByte screen = scan_.candidates[0].screen;
    const std::size_t dispatchIndex = *scan_.dispatchIndex;
    const uint8_t* const dispatch = scan_.dispatch.data();
    for (std::size_t b = 0; SkipToScreen(screen, data, count, b);) {
        // Every candidate holds a fixed byte at the dispatch byte, so a frame that fits reaches
        // it; most places end here.
        const uint8_t which = b + dispatchIndex < count ? dispatch[data[b + dispatchIndex]] : 0;
        const Candidate* found =
            which != 0 ? BeginsAt(scan_.candidates[which - 1u], data, count, b) : nullptr;
        // Either the dispatch byte belongs to no candidate, or the one candidate it names does not
        // fit or match here. No other needs a try, as each has its own value at that byte.
        if (found == nullptr) {
            ++b;
            continue;
        }
        TakeValues(definition, *found->pattern, data + b, units);
        b += found->frameLength;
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

// Expects a scan already compiled for the address in question, since it has no definition to
// prepare one from. With three distinct outputs the values go straight to the caller's variables,
// and an axis that no frame carries is not written.
bool PositionReplyDecoder::DecodeCompiledInto(const uint8_t* data, std::size_t count, int32_t* pan,
                                              int32_t* tilt, int32_t* zoom) const noexcept {
    if (__builtin_expect(pan == tilt || pan == zoom || tilt == zoom, 0)) {
        // Outputs that are one variable take the axes found in turn, so that the last stands.
        PositionUnits units;
        ScanCompiled(data, count, units);
        WriteUnits(units, pan, tilt, zoom);
        return true;
    }
    // No marks are needed here, because nothing has to be copied afterwards.
    UnitOutputs outputs{{pan, tilt, zoom}};
    ScanCompiledFrames<false>(data, count, outputs);
    return true;
}

void PositionReplyDecoder::ScanCompiled(const uint8_t* data, std::size_t count,
                                        PositionUnits& units) const noexcept {
    // The values are collected in locals first, and the marks tell an axis found with value 0 from
    // one that was not found, which must not overwrite `units`.
    std::array<int32_t, 3> found{};
    UnitOutputs outputs{{&found[0], &found[1], &found[2]}};
    ScanCompiledFrames<true>(data, count, outputs);
    std::optional<int32_t>* const written[] = {&units.pan, &units.tilt, &units.zoom};
    for (Axis axis : {Axis::kPan, Axis::kTilt, Axis::kZoom}) {
        if (outputs.Has(axis)) {
            *written[IndexOf(axis)] = found[IndexOf(axis)];
        }
    }
    if (outputs.Has(Axis::kZoom)) {
        units.zoomWithoutRow = outputs.zoomWithoutRow;
    }
}

template <bool kMarksFound>
inline void PositionReplyDecoder::ScanCompiledFrames(const uint8_t* data, std::size_t count,
                                                     UnitOutputs& outputs) const noexcept {
    // Besides saving work, this keeps `stop` in ScanCompiledPlaces from falling before `data`.
    if (count < scan_.shortest) {
        return;
    }
    if (scan_.dispatchIndex) {
        ScanCompiledPlaces<true, kMarksFound>(data, count, outputs);
    } else {
        ScanCompiledPlaces<false, kMarksFound>(data, count, outputs);
    }
}

template <bool kDispatched, bool kMarksFound>
inline void PositionReplyDecoder::ScanCompiledPlaces(const uint8_t* data, std::size_t count,
                                                     UnitOutputs& outputs) const noexcept {
    // The scan steps through the places where a frame may begin, at `frame`, up to `stop`, past
    // which the shortest frame would not fit; the screen byte stands `screen.index` bytes in.
    // Few values live across the takers' calls, so that they stay in registers, and the scan's
    // members are read again after each.
    const uint8_t* const end = data + count;
    // With 20 bytes and a shortest frame of 7, `stop` is data + 14: the last place tried is 13,
    // whose frame would take bytes 13 to 19. Longer candidates are checked against `end` on their
    // own.
    const uint8_t* const stop = end - scan_.shortest + 1;
    for (const uint8_t* frame = data; frame < stop;) {
        // One search serves all candidates because a scan is compiled just when they share their
        // screen byte.
        if (!NextScreenedPlace(scan_.candidates[0].screen, stop, frame)) {
            return;
        }
        const CompiledFrame* found = CompiledFrameAt<kDispatched>(frame, end);
        if (found == nullptr) {
            ++frame;
            continue;
        }
        // Frames in a row are taken without a search between them.
        do {
            found->take(*found, frame, outputs);
            if constexpr (kMarksFound) {
                outputs.found |= found->axes;
            }
            // The tests that follow keep this order: the place must lie before `stop` before its
            // screen byte is read. When one fails, the outer loop resumes its search from this
            // place, not from the next byte.
            frame += found->length;
        } while (frame < stop &&
                 frame[scan_.candidates[0].screen.index] == scan_.candidates[0].screen.value &&
                 (found = CompiledFrameAt<kDispatched>(frame, end)) != nullptr);
    }
}

template <bool kDispatched>
inline const CompiledFrame* PositionReplyDecoder::CompiledFrameAt(const uint8_t* frame,
                                                                  const uint8_t* end) const {
    if constexpr (kDispatched) {
        // Every candidate holds a fixed byte at the dispatch byte, which the shortest frame
        // reaches.
        const uint8_t which = scan_.dispatch[frame[*scan_.dispatchIndex]];
        // Entries are candidate numbers plus one, so 0 means that no frame begins here.
        if (which == 0) {
            return nullptr;
        }
        const CompiledFrame& candidate = scan_.frames[which - 1u];
        // The length is compared first, so that Matches does not look at a frame that runs past
        // the end.
        if (candidate.length > static_cast<std::size_t>(end - frame) || !candidate.Matches(frame)) {
            return nullptr;
        }
        return &candidate;
    }
    // The candidates are tried in the order pan, tilt, zoom reply, and the first that fits and
    // matches wins.
    for (std::size_t i = 0; i < scan_.count; ++i) {
        const CompiledFrame& candidate = scan_.frames[i];
        if (candidate.length <= static_cast<std::size_t>(end - frame) && candidate.Matches(frame)) {
            return &candidate;
        }
    }
    return nullptr;
}

// Moves `frame` on to the first place before `stop` whose screen byte is there: by memchr, or
// over a short rest (a reply's few bytes) byte by byte, which costs less than the call; false
// when there is none.
inline bool PositionReplyDecoder::NextScreenedPlace(ReplyPattern::ScreenByte screen,
                                                    const uint8_t* stop, const uint8_t*& frame) {
    constexpr std::ptrdiff_t kShortRest = 32;
    // The screen byte of place i is from[i], so the search runs over a window shifted by
    // screen.index. The caller must see to it that stop + screen.index does not pass the end of
    // the buffer.
    const uint8_t* const from = frame + screen.index;
    const std::size_t places = static_cast<std::size_t>(stop - frame);
    if (stop - frame <= kShortRest) {
        for (std::size_t i = 0; i < places; ++i) {
            if (from[i] == screen.value) {
                frame += i;
                return true;
            }
        }
        return false;
    }
    const void* const next = std::memchr(from, screen.value, places);
    if (next == nullptr) {
        return false;
    }
    // Steps back from the byte found to the frame's start: with index 2, a hit at offset 9 means a
    // frame at 7.
    frame = static_cast<const uint8_t*>(next) - screen.index;
    return true;
}

const PositionReplyDecoder::Candidate* PositionReplyDecoder::BeginsAt(const Candidate& candidate,
                                                                      const uint8_t* data,
                                                                      std::size_t count,
                                                                      std::size_t b) const {
    // The frame must fit before any of its bytes is read, and the cheap screen byte is tested
    // before the whole pattern. `b` must not exceed `count`, or the unsigned difference would
    // wrap.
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
    // With a dispatch byte at most one candidate can match, so one lookup replaces the loop below.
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

// Collects what depends on the device address: the address byte, the usable patterns with their
// screen bytes, the dispatch table and the compiled frames. The candidates point into patterns_,
// so a scan has to be discarded when the patterns are.
void PositionReplyDecoder::PrepareScan(const CProtocol& definition, int32_t deviceAddress) {
    scan_ = Scan{};
    scan_.deviceAddress = deviceAddress;
    scanPrepared_ = true;
    uint8_t addressByte = 0;
    // The range is asked first, and AddressByteOf leaves the byte at 0 when the computed value
    // does not fit.
    scan_.carried = addresses_.Carries(deviceAddress) && AddressByteOf(deviceAddress, addressByte);
    scan_.addressByte = addressByte;
    for (const ReplyPattern& pattern : patterns_) {
        if (pattern.IsUsable()) {
            scan_.candidates[scan_.count++] = {&pattern, pattern.Screen(addressByte),
                                               pattern.FrameLength()};
        }
    }
    // Patterns with an address position share both its index and its value. Without one each
    // pattern offers its first fixed byte, and the scan can search for a common byte just when
    // those agree.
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

// Compiles all candidates or none: a single refusal leaves the whole scan to the general path,
// since a partial one would miss frames.
void PositionReplyDecoder::CompileCandidates(const CProtocol& definition) {
    bool compiled = scan_.carried && scan_.sharedScreen;
    scan_.shortest = SIZE_MAX;
    bool zoomBytes = false;
    for (std::size_t i = 0; i < scan_.count && compiled; ++i) {
        CompiledFrame& frame = scan_.frames[i];
        compiled = scan_.candidates[i].pattern->Compile(scan_.addressByte, signed_, frame);
        frame.zoomUnits = &zoomUnits_;
        scan_.shortest = std::min(scan_.shortest, frame.length);
        zoomBytes =
            zoomBytes || frame.reads[IndexOf(Axis::kZoom)].kind == ValueReadKind::kZoomBytes;
    }
    if (!compiled) {
        return;
    }
    // The zoom table has to be ready before the scan runs, because the takers get no definition to
    // build it from.
    if (zoomBytes && !zoomUnits_.IsBuilt()) {
        BuildZoomUnits(definition);
    }
    // Set last, once each candidate is compiled and any zoom table needed is built.
    scan_.compiledAddress = scan_.deviceAddress;
}

// The first byte of the frames at which every candidate holds a fixed byte of its own value:
// a frame of any other candidate cannot begin where that byte stands.
void PositionReplyDecoder::PrepareDispatch() {
    // With fewer than two candidates there is nothing to tell apart.
    if (scan_.count < 2) {
        return;
    }
    std::size_t shortest = SIZE_MAX;
    for (std::size_t i = 0; i < scan_.count; ++i) {
        shortest = std::min(shortest, scan_.candidates[i].frameLength);
    }
    // Indexes stop at the shortest frame, so each candidate that fits in the buffer reaches the
    // chosen byte.
    for (std::size_t index = 0; index < shortest; ++index) {
        std::array<uint8_t, 256> dispatch{};
        bool distinct = true;
        for (std::size_t i = 0; i < scan_.count && distinct; ++i) {
            const std::optional<uint8_t> value = scan_.candidates[i].pattern->FixedByteAt(index);
            // Rejects the index when a candidate has no fixed byte there or shares its value with
            // an earlier one. If three frames hold 0x01, 0x02 and 0x03 at index 2, entries 1, 2
            // and 3 of the table become 1, 2 and 3, and the other entries stay 0.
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

// Moves `b` on to the next offset whose screen byte is there; false when none is.
bool PositionReplyDecoder::SkipToScreen(ReplyPattern::ScreenByte screen, const uint8_t* data,
                                        std::size_t count, std::size_t& b) {
    // Keeps the stop pointer below from falling before the current place. Whether a whole frame
    // fits is not checked here; the callers compare lengths afterwards.
    if (b + screen.index >= count) {
        return false;
    }
    const uint8_t* next = data + b;
    if (!NextScreenedPlace(screen, data + count - screen.index, next)) {
        return false;
    }
    b = static_cast<std::size_t>(next - data);
    return true;
}

// The scan goes together with the patterns it points into, and with both flags down the next
// DecodeGeneral builds and prepares everything again.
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

// Reads all that does not depend on the device address. The lengths and the reply address are
// shared by the three patterns, so they are read before the patterns are built.
void PositionReplyDecoder::Build(const CProtocol& definition) {
    ReplyLengths lengths;
    std::string_view text;
    // Without the attribute the frame length stays unset, and each pattern uses its own item count
    // instead.
    if (definition.GetAttribute(kFrameLength, text)) {
        lengths.frame = ReadDecimal(text);
    }
    lengths.header = ReadNumberAttribute(definition, kHeaderLength);
    replyAddress_ = ReadReplyAddress(definition);
    const std::optional<std::size_t> addressIndex =
        replyAddress_ ? std::optional<std::size_t>(replyAddress_->index) : std::nullopt;
    // In the order of patterns_, which also becomes the order in which candidates are tried.
    const NameKey names[] = {kPanReply, kTiltReply, kZoomReply};
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (definition.GetCommandText(names[i], 0, text)) {
            patterns_[i].Build(text, lengths, addressIndex);
        } else {
            patterns_[i].Clear();
        }
    }
    addresses_ = AddressRange::Of(definition);
    // An axis is signed when either of its bounds is below 0: a range of -8178 to 8178 makes a
    // reply of 0xE00E read as -8178.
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
    // Without a position or a start, frames carry no address to compare and match for whichever
    // device is asked about. This differs from an unreadable position or number, which gives index
    // SIZE_MAX; Holds refuses that index, so no frame matches.
    if (!definition.GetAttribute(kReplyAddressPosition, position) ||
        !definition.GetAttribute(kReplyAddressStart, start)) {
        return std::nullopt;
    }
    ReplyAddress address;
    uint32_t startValue = 0;
    uint32_t stepValue = 1;
    // Turns the 1-based position into an index, in 64 bits so that the lowest 32-bit reading does
    // not overflow.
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
    // Device 1 has the start value itself. With start 0x90 and step 0x10, device 3 has 0x90 + 2 *
    // 0x10 = 0xB0. A result outside 0..255 is refused instead of wrapped, since wrapping could
    // match another device's replies.
    const int64_t value = replyAddress_->start + (int64_t{deviceAddress} - 1) * replyAddress_->step;
    if (value < 0 || value > 0xFF) {
        return false;
    }
    byte = static_cast<uint8_t>(value);
    return true;
}

// The general counterpart of a compiled taker. It writes just the axes the pattern holds, so
// separate pan, tilt and zoom replies in one buffer add up to one set of units.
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

// Uses the zoom bounds that Build stored, so it has to run after Build.
void PositionReplyDecoder::BuildZoomUnits(const CProtocol& definition) {
    zoomUnits_.Build(definition);
    zoomUnits_.MapRange(zoomMinimum_, zoomMaximum_);
}

}  // namespace velandrix
