/*
 * Cuts a byte stream that arrives in arbitrary pieces into recognised frames and runs of noise,
 * and hands both to the caller's sink in stream order. Fed bytes collect in a pending buffer,
 * where a start index marks how far they are settled. Each step takes a frame, moves a byte to the
 * noise, or waits for more input. A pause settles matches that might have grown longer, while
 * idling also gives up on unfinished starts and empties everything.
 */
#include "interface/stream_reader.h"

#include <algorithm>

#include "interface/visca.h"

namespace velandrix {

StreamReader::StreamReader(const FrameRecogniser& recogniser, ReadingRules rules)
    : recogniser_(recogniser), rules_(rules) {
    rules_.longestNoise = std::max<std::size_t>(rules_.longestNoise, 1);
}

void StreamReader::Feed(const uint8_t* data, std::size_t count, const Sink& sink) {
    // In pieces, so that what is held stays bounded however much comes at once.
    const std::size_t piece = std::max<std::size_t>(recogniser_.LongestLength(), 64) * 4;
    while (count > 0) {
        // With a longest frame of 16 bytes a piece is 256, so 600 bytes go through as 256, 256 and
        // 88.
        const std::size_t taken = std::min(count, piece);
        pending_.insert(pending_.end(), data, data + taken);
        data += taken;
        count -= taken;
        TakeAll(false, sink);
    }
}

void StreamReader::Pause(const Sink& sink) {
    TakeAll(true, sink);
}

void StreamReader::FlushNoise(const Sink& sink) {
    if (!noise_.empty()) {
        ReceivedFrame run;
        // The swap leaves the noise empty before the sink runs.
        run.bytes.swap(noise_);
        sink(std::move(run));
    }
}

void StreamReader::Idle(const Sink& sink) {
    while (start_ < pending_.size()) {
        if (!TakeOne(true, sink)) {
            // Only the first byte is given up, so a whole frame behind an unfinished start is
            // still found.
            Drop(1, sink);
        }
    }
    pending_.clear();
    start_ = 0;
    FlushNoise(sink);
}

void StreamReader::TakeAll(bool paused, const Sink& sink) {
    while (start_ < pending_.size() && TakeOne(paused, sink)) {
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
}

// True means that the start index was moved on; false means that the bytes at the front must wait
// for more.
bool StreamReader::TakeOne(bool paused, const Sink& sink) {
    const uint8_t* front = pending_.data() + start_;
    const std::size_t held = pending_.size() - start_;
    if (std::optional<Recognition> recognition = recogniser_.Match(front, held)) {
        // A match is held back while the same bytes could still begin a frame; a pause ends that
        // wait.
        if (rules_.settling == Settling::kLongest && !paused &&
            recogniser_.CouldBegin(front, held)) {
            return false;
        }
        ReceivedFrame frame;
        frame.bytes.assign(front, front + recognition->length);
        start_ += recognition->length;
        frame.recognition = std::move(recognition);
        Emit(std::move(frame), sink);
        return true;
    }
    if (recogniser_.IsVisca()) {
        if (!visca::IsCommandHeader(*front)) {
            Drop(1, sink);
            return true;
        }
        if (const std::optional<std::size_t> length = UnreadablePacketLength()) {
            ReceivedFrame packet;
            packet.bytes.assign(front, front + *length);
            packet.unreadablePacket = true;
            start_ += *length;
            Emit(std::move(packet), sink);
            return true;
        }
    }
    if (!recogniser_.CouldBegin(front, held)) {
        Drop(1, sink);
        return true;
    }
    return false;
}

// Counts up to and including the terminator: 81 01 FF gives 3, and none while no terminator is
// held.
std::optional<std::size_t> StreamReader::UnreadablePacketLength() const {
    const auto begin = pending_.begin() + static_cast<std::ptrdiff_t>(start_);
    const auto end = std::find(begin, pending_.end(), visca::kTerminator);
    if (end == pending_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(end - begin) + 1;
}

void StreamReader::Drop(std::size_t count, const Sink& sink) {
    const uint8_t* front = pending_.data() + start_;
    noise_.insert(noise_.end(), front, front + count);
    start_ += count;
    if (noise_.size() >= rules_.longestNoise) {
        FlushNoise(sink);
    }
}

void StreamReader::Emit(ReceivedFrame&& frame, const Sink& sink) {
    // Noise collected so far came before this frame, so it must go out first.
    FlushNoise(sink);
    sink(std::move(frame));
}

}  // namespace velandrix
