// Position replies: fixed-length frames found anywhere in the bytes a camera sent. Their layouts
// come from the reply templates GETABSOLUTEPAN, GETABSOLUTETILT and GETABSOLUTEZOOM of the loaded
// definition and from its attributes REQUESTPACKAGESIZE (frame length), REQUESTPACKAGEHEADERSIZE
// (header length) and, for replies that carry the camera's address, REPLYADDRIDPOS,
// REPLYADDRIDSTART and REPLYADDRIDSTEP.
#ifndef VELANDRIX_POSITION_POSITION_REPLY_H
#define VELANDRIX_POSITION_POSITION_REPLY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "command/address_field.h"
#include "position/template_items.h"
#include "position/zoom_table.h"

namespace velandrix {

class CProtocol;

// The units of the axes whose frames were found; a later frame of an axis overrides an earlier.
struct PositionUnits {
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> zoom;
    // The zoom came from zoom table bytes that no row holds: `zoom` is then 0.
    bool zoomWithoutRow = false;
};

enum class Axis { kPan, kTilt, kZoom };

class ReplyPattern;

// Whether the first and the last Word of the `length` bytes at `frame` (which may overlap) hold
// `values` where `masks` has bits.
template <class Word>
bool MatchMaskedWords(const uint8_t* frame, std::size_t length,
                      const std::array<uint64_t, 2>& values, const std::array<uint64_t, 2>& masks) {
    Word first;
    Word second;
    std::memcpy(&first, frame, sizeof(Word));
    std::memcpy(&second, frame + length - sizeof(Word), sizeof(Word));
    return (((first & static_cast<Word>(masks[0])) ^ static_cast<Word>(values[0])) |
            ((second & static_cast<Word>(masks[1])) ^ static_cast<Word>(values[1]))) == 0;
}

// How a compiled frame reads the value of one axis.
enum class ValueReadKind : uint8_t {
    kNone,       // the template holds no value of the axis
    kNibbles,    // four nibbles in a row, the first the highest, read as one word
    kLowHigh,    // two whole bytes side by side, read as one 16-bit word at `place`
    kShares,     // any other set of placeholders, through the pattern's shares
    kZoomBytes,  // zoom table bytes Z_LO at `place`, Z_HI at `second`, mapped to their unit
};

struct ValueRead {
    ValueReadKind kind;
    uint8_t place;
    uint8_t second;
    // What a unit keeps of its sign-extended 16-bit value: all of it where the axis is two's
    // complement, the 16 bits otherwise.
    uint32_t keep;
    // For kLowHigh: the factor that moves the word's value into its high half, 0x10000 where
    // the low byte comes first, 0x01000100 where the high one does (it moves the first byte up
    // by 24 and the second by 8).
    uint32_t toHighHalf;
};

// Where a compiled scan writes the unit of each axis it finds, and, where its caller asks,
// which it found: the bit 1 << axis of each in `found`.
struct UnitOutputs {
    std::array<int32_t*, 3> units;
    uint8_t found = 0;
    bool zoomWithoutRow = false;

    void Put(Axis axis, int32_t unit) { *units[static_cast<std::size_t>(axis)] = unit; }
    bool Has(Axis axis) const { return (found >> static_cast<unsigned>(axis) & 1u) != 0; }
};

struct CompiledFrame;
// Takes the value of every axis a compiled frame reads from the frame at `bytes`: one function
// for each combination of its reads' kinds, chosen when the pattern is compiled, so that a frame
// costs no look at the kinds.
using CompiledValuesTaker = void (*)(const CompiledFrame& frame, const uint8_t* bytes,
                                     UnitOutputs& outputs) noexcept;

// A reply pattern compiled for one address byte: its fixed bytes and the address byte as the
// values and masks of the frame's first and last word (4 or 8 bytes each, which may overlap),
// the read of each axis, pan, tilt and zoom, and the taker of its values. Aligned so that the
// scan finds a frame by a shift of its index.
struct alignas(64) CompiledFrame {
    std::array<uint64_t, 2> values{};
    std::array<uint64_t, 2> masks{};
    std::size_t length = 0;
    std::size_t wordBytes = 0;
    const ReplyPattern* pattern = nullptr;
    // The decoder's map of zoom table bytes, for a read of kind kZoomBytes.
    const ZoomUnitIndex* zoomUnits = nullptr;
    CompiledValuesTaker take = nullptr;
    std::array<ValueRead, 3> reads{};
    uint8_t axes = 0;  // the bit 1 << axis of each axis read

