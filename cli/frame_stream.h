// Frames cut from a stream of bytes as a line delivers them, for monitor: a frame may come in
// pieces over several reads, several may come in one, and bytes that make no frame may stand
// between them. Each piece is named by the frame identifier, the reverse lookup of identify.
#ifndef VELANDRIX_CLI_FRAME_STREAM_H
#define VELANDRIX_CLI_FRAME_STREAM_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "interface/camera.h"
#include "interface/frame_identifier.h"

namespace velandrix::cli {

// A frame of the definition, or a run of bytes that make none.
struct StreamPiece {
    std::vector<uint8_t> bytes;
    // The first way to get the frame, as identify lists them; null for bytes that make no frame.
    const velandrix::FrameOrigin* origin = nullptr;
};

// The length of the longest relative command of the camera's definition (0 for none).
std::size_t LongestCommand(velandrix::Camera& camera);

class FrameStream {
  public:
    // `longestFrame` is LongestCommand of the camera the identifier was made from.
    FrameStream(const velandrix::FrameIdentifier& identifier, std::size_t longestFrame);

    void Feed(const uint8_t* data, std::size_t count);

    // The next settled piece, in the order of the stream; nothing until more bytes come or the
    // line goes quiet. A frame settles once no longer frame can start where it starts: when it
    // is as long as the longest frame, or that many bytes are there. Bytes that make no frame
    // are one piece up to the next frame (at most kLongestUnknown bytes).
    std::optional<StreamPiece> Next();

    // The line has paused, longer than the bytes of one frame are apart: a frame shorter than
    // the longest settles. Bytes that match no frame still wait, as the start of one.
    void Pause() { mode_ = Mode::kPaused; }
    // The line has been idle for long, or ends: everything fed settles, bytes that make no frame
    // as such. Feeding again ends a pause and idleness.
    void Idle() { mode_ = Mode::kIdle; }

    // Bytes fed that are not yet part of a piece.
    std::size_t Pending() const { return buffer_.size() - position_ + unknown_; }

    static constexpr std::size_t kLongestUnknown = 64;

  private:
    std::optional<StreamPiece> TakeUnknown();
    void DropConsumed();

    const velandrix::FrameIdentifier& identifier_;
    std::size_t longest_;
    std::vector<uint8_t> buffer_;
    std::size_t position_ = 0;  // the first byte not yet looked at
    std::size_t unknown_ = 0;   // bytes before position_ that make no frame
    enum class Mode { kStreaming, kPaused, kIdle };
    Mode mode_ = Mode::kStreaming;
};

}  // namespace velandrix::cli

#endif
