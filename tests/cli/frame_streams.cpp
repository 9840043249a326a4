// FrameStream: the frames of a stream however the reads cut it, bytes that make no frame, and
// when a piece settles. In-process, on definitions loaded as the tool loads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_stream.h"

namespace velandrix::cli {
namespace {

using Bytes = std::vector<uint8_t>;

// What a piece printed as: "PANLEFT 1 5" or "unknown", and its bytes.
struct Seen {
    // The form is function, parameter, address, as NameOf builds it, so an expected literal must
    // match its spacing exactly.
    std::string name;
    Bytes bytes;
    bool operator==(const Seen& other) const { return name == other.name && bytes == other.bytes; }
};

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ fails. It shows only the
// byte count, so two pieces that differ just in their bytes print alike.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.name << " (" << seen.bytes.size() << " bytes)";
}

// A piece without an origin is one no command accounts for. The address prints in decimal, or as
// "any" when the origin has none.
std::string NameOf(const StreamPiece& piece) {
    if (piece.origin == nullptr) {
        return "unknown";
    }
    return std::string(piece.origin->function) + " " + std::to_string(piece.origin->parameter) +
           " " + (piece.origin->address ? std::to_string(*piece.origin->address) : "any");
}

// Holds a loaded camera and the stream built on it, and turns each call into the list of pieces
// that call settled.
class Stream {
  public:
    explicit Stream(std::string_view builtIn) {
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // load is reported and Make still runs.
        EXPECT_TRUE(camera_.LoadBuiltIn(builtIn));
        Make();
    }
    // The bool only selects this overload, since both take a string_view; its value is ignored.
    Stream(std::string_view text, bool /*fromText*/) {
        EXPECT_TRUE(camera_.LoadText(text));
        Make();
    }

    std::vector<Seen> Feed(const Bytes& bytes) {
        stream_->Feed(bytes.data(), bytes.size());
        return Drain();
    }
    std::vector<Seen> Pause() {
        stream_->Pause();
        return Drain();
    }
    std::vector<Seen> Idle() {
        stream_->Idle();
        return Drain();
    }
    std::size_t Pending() const { return stream_->Pending(); }

  private:
    // Runs after the load, because LongestCommand is worked out from the definitions in camera_.
    void Make() {
        identifier_ = std::make_unique<velandrix::FrameIdentifier>(camera_);
        stream_ = std::make_unique<FrameStream>(*identifier_, LongestCommand(camera_));
    }
    // Takes pieces until Next has none left, so what a test sees belongs to the latest call alone.
    // Bytes still held back show up in Pending instead.
    std::vector<Seen> Drain() {
        std::vector<Seen> seen;
        while (std::optional<StreamPiece> piece = stream_->Next()) {
            seen.push_back({NameOf(*piece), piece->bytes});
        }
        return seen;
    }

    // The order matters: members are destroyed in reverse, so stream_ goes before the identifier
    // it was given, and camera_ goes last.
    velandrix::Camera camera_;
    std::unique_ptr<velandrix::FrameIdentifier> identifier_;
    std::unique_ptr<FrameStream> stream_;
};

const Bytes kPanLeft5 = {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15};
const Bytes kZoomIn = {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21};

Bytes Join(std::initializer_list<Bytes> pieces) {
    Bytes joined;
    for (const Bytes& piece : pieces) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

TEST(FrameStream, CutsTheSameFramesWhateverTheReads) {
    // Noise that starts like a frame (FF 05) stands between the frames.
    const Bytes stream = Join({{0x00}, kPanLeft5, {0xFF, 0x05, 0x00}, kZoomIn, kPanLeft5});
    // The three noise bytes must come out as one piece, even when they arrive one at a time.
    const std::vector<Seen> expected = {{"unknown", {0x00}},
                                        {"PANLEFT 1 5", kPanLeft5},
                                        {"unknown", {0xFF, 0x05, 0x00}},
                                        {"ZOOMIN 1 1", kZoomIn},
                                        {"PANLEFT 1 5", kPanLeft5}};
    // The sizes lie around the 7-byte frame length, and the last one delivers all 25 bytes in a
    // single read.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{6},
                              std::size_t{7}, std::size_t{8}, stream.size()}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes");
        Stream frames("Pelco_Pelco-D");
        std::vector<Seen> seen;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            // The last read may be short: with reads of 8, the fourth starts at 24 and holds one
            // byte.
            const Bytes read(
                stream.begin() + static_cast<long>(at),
                stream.begin() + static_cast<long>(std::min(at + chunk, stream.size())));
            for (const Seen& piece : frames.Feed(read)) {
                seen.push_back(piece);
            }
        }
        EXPECT_EQ(seen, expected) << "a frame of the longest length settles without a pause";
        EXPECT_EQ(frames.Pending(), 0u);
    }
}

TEST(FrameStream, AShorterFrameWaitsForAPauseAndNoiseForIdleness) {
    Stream frames("Sony_Visca");  // ZOOMSTOP has 6 bytes, the longest commands 9
    const Bytes zoomStop = {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF};
    // Eight bytes are fed, one fewer than the longest command, so even the complete ZOOMSTOP is
    // held.
    EXPECT_TRUE(frames.Feed(Join({zoomStop, {0x81, 0x01}})).empty())
        << "more bytes could make a longer frame";
    EXPECT_EQ(frames.Pause(), (std::vector<Seen>{{"ZOOMSTOP 0 1", zoomStop}}));
    EXPECT_TRUE(frames.Pause().empty()) << "81 01 may be the start of a frame";
    EXPECT_EQ(frames.Idle(), (std::vector<Seen>{{"unknown", {0x81, 0x01}}}));
    EXPECT_EQ(frames.Pending(), 0u);
}

// PANLEFT's bytes are a prefix of PANRIGHT's, so 10 20 stays undecided until a third byte or a
// pause.
TEST(FrameStream, TakesTheLongestFrameThatStartsAtAByte) {
    Stream frames(
        "[ATTRIBUTES]\nCHECKSUM; $D\nPANEL; PANTILT\n[PANTILT]\n"
        "PANLEFT;  1; 0;0x10,0x20\nPANRIGHT; 1; 0;0x10,0x20,0x30\n",
        true);
    EXPECT_TRUE(frames.Feed({0x10, 0x20}).empty());
    // The 30 completes PANRIGHT at the longest length, which settles at once; the second 10 20
    // waits for the pause.
    EXPECT_EQ(frames.Feed({0x30, 0x10, 0x20}),
              (std::vector<Seen>{{"PANRIGHT 1 any", {0x10, 0x20, 0x30}}}));
    EXPECT_EQ(frames.Pause(), (std::vector<Seen>{{"PANLEFT 1 any", {0x10, 0x20}}}));
}

TEST(FrameStream, NoiseComesInPiecesOfBoundedSize) {
    Stream frames("Pelco_Pelco-D");
    const Bytes noise(FrameStream::kLongestUnknown * 2 + 10, 0x00);
    const std::vector<Seen> seen = frames.Feed(noise);
    // Stops the test here on a wrong count, as the lines below index both pieces. The ten bytes
    // left over stay pending until Idle.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes.size(), FrameStream::kLongestUnknown);
    EXPECT_EQ(seen[1].bytes.size(), FrameStream::kLongestUnknown);
    EXPECT_EQ(frames.Idle(), (std::vector<Seen>{{"unknown", Bytes(10, 0x00)}}));
}

}  // namespace
}  // namespace velandrix::cli