    // Whether the `length` bytes at `frame` are a frame of this pattern.
    bool Matches(const uint8_t* frame) const {
        return wordBytes == 8 ? MatchMaskedWords<uint64_t>(frame, length, values, masks)
                              : MatchMaskedWords<uint32_t>(frame, length, values, masks);
    }
};

// How long a template's frame is and how many of its leading bytes are its header.
struct ReplyLengths {
    std::optional<int32_t> frame;  // REQUESTPACKAGESIZE; without it, the template's item count
    int32_t header = 0;            // REQUESTPACKAGEHEADERSIZE
};

// The layout of one reply template.
class ReplyPattern {
  public:
    // Rebuilds the pattern from `templateText`. Its first `lengths.header` items, which must all
    // be hexadecimal bytes, are the header; every hexadecimal item is a byte the frame must hold,
    // but the one at `addressIndex`, where the frame holds the device's address byte instead. The
    // first occurrence of each placeholder records its item index. A pattern whose frame is
    // empty, shorter than its header or than a recorded position is not usable: it matches
    // nothing, so that nothing outside a frame is ever read.
    void Build(std::string_view templateText, ReplyLengths lengths,
               std::optional<std::size_t> addressIndex);
    void Clear();

    // A byte a frame must hold, looked at first to turn away nearly every offset of noise.
    struct ScreenByte {
        std::size_t index;
        uint8_t value;
    };

    bool IsUsable() const { return frameLength_ > 0; }
    std::size_t FrameLength() const { return frameLength_; }
    // The device's address byte where frames carry it, otherwise the first fixed byte; only for a
    // usable pattern.
    ScreenByte Screen(uint8_t addressByte) const;
    // Whether the `FrameLength()` bytes at `frame` hold every fixed byte of the template, and
    // `addressByte` where the device's address stands. `readable` bytes may be read from
    // `frame` (at least the frame's): with kLeadBytes of them, the fixed bytes among the first
    // kLeadBytes are compared in one step.
    bool Matches(const uint8_t* frame, uint8_t addressByte, std::size_t readable) const;
    static constexpr std::size_t kLeadBytes = sizeof(uint64_t);
    // The same for a frame that lies whole among the bytes: the fixed bytes of a frame of 4 to
    // 16 bytes are compared as two words of it that may overlap.
    bool MatchesWhole(const uint8_t* frame, uint8_t addressByte) const {
        if (addressIndex_ && frame[*addressIndex_] != addressByte) {
            return false;
        }
        if (wordBytes_ == 8) {
            return MatchMaskedWords<uint64_t>(frame, frameLength_, wordValues_, wordMasks_);
        }
        if (wordBytes_ == 4) {
            return MatchMaskedWords<uint32_t>(frame, frameLength_, wordValues_, wordMasks_);
        }
        return Matches(frame, addressByte, frameLength_);
    }
    // The value of a fixed byte at `index`, if the template holds one there.
    std::optional<uint8_t> FixedByteAt(std::size_t index) const;
    // The 16-bit value that the placeholders of `axis` give, pan and tilt from their bytes and
    // nibbles, zoom from its nibbles; none when the template holds none of them.
    std::optional<uint32_t> ValueOf(const uint8_t* frame, Axis axis) const;
    // The zoom table bytes (Z_LO, Z_HI) of a frame; none when the template holds neither.
    std::optional<ZoomBytes> ZoomBytesOf(const uint8_t* frame) const;
    bool HoldsZoomBytes() const {
        return Records(TemplateItem::kZoomLow) || Records(TemplateItem::kZoomHigh);
    }
    // Compiles the pattern for frames that carry `addressByte` (where they carry one), with the
    // axes `signedAxes` marks as two's complement; false for a pattern whose frame is not 4 to
    // 16 bytes long or whose zoom table bytes lack Z_LO or Z_HI, which the general decoder
    // reads.
    bool Compile(uint8_t addressByte, const std::array<bool, 3>& signedAxes,
                 CompiledFrame& compiled) const;
    // The value of four nibbles in a row of one word read from memory, the first the highest.
    static uint32_t GatherNibbles(uint32_t word) { return NibblesInHighHalf(word) >> 16; }
    // The same value in the word's high half, with other bits below it.
    static uint32_t NibblesInHighHalf(uint32_t word) {
        word &= 0x0F0F0F0Fu;
        word = (word << 4 | word >> 8) & 0x00FF00FFu;  // the high byte in byte 0, the low in 2
        return word * 0x01000001u;                     // byte 2 and byte 0 moved up by 24
    }

