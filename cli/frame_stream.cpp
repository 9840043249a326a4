/*
 * Cuts a byte stream into frames and runs of unmatched bytes. Fed bytes collect in one buffer, and
 * Next tries a match at position_, moving on byte by byte where none is found and holding back
 * while a longer frame could still arrive. The mode set by Pause, Idle and Feed decides how long
 * it waits. Throughout, the unknown_ bytes just before position_ are the unmatched run not yet
 * handed out.
 */
#include "frame_stream.h"

#include <algorithm>

namespace velandrix::cli {
namespace {

// Camera addresses whose commands are measured; an address byte does not change the length.
constexpr int32_t kFirstAddress = 1;

}  // namespace

// Builds each command with each of its listed parameters and keeps the greatest length;
// combinations that yield no frame are skipped.
std::size_t LongestCommand(velandrix::Camera& camera) {
    std::size_t longest = 0;
    for (const velandrix::FunctionInfo& function : camera.Functions()) {
        if (function.kind != velandrix::FunctionKind::kCommand) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            if (const auto frame = camera.Command(function.name, kFirstAddress, parameter)) {
                longest = std::max(longest, frame->size());
            }
        }
    }
    return longest;
}

// The identifier is held by reference and must outlive the stream. A longest frame of 0 is raised
// to 1, so each byte settles as soon as it arrives.
FrameStream::FrameStream(const velandrix::FrameIdentifier& identifier, std::size_t longestFrame)
    : identifier_(identifier), longest_(std::max<std::size_t>(longestFrame, 1)) {}

void FrameStream::Feed(const uint8_t* data, std::size_t count) {
    // An empty read must not end a pause or idleness.
    if (count == 0) {
        return;
    }
    DropConsumed();
    buffer_.insert(buffer_.end(), data, data + count);
    mode_ = Mode::kStreaming;
}

std::optional<StreamPiece> FrameStream::Next() {
    for (;;) {
        const std::size_t available = buffer_.size() - position_;
        if (available == 0) {
            // Unless the line is idle, an unmatched run stays back here, as the next bytes may
            // extend it.
            return mode_ == Mode::kIdle ? TakeUnknown() : std::nullopt;
        }
        const std::vector<velandrix::FrameOrigin>* origins = nullptr;
        const std::size_t length =
            identifier_.Match(buffer_.data() + position_, available, origins);
        // With longest_ 9, a 6-byte match with 6 bytes there waits, because a 9-byte frame may
        // begin the same way. A pause settles it, but a length of 0 then still waits.
        const bool settled = available >= longest_ || length == longest_ || mode_ == Mode::kIdle ||
                             (length > 0 && mode_ == Mode::kPaused);
        if (!settled) {
            return std::nullopt;
        }
        if (length == 0) {
            ++position_;
            ++unknown_;
            if (unknown_ == kLongestUnknown) {
                return TakeUnknown();
            }
            continue;
        }
        // The run came before this frame, so it goes out first; position_ stays put.
        if (unknown_ > 0) {
            return TakeUnknown();  // the frame is matched again at the next call
        }
        const auto start = buffer_.begin() + static_cast<std::ptrdiff_t>(position_);
        position_ += length;
        return StreamPiece{std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(length)),
                           &origins->front()};
    }
}

std::optional<StreamPiece> FrameStream::TakeUnknown() {
    if (unknown_ == 0) {
        return std::nullopt;
    }
    const auto end = buffer_.begin() + static_cast<std::ptrdiff_t>(position_);
    StreamPiece piece{std::vector<uint8_t>(end - static_cast<std::ptrdiff_t>(unknown_), end),
                      nullptr};
    unknown_ = 0;
    return piece;
}

// Keeps the buffer from growing with the stream: what is part of a piece already goes.
void FrameStream::DropConsumed() {
    // With position_ 10 and unknown_ 3, the first 7 bytes go and position_ becomes 3, so the
    // pending run survives at the front.
    const std::size_t consumed = position_ - unknown_;
    if (consumed == 0) {
        return;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
    position_ = unknown_;
}

}  // namespace velandrix::cli
