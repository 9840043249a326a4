// Bytes read as a camera reads its line: frames split across reads, several in one read, noise
// between them. At the first byte held, the longest frame of the definition is looked for;
// where none is there and the bytes held rule out every longer frame (enough of them for the
// longest, or a first byte or fixed bytes that no longer frame has), the byte is noise and the
// reading moves on by one; otherwise the start of a frame is kept until more come. A VISCA
// definition's packets end at FF: a packet 8x ... FF that no function builds is an unreadable
// packet, and a byte that cannot begin a packet is noise at once.
#ifndef VELANDRIX_SIMULATOR_STREAM_READER_H
#define VELANDRIX_SIMULATOR_STREAM_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "simulator/frame_recogniser.h"

namespace velandrix::simulator {

// A frame found, a run of noise bytes, or (VISCA) an unreadable packet.
struct ReceivedFrame {
    Bytes bytes;
    std::optional<Recognition> recognition;  // none for noise and unreadable packets
    bool unreadablePacket = false;
};

class StreamReader {
  public:
    using Sink = std::function<void(ReceivedFrame&&)>;

    // A run of noise is handed on once it is this long, even with no frame after it.
    static constexpr std::size_t kMaxNoiseRun = 256;

    // The recogniser must outlive the reader.
    explicit StreamReader(const FrameRecogniser& recogniser);

    // Reads `count` more bytes and hands every frame and noise run they complete to `sink`, in
    // the order of the bytes. A run of noise waits for the next frame (or Flush), so that one
    // run is one record; the reader holds at most the longest frame and the noise run.
    void Feed(const uint8_t* data, std::size_t count, const Sink& sink);
    // Hands on the run of noise waiting, if any; the start of a frame stays.
    void FlushNoise(const Sink& sink);
    // The bytes held: a frame's start and noise not yet handed on.
    std::size_t Held() const { return pending_.size() + noise_.size(); }

  private:
    // Takes what can be taken from the front of pending_; false when more bytes are needed.
    bool TakeOne(const Sink& sink);
    void Drop(std::size_t count, const Sink& sink);
    void Emit(ReceivedFrame&& frame, const Sink& sink);
    std::optional<std::size_t> UnreadablePacketLength() const;

    const FrameRecogniser& recogniser_;
    Bytes pending_;
    std::size_t start_ = 0;  // pending_ before start_ is taken
    Bytes noise_;
};

}  // namespace velandrix::simulator

#endif