  private:
    static constexpr std::size_t kItemKinds = static_cast<std::size_t>(TemplateItem::kSum) + 1;
    using FixedByte = ScreenByte;
    // One placeholder's share of an axis's value: the bits `mask` of the frame's byte at
    // `position`, moved up by `shift`.
    struct ValueShare {
        std::size_t position;
        uint8_t shift;
        uint8_t mask;
    };
    // The shares of one axis that the template records; a value only where there is one.
    struct AxisShares {
        std::array<ValueShare, 6> shares;
        std::size_t count = 0;
        // Where the shares are four nibbles in a row, high first (P_H1 P_H2 P_L1 P_L2): the
        // first one's position, so that the value is read as one word; -1 otherwise.
        int32_t nibbleRun = -1;
    };
    void RecordShares();
    // The read of `axis`'s value; false where the template holds none.
    bool CompileRead(Axis axis, uint32_t keep, ValueRead& read) const;
    bool Records(TemplateItem item) const { return PositionOf(item) >= 0; }
    int32_t PositionOf(TemplateItem item) const {
        return positions_[static_cast<std::size_t>(item)];
    }
    // Whether a frame of `frameLength` bytes holds the header and every recorded position.
    bool Holds(std::size_t frameLength, std::size_t headerLength, std::size_t headerBytes) const;

    void RecordLead();
    void RecordWords();

    std::vector<FixedByte> fixed_;  // the header's first, in item order
    // The fixed bytes among the first kLeadBytes, as the bytes of a word and of its mask, and
    // how many entries of fixed_ they are.
    uint64_t leadValue_ = 0;
    uint64_t leadMask_ = 0;
    std::size_t leadCount_ = 0;
    // The fixed bytes as the first and the last word of the frame (4 or 8 bytes each; 0 when the
    // frame is of another length): their values and masks.
    std::array<uint64_t, 2> wordValues_{};
    std::array<uint64_t, 2> wordMasks_{};
    std::size_t wordBytes_ = 0;
    std::array<int32_t, kItemKinds> positions_{};
    std::array<AxisShares, 3> axes_{};  // pan, tilt, zoom, from positions_
    std::optional<std::size_t> addressIndex_;
    std::size_t frameLength_ = 0;  // 0: not usable
};

// The three reply patterns of the loaded definition, with what decoding reads besides them,
// built by the first decode and kept until Clear.
class PositionReplyDecoder {
  public:
    // Scans `data` from its start: where a frame of a pattern begins (pan, tilt, zoom tried in
    // this order), the values of every axis its template holds are taken and the scan moves on
    // by that frame, elsewhere by one byte. Frames that carry the camera's address must carry
    // `deviceAddress`'s; a device address the definition does not carry finds nothing. Linear in
    // `count`; allocates only when it builds the patterns. Frames of compiled patterns are read
    // by the compiled scan; the rest by the general one.
    PositionUnits Decode(const CProtocol& definition, int32_t deviceAddress, const uint8_t* data,
                         std::size_t count) {
        PositionUnits units;
        if (IsCompiledFor(deviceAddress)) {
            ScanCompiled(data, count, units);
            return units;
        }
        DecodeGeneral(definition, deviceAddress, data, count, units);
        return units;
    }
    // The same, written out: `*pan`, `*tilt` and `*zoom` take the units of the axes found, in
    // this order, and keep their values otherwise. Always true, so that a caller returns it as
    // it stands.
    bool DecodeInto(const CProtocol& definition, int32_t deviceAddress, const uint8_t* data,
                    std::size_t count, int32_t* pan, int32_t* tilt, int32_t* zoom) {
        if (IsCompiledFor(deviceAddress)) {
            return DecodeCompiledInto(data, count, pan, tilt, zoom);
        }
        return DecodeGeneralInto(definition, deviceAddress, data, count, pan, tilt, zoom);
    }
    // Whether an earlier decode for `deviceAddress` compiled every pattern, so that
    // DecodeCompiledInto reads the frames from that address.
    bool IsCompiledFor(int32_t deviceAddress) const {
        return scan_.compiledAddress == int64_t{deviceAddress};
    }
    // DecodeInto for the address the decoder is compiled for.
    bool DecodeCompiledInto(const uint8_t* data, std::size_t count, int32_t* pan, int32_t* tilt,
                            int32_t* zoom) const noexcept;
    void Clear();

