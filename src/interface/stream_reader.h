// Bytes read as a line delivers them: frames split across reads, several in one read, noise
// between them. At the first byte held, the longest frame of the definition is looked for;
// where none is there and the bytes held rule out every longer frame (enough of them for the
// longest, or a first byte or fixed bytes that no longer frame has), the byte is noise and the
// reading moves on by one; otherwise the start of a frame is kept until more come. A VISCA
// definition's packets end at FF: a packet 8x ... FF that no function builds is an unreadable
// packet, and a byte that cannot begin a packet is noise at once.
//
// A camera acts on a frame as soon as its bytes are there (Settling::kAtOnce, the simulator); a
// watcher that names what passes waits while a longer frame could still start where the frame
// starts, until the line pauses (Settling::kLongest, monitor).
//
//     velandrix::StreamReader reader(recogniser, velandrix::kWatcherReading);
//     reader.Feed(bytes, count, [](velandrix::ReceivedFrame&& frame) { ... });
//     reader.Pause(sink);  // the line has gone quiet for a moment
#ifndef VELANDRIX_INTERFACE_STREAM_READER_H
#define VELANDRIX_INTERFACE_STREAM_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "interface/frame_recogniser.h"

namespace velandrix {

// A frame found, a run of noise bytes, or (VISCA) an unreadable packet.
struct ReceivedFrame {
    std::vector<uint8_t> bytes;
    std::optional<Recognition> recognition;  // none for noise and unreadable packets
    bool unreadablePacket = false;
};

enum class Settling {
    kAtOnce,   // a frame is handed on as soon as its bytes are held
    kLongest,  // a frame waits while a longer one could start where it starts, or for Pause
};

struct ReadingRules {
    Settling settling = Settling::kAtOnce;
    // A run of noise is handed on once it is this long, even with no frame after it.
    std::size_t longestNoise = 256;
};

// How a camera reads its line, and how a watcher reads one to name what passes (noise in lines
// of at most 64 bytes).
constexpr ReadingRules kCameraReading{Settling::kAtOnce, 256};
constexpr ReadingRules kWatcherReading{Settling::kLongest, 64};

class StreamReader {
  public:
    using Sink = std::function<void(ReceivedFrame&&)>;

    // The recogniser must outlive the reader.
    explicit StreamReader(const FrameRecogniser& recogniser, ReadingRules rules = kCameraReading);

    // Reads `count` more bytes and hands every frame and noise run they complete to `sink`, in
    // the order of the bytes. A run of noise waits for the next frame (or FlushNoise), so that
    // one run is one record; the reader holds at most the longest frame and the noise run.
    void Feed(const uint8_t* data, std::size_t count, const Sink& sink);
    // The line has paused: a frame held hands on even where a longer one could start with it.
    // Bytes that make no frame stay, as the start of one.
    void Pause(const Sink& sink);
    // Hands on the run of noise waiting, if any; the start of a frame stays.
    void FlushNoise(const Sink& sink);
    // The line has been idle for long, or ends: everything held hands on, the start of a frame
    // as noise.
    void Idle(const Sink& sink);
    // The bytes held: a frame's start and noise not yet handed on.
    std::size_t Held() const { return pending_.size() - start_ + noise_.size(); }
    std::size_t LongestNoise() const { return rules_.longestNoise; }

  private:
    // Takes what can be taken from the front of pending_; false when more bytes are needed.
    bool TakeOne(bool paused, const Sink& sink);
    void TakeAll(bool paused, const Sink& sink);
    void Drop(std::size_t count, const Sink& sink);
    void Emit(ReceivedFrame&& frame, const Sink& sink);
    std::optional<std::size_t> UnreadablePacketLength() const;

    const FrameRecogniser& recogniser_;
    ReadingRules rules_;
    std::vector<uint8_t> pending_;
    std::size_t start_ = 0;  // pending_ before start_ is taken
    std::vector<uint8_t> noise_;
};

}  // namespace velandrix

#endif
