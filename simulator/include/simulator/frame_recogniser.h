// Which frames a definition builds, found in received bytes: the relative commands through the
// core's FrameIdentifier, the absolute commands and the position request through its
// AbsoluteFrameReader. A VISCA definition (CHECKSUM $D, every command a packet 8x ... FF)
// writes its commands for camera 1 only; a packet for camera n (header 8n) is recognised as the
// command that camera 1's header would make, for address n.
#ifndef VELANDRIX_SIMULATOR_FRAME_RECOGNISER_H
#define VELANDRIX_SIMULATOR_FRAME_RECOGNISER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "interface/camera.h"
#include "interface/frame_identifier.h"
#include "interface/frame_reader.h"

namespace velandrix::simulator {

using Bytes = std::vector<uint8_t>;

enum class FrameKind {
    kCommand,   // a relative command
    kAbsolute,  // a template with values: SETABSOLUTEPT, SETRELATIVE, ...
    kRequest,   // the position request REQUESTABSOLUTEPTZ
};

// A frame found, with every way the definition builds it (the first is the one reported);
// an origin's address is the one the frame carries, none when every camera gets these bytes.
struct Recognition {
    std::size_t length = 0;
    FrameKind kind = FrameKind::kCommand;
    std::vector<FrameOrigin> origins;
    std::optional<AbsoluteReading> absolute;  // the values of a template frame
};

class FrameRecogniser {
  public:
    // The camera must outlive the recogniser and keep its definition.
    explicit FrameRecogniser(Camera& camera);

    // The longest frame that starts at `data` within its `count` bytes. Where a template and a
    // relative command give the same bytes, the template's origin comes first and carries the
    // values.
    std::optional<Recognition> Match(const uint8_t* data, std::size_t count) const;
    // The longest frame of the definition: with this many bytes at hand and no match, no frame
    // starts at the first byte.
    std::size_t LongestLength() const { return longest_; }
    // Whether the `count` bytes at `data`, which make no frame, can be the start of a longer
    // one: a relative command that begins with their first byte and is longer, or a template
    // whose fixed bytes they hold. When not, the first byte is noise.
    bool CouldBegin(const uint8_t* data, std::size_t count) const;
    bool IsVisca() const { return visca_; }

  private:
    std::optional<Recognition> MatchRelative(const uint8_t* data, std::size_t count) const;
    std::optional<Recognition> MatchTemplate(const uint8_t* data, std::size_t count) const;

    FrameIdentifier relative_;
    AbsoluteFrameReader templates_;
    std::size_t longest_ = 0;
    std::size_t longestRelative_ = 0;
    std::array<bool, 256> relativeFirstBytes_{};  // the bytes a relative command begins with
    bool visca_ = false;
    uint8_t viscaHeader_ = 0;  // the header byte the definition's packets carry
};

// Whether a byte is the header of a VISCA packet to a camera: 8x, x from 1 (8 broadcasts).
inline bool IsViscaHeader(uint8_t byte) {
    return (byte & 0xF0) == 0x80 && (byte & 0x0F) != 0;
}

}  // namespace velandrix::simulator

#endif