    PositionReplyDecoder() = default;
    // The compiled frames point into the decoder's own patterns and zoom map.
    PositionReplyDecoder(const PositionReplyDecoder&) = delete;
    PositionReplyDecoder& operator=(const PositionReplyDecoder&) = delete;

  private:
    // The byte at REPLYADDRIDPOS of a frame from camera n: start + (n - 1) x step.
    struct ReplyAddress {
        std::size_t index = 0;  // 0-based
        int64_t start = 0;
        int64_t step = 1;
    };

    void Build(const CProtocol& definition);
    // REPLYADDRIDPOS, REPLYADDRIDSTART (read as ADDRIDSTART, its low 8 bits) and REPLYADDRIDSTEP
    // (likewise, 1 without it); none without both of the first two.
    static std::optional<ReplyAddress> ReadReplyAddress(const CProtocol& definition);
    // The address byte of a frame from `deviceAddress` (0x00 when frames carry none); false when
    // no byte can stand for that address.
    bool AddressByteOf(int32_t deviceAddress, uint8_t& byte) const;
    // A usable pattern with what the scan looks at for it.
    struct Candidate {
        const ReplyPattern* pattern;
        ReplyPattern::ScreenByte screen;
        std::size_t frameLength;
    };
    // What a scan for one device address looks at, worked out at its first decode: the usable
    // patterns in their order, whether they all look first at the same byte (then the scan can
    // jump to that byte's next occurrence), and a byte at which their fixed bytes all differ,
    // which tells at once the one candidate that can begin at an offset.
    struct Scan {
        int32_t deviceAddress = 0;
        bool carried = false;  // the definition carries the address, and a byte stands for it
        uint8_t addressByte = 0;
        std::array<Candidate, 3> candidates{};
        std::size_t count = 0;
        bool sharedScreen = false;
        std::optional<std::size_t> dispatchIndex;
        std::array<uint8_t, 256> dispatch{};  // the candidate + 1 of each byte there, 0 none
        // Every candidate compiled, in the candidates' order: the scan then reads frames by
        // them alone. A frame is no shorter than `shortest` bytes. `compiledAddress` is the
        // device address where every candidate compiled and one no address has otherwise, so
        // that one comparison tells a decode whether the compiled scan reads its frames.
        int64_t compiledAddress = INT64_MIN;
        std::array<CompiledFrame, 3> frames{};
        std::size_t shortest = 0;
    };
    void DecodeGeneral(const CProtocol& definition, int32_t deviceAddress, const uint8_t* data,
                       std::size_t count, PositionUnits& units);
    [[gnu::noinline]] bool DecodeGeneralInto(const CProtocol& definition, int32_t deviceAddress,
                                             const uint8_t* data, std::size_t count, int32_t* pan,
                                             int32_t* tilt, int32_t* zoom);
    static void WriteUnits(const PositionUnits& units, int32_t* pan, int32_t* tilt, int32_t* zoom) {
        *pan = units.pan.value_or(*pan);
        *tilt = units.tilt.value_or(*tilt);
        *zoom = units.zoom.value_or(*zoom);
    }
    void PrepareScan(const CProtocol& definition, int32_t deviceAddress);
    void PrepareDispatch();
    // Compiles every candidate, and reads the zoom table where a compiled frame holds its bytes.
    void CompileCandidates(const CProtocol& definition);
    // The scan by the compiled frames of candidates that share their screen byte; it reads
    // nothing but the decoder and the bytes, so nothing it calls can throw.
    void ScanCompiled(const uint8_t* data, std::size_t count, PositionUnits& units) const noexcept;
    // The scan itself, inlined into both callers, and its loop for candidates with a dispatch
    // byte or without one; where kMarksFound, it marks the axes found in the outputs.
    template <bool kMarksFound>
    [[gnu::always_inline]] void ScanCompiledFrames(const uint8_t* data, std::size_t count,
                                                   UnitOutputs& outputs) const noexcept;
    template <bool kDispatched, bool kMarksFound>
    [[gnu::always_inline]] void ScanCompiledPlaces(const uint8_t* data, std::size_t count,
                                                   UnitOutputs& outputs) const noexcept;
    // The compiled frame that begins at `frame`, null when none does; `end` ends the bytes.
    template <bool kDispatched>
    const CompiledFrame* CompiledFrameAt(const uint8_t* frame, const uint8_t* end) const;
    // Moves `frame` on to the first place of a frame before `stop` whose screen byte is there;
    // false when none is.
    static bool NextScreenedPlace(ReplyPattern::ScreenByte screen, const uint8_t* stop,
                                  const uint8_t*& frame);
    // The candidate whose frame begins at `b`, null when none does.
    const Candidate* FrameAt(const uint8_t* data, std::size_t count, std::size_t b) const;
    static bool SkipToScreen(ReplyPattern::ScreenByte screen, const uint8_t* data,
                             std::size_t count, std::size_t& b);
    // The scan when the candidates share their screen byte and have a dispatch byte: from each
    // screen byte memchr finds, the dispatch byte picks the one candidate to try.
    void ScanDispatched(const CProtocol& definition, const uint8_t* data, std::size_t count,
                        PositionUnits& units);
    // The candidate when its frame begins at `b`, otherwise null.
    const Candidate* BeginsAt(const Candidate& candidate, const uint8_t* data, std::size_t count,
                              std::size_t b) const;
    void TakeValues(const CProtocol& definition, const ReplyPattern& pattern, const uint8_t* frame,
                    PositionUnits& units);
    // The zoom unit of a frame's zoom table bytes; out of line, so that the other values are
    // taken without what the zoom table's lookup needs.
    [[gnu::noinline]] void TakeZoomBytes(const CProtocol& definition, const ReplyPattern& pattern,
                                         const uint8_t* frame, PositionUnits& units);
    std::optional<int32_t> ZoomUnitOf(const CProtocol& definition, ZoomBytes bytes) {
        if (!zoomUnits_.IsBuilt()) {
            BuildZoomUnits(definition);
        }
        return zoomUnits_.FindInRange(bytes);
    }
    // Reads the definition's zoom rows once; out of line, as only the first zoom frame or the
    // compilation of a scan whose patterns hold zoom table bytes does.
    [[gnu::noinline]] void BuildZoomUnits(const CProtocol& definition);

    std::array<ReplyPattern, 3> patterns_;  // pan, tilt, zoom
    std::optional<ReplyAddress> replyAddress_;
    AddressRange addresses_;        // ADDRIDMAX
    std::array<bool, 3> signed_{};  // per axis: its range reaches below 0
    int32_t zoomMinimum_ = 0;
    int32_t zoomMaximum_ = 0;
    ZoomUnitIndex zoomUnits_;  // read at the first zoom frame or compiled scan that needs it
    Scan scan_;
    bool scanPrepared_ = false;
    bool built_ = false;
};

}  // namespace velandrix

#endif
