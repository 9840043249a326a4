// Position replies: fixed-length frames, one per axis, found anywhere in the bytes a camera
// sent. Their layouts come from the reply templates GETABSOLUTEPAN, GETABSOLUTETILT and
// GETABSOLUTEZOOM and the attributes REQUESTPACKAGESIZE (frame length) and
// REQUESTPACKAGEHEADERSIZE (header length) of the loaded definition.
#ifndef VELANDRIX_POSITION_POSITION_REPLY_H
#define VELANDRIX_POSITION_POSITION_REPLY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "position/zoom_table.h"

namespace velandrix {

class CProtocol;

// The units of the axes whose frames were found; a later frame of an axis overrides an earlier.
struct PositionUnits {
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> zoom;
};

// Where the value and check bytes stand in a frame; the key of the recorded positions.
enum class ReplyItem { kPanLow, kPanHigh, kTiltLow, kTiltHigh, kZoomLow, kZoomHigh, kCheck };
constexpr std::size_t kReplyItemKinds = 7;

// The layout of one axis's frame, read from its reply template.
class ReplyPattern {
  public:
    // Rebuilds the pattern from `templateText`: the leading hexadecimal items, up to
    // `headerLength` of them, are the header; the first occurrence of each of the axis's
    // placeholders records its item index. Starting afresh keeps a rebuild from adding bytes.
    void Build(std::string_view templateText, int32_t headerLength, ReplyItem low, ReplyItem high);
    void Clear();

    bool IsBuilt() const { return !text_.empty(); }
    // Whether a frame of `frameLength` bytes whose first `headerLength` bytes are the header
    // holds every recorded position. A pattern that cannot match frames of these lengths is
    // passed over, so that nothing outside a frame is ever read.
    bool Fits(int32_t frameLength, int32_t headerLength) const;
    bool HeaderMatches(const uint8_t* frame) const;
    // The byte at the recorded position of `item`; 0x00 when it is not recorded.
    uint8_t ByteOf(const uint8_t* frame, ReplyItem item) const;
    bool Records(ReplyItem item) const;

  private:
    std::string text_;
    std::vector<uint8_t> header_;
    std::array<int32_t, kReplyItemKinds> positions_ = NoPositions();

    static constexpr std::array<int32_t, kReplyItemKinds> NoPositions() {
        return {-1, -1, -1, -1, -1, -1, -1};
    }
};

// The three reply patterns and the two lengths of the loaded definition. The patterns are built
// by the first decode that finds a pan template (while there is none, the tilt and zoom ones
// are rebuilt at every decode) and last until Clear; the lengths are read at every decode.
class PositionReplyDecoder {
  public:
    // Scans `data` from its start: where a header of a fitting pattern begins (pan, tilt, zoom
    // tried in this order) the frame is decoded and the scan moves on by a frame, elsewhere by
    // one byte. Linear in `count`; allocates only when it builds the patterns.
    PositionUnits Decode(const CProtocol& definition, const uint8_t* data, std::size_t count);
    void Clear();

  private:
    void BuildPatterns(const CProtocol& definition);
    std::optional<int32_t> ZoomUnitOf(const CProtocol& definition, const uint8_t* frame);

    ReplyPattern pan_;
    ReplyPattern tilt_;
    ReplyPattern zoom_;
    ZoomUnitIndex zoomUnits_;  // read from the definition at the first zoom frame
    int32_t frameLength_ = 0;
    int32_t headerLength_ = 0;
};

}  // namespace velandrix

#endif
