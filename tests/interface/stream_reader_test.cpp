// The stream reader: frames however the reads cut them, noise between them, partial frames
// kept, and a bounded hold; as a camera reads (a frame at once) and as a watcher reads (a frame
// once no longer one can start where it starts, or at a pause).
#include "interface/stream_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace velandrix {
namespace {

using Bytes = std::vector<uint8_t>;

// Uses EXPECT because ASSERT cannot stand in a function that returns a value: a failed load is
// reported, and the test goes on with the camera as it is.
std::unique_ptr<Camera> LoadedCamera(std::string_view name) {
    auto camera = std::make_unique<Camera>();
    EXPECT_TRUE(camera->LoadBuiltIn(name)) << name;
    return camera;
}

// The parameter comes before the address here, the other way round from Camera::Command, so that
// the address can default to 1. A command that cannot be built fails the test and gives empty
// bytes.
Bytes CommandBytes(Camera& camera, std::string_view function, int32_t parameter,
                   int32_t address = 1) {
    const std::optional<Frame> frame = camera.Command(function, address, parameter);
    EXPECT_TRUE(frame) << function << " " << parameter;
    return frame ? frame->ToVector() : Bytes();
}

// What the reader handed on: the function of each frame, "?" for noise, "!" for an unreadable
// packet, with the bytes.
struct Taken {
    std::string what;
    Bytes bytes;
    // The bytes count as well as the name, so a frame found under the right function but cut in
    // the wrong place is unequal.
    bool operator==(const Taken& other) const { return what == other.what && bytes == other.bytes; }
};

// Lets a failing comparison print short entries: a seven-byte PANLEFT shows as PANLEFT/7.
std::ostream& operator<<(std::ostream& out, const Taken& taken) {
    return out << taken.what << "/" << taken.bytes.size();
}

// A definition's recogniser, made once for many readings.
struct Recognising {
    // Members are initialised in the order they are declared, so camera has to stay above
    // recogniser, which is built from *camera.
    explicit Recognising(std::string_view name) : camera(LoadedCamera(name)), recogniser(*camera) {}
    std::unique_ptr<Camera> camera;
    FrameRecogniser recogniser;
};

// A StreamReader that reads as a camera does, with a record of what it hands on. The record grows
// over all calls of Feed and Flush and is not emptied when it is looked at.
class Reading {
  public:
    explicit Reading(std::string_view name)
        : owned_(std::make_unique<Recognising>(name)), reader_(owned_->recogniser) {}
    // Leaves owned_ null, so Builder() and Longest() must not be called on a Reading made this
    // way; the caller uses the shared camera instead.
    explicit Reading(const Recognising& shared) : reader_(shared.recogniser) {}

    void Feed(const Bytes& bytes) {
        reader_.Feed(bytes.data(), bytes.size(), [this](ReceivedFrame&& frame) {
            // An unreadable packet is asked about first and recorded as "!"; only then does a
            // recognition give its name. When a frame has several origins, the first one names it.
            const std::string what = frame.unreadablePacket ? "!"
                                     : frame.recognition
                                         ? std::string(frame.recognition->origins[0].function)
                                         : "?";
            taken_.push_back(Taken{what, frame.bytes});
        });
    }
    void Flush() {
        // Whatever a flush hands on is recorded as noise, without a look at its recognition.
        reader_.FlushNoise([this](ReceivedFrame&& frame) { taken_.push_back({"?", frame.bytes}); });
    }
    std::vector<Taken>& TakenSoFar() { return taken_; }
    Camera& Builder() { return *owned_->camera; }
    const StreamReader& Reader() const { return reader_; }
    std::size_t Longest() const { return owned_->recogniser.LongestLength(); }

  private:
    // Declared before reader_, which is built from the recogniser in it and is destroyed before
    // it.
    std::unique_ptr<Recognising> owned_;
    StreamReader reader_;
    std::vector<Taken> taken_;
};

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

struct StreamCase {
    const char* definition;
    std::vector<std::pair<const char*, int32_t>> frames;  // function and parameter, for camera 1
    Bytes noise;                                          // before the second frame
};

TEST(StreamReader, FindsTheSameFramesAndNoiseWhereverTheReadsCutTheBytes) {
    const StreamCase cases[] = {
        // A lone sync byte and a byte that starts no frame before a frame.
        {"Pelco_Pelco-D", {{"PANLEFT", 3}, {"PRESETGOTO", 10}, {"PANTILTSTOP", 0}}, {0xFF, 0x42}},
        {"DynaColor_DynaColor", {{"TILTUP", 2}, {"ZOOMIN", 1}}, {0x01, 0x00}},
        {"Sony_Visca", {{"PANLEFT", 3}, {"BLC", 1}, {"ZOOMSTOP", 0}}, {0x00, 0x12}},
    };
    for (const StreamCase& c : cases) {
        // Built once for each definition, outside the loops over the cuts, which make a new
        // Reading each time.
        const Recognising shared(c.definition);
        std::vector<Bytes> frames;
        std::vector<Taken> expected;
        for (const auto& [function, parameter] : c.frames) {
            frames.push_back(CommandBytes(*shared.camera, function, parameter));
            // The size is 1 only just before the second frame. The noise entry and that frame then
            // make it 3, so the noise is entered once, at the same place as in the stream below.
            if (expected.size() == 1) {
                expected.push_back(Taken{"?", c.noise});
            }
            expected.push_back(Taken{function, frames.back()});
        }
        frames.insert(frames.begin() + 1, c.noise);
        Bytes stream;
        for (const Bytes& frame : frames) {
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        // Two cuts make three reads, and the bounds include both ends, so empty reads are tried
        // too. The second cut moves in steps of 3 from the first: with 23 bytes and a first cut at
        // 2, it falls at 2, 5, 8 and so on to 23.
        for (std::size_t first = 0; first <= stream.size(); ++first) {
            for (std::size_t second = first; second <= stream.size(); second += 3) {
                // A new reader for each pair of cuts, so that no held bytes pass from one to the
                // next.
                Reading reading(shared);
                reading.Feed(Bytes(stream.begin(), stream.begin() + first));
                reading.Feed(Bytes(stream.begin() + first, stream.begin() + second));
                reading.Feed(Bytes(stream.begin() + second, stream.end()));
                // Nothing is flushed before this: the frame after the noise is enough to have the
                // noise handed on, and as one piece even when a cut falls inside it.
                EXPECT_EQ(reading.TakenSoFar(), expected)
                    << c.definition << " cut at " << first << " and " << second;
            }
        }
    }
}

TEST(StreamReader, KeepsTheStartOfAFrameUntilTheRestComes) {
    Reading reading("Pelco_Pelco-D");
    const Bytes left = CommandBytes(reading.Builder(), "PANLEFT", 1);
    // All but the check byte: six of the seven bytes stay held, and nothing is handed on yet.
    reading.Feed(Bytes(left.begin(), left.end() - 1));
    reading.Flush();  // an idle line does not throw away a frame's start
    EXPECT_TRUE(reading.TakenSoFar().empty());
    EXPECT_EQ(reading.Reader().Held(), left.size() - 1);
    // The last byte completes the frame, which comes out in the same call, with no flush or pause.
    reading.Feed({left.back()});
    EXPECT_EQ(reading.TakenSoFar(), (std::vector<Taken>{{"PANLEFT", left}}));
    EXPECT_EQ(reading.Reader().Held(), 0u);
}

TEST(StreamReader, HandsOnNoiseAtFlushAndInBoundedRuns) {
    Reading reading("Pelco_Pelco-D");
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    Bytes noise(10000);
    for (uint8_t& byte : noise) {
        byte = static_cast<uint8_t>(random() % 0xFE);  // never FF: no Pelco-D frame starts
    }
    reading.Feed(noise);
    // Before the flush the reader may hold a full run of noise and, beyond it, as much as the
    // longest frame of the definition, but no more, however long the read was.
    EXPECT_LE(reading.Reader().Held(), kCameraReading.longestNoise + reading.Longest());
    reading.Flush();
    // Starts from what is still held after the flush. With the sizes of all the pieces added it
    // has to come to 10000, so no byte is lost or handed on twice.
    std::size_t total = reading.Reader().Held();
    for (const Taken& taken : reading.TakenSoFar()) {
        EXPECT_EQ(taken.what, "?");
        EXPECT_LE(taken.bytes.size(), kCameraReading.longestNoise);
        total += taken.bytes.size();
    }
    EXPECT_EQ(total, noise.size());
}

TEST(StreamReader, TakesAViscaPacketThatNoFunctionBuildsAsUnreadable) {
    Reading reading("Sony_Visca");
    const Bytes stop = CommandBytes(reading.Builder(), "ZOOMSTOP", 0);
    // The first five bytes have the shape of a packet, from 81 to FF, so they come out as "!" of
    // their own. The 33 after them begins no packet and is noise, not joined to it, and the stop
    // behind both is still found.
    reading.Feed(Joined({{0x81, 0x01, 0x04, 0x7E, 0xFF}, {0x33}, stop}));
    EXPECT_EQ(reading.TakenSoFar(),
              (std::vector<Taken>{
                  {"!", {0x81, 0x01, 0x04, 0x7E, 0xFF}}, {"?", {0x33}}, {"ZOOMSTOP", stop}}));
}

// What a watcher printed: "PANLEFT 1 5" (function, parameter, address) or "unknown", and the
// bytes.
struct Seen {
    std::string name;
    Bytes bytes;
    bool operator==(const Seen& other) const { return name == other.name && bytes == other.bytes; }
};

// GoogleTest calls this to print a Seen when a comparison fails.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.name << " (" << seen.bytes.size() << " bytes)";
}

// A definition read as a watcher reads it.
class Watching {
  public:
    explicit Watching(std::string_view builtIn) {
        EXPECT_TRUE(camera_.LoadBuiltIn(builtIn));
        Make();
    }
    // The bool is not read. It only tells this constructor from the one above, as both take a
    // string_view, here the text of a definition and there the name of a built-in one.
    Watching(std::string_view text, bool /*fromText*/) {
        EXPECT_TRUE(camera_.LoadText(text));
        Make();
    }

    // Returns only what this call handed on, because Drain empties the record. A test can so tell
    // which call released a frame.
    std::vector<Seen> Feed(const Bytes& bytes) {
        reader_->Feed(bytes.data(), bytes.size(), Collect());
        return Drain();
    }
    // The stream fed in reads of `chunk` bytes.
    std::vector<Seen> FeedInReadsOf(const Bytes& stream, std::size_t chunk) {
        // The last read is cut to what is left: 25 bytes in reads of 8 go in as 8, 8, 8 and 1. A
        // chunk of 0 would not advance, so it has to be at least 1.
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t end = std::min(at + chunk, stream.size());
            reader_->Feed(stream.data() + at, end - at, Collect());
        }
        return Drain();
    }
    // A short gap on the line: a complete frame that was waiting for a longer one comes out, while
    // bytes that may begin a frame stay held.
    std::vector<Seen> Pause() {
        reader_->Pause(Collect());
        return Drain();
    }
    // A longer silence: the held start of a frame is given up too and comes out as unknown.
    std::vector<Seen> Idle() {
        reader_->Idle(Collect());
        return Drain();
    }
    std::size_t Held() const { return reader_->Held(); }
    Camera& Builder() { return camera_; }

  private:
    // Called once the camera has its definition, since the recogniser is built from it; the
    // pointers allow both objects to be made after the load. The recogniser comes first because
    // the reader is built from it.
    void Make() {
        recogniser_ = std::make_unique<FrameRecogniser>(camera_);
        reader_ = std::make_unique<StreamReader>(*recogniser_, kWatcherReading);
    }
    StreamReader::Sink Collect() {
        return [this](ReceivedFrame&& frame) {
            std::string name = "unknown";
            // Only the recognition is looked at, so a piece without one is "unknown", whether it
            // is noise or an unreadable packet. A frame that carries no address gets "any" in its
            // place.
            if (frame.recognition) {
                const FrameOrigin& origin = frame.recognition->origins.front();
                name = std::string(origin.function) + " " + std::to_string(origin.parameter) + " " +
                       (origin.address ? std::to_string(*origin.address) : "any");
            }
            seen_.push_back({name, frame.bytes});
        };
    }
    // Hands over the record and leaves an empty one for the next call.
    std::vector<Seen> Drain() { return std::exchange(seen_, {}); }

    Camera camera_;
    std::unique_ptr<FrameRecogniser> recogniser_;
    std::unique_ptr<StreamReader> reader_;
    std::vector<Seen> seen_;
};

// Camera 5, pan speed 0C, which the text has as parameter 1; check byte 05+04+0C = 15.
const Bytes kPanLeft5 = {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15};
const Bytes kZoomIn = {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21};

TEST(WatcherReading, CutsTheSameFramesWhateverTheReads) {
    // Noise that starts like a frame (FF 05) stands between the frames.
    const Bytes stream = Joined({{0x00}, kPanLeft5, {0xFF, 0x05, 0x00}, kZoomIn, kPanLeft5});
    // The noise FF 05 00 and the first four bytes of the zoom frame make seven bytes that begin
    // like a frame, but their sum is 05+00+FF+01+00 = 105, so 05, and the last of them is 20. The
    // reader has to give up only the three noise bytes and start again at the next FF.
    const std::vector<Seen> expected = {{"unknown", {0x00}},
                                        {"PANLEFT 1 5", kPanLeft5},
                                        {"unknown", {0xFF, 0x05, 0x00}},
                                        {"ZOOMIN 1 1", kZoomIn},
                                        {"PANLEFT 1 5", kPanLeft5}};
    // Sizes below, at and above the frame length of 7, and the whole stream in one read.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{6},
                              std::size_t{7}, std::size_t{8}, stream.size()}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes");
        Watching frames("Pelco_Pelco-D");
        const std::vector<Seen> seen = frames.FeedInReadsOf(stream, chunk);
        EXPECT_EQ(seen, expected) << "a frame of the longest length settles without a pause";
        EXPECT_EQ(frames.Held(), 0u);
    }
}

TEST(WatcherReading, AShorterFrameWaitsForAPauseAndNoiseForIdleness) {
    Watching frames("Sony_Visca");  // ZOOMSTOP has 6 bytes, the longest commands 9
    const Bytes zoomStop = {0x81, 0x01, 0x04, 0x07, 0x00, 0xFF};
    EXPECT_TRUE(frames.Feed(Joined({zoomStop, {0x81, 0x01}})).empty())
        << "more bytes could make a longer frame";
    // The pause releases the complete frame alone; the two bytes after it stay held, as the next
    // two checks show.
    EXPECT_EQ(frames.Pause(), (std::vector<Seen>{{"ZOOMSTOP 0 1", zoomStop}}));
    EXPECT_TRUE(frames.Pause().empty()) << "81 01 may be the start of a frame";
    EXPECT_EQ(frames.Idle(), (std::vector<Seen>{{"unknown", {0x81, 0x01}}}));
    EXPECT_EQ(frames.Held(), 0u);
}

TEST(WatcherReading, TakesTheLongestFrameThatStartsAtAByte) {
    // PANLEFT's bytes 10 20 are also the start of PANRIGHT's 10 20 30, so the shorter frame cannot
    // be settled when it is complete. Neither line has an address byte, hence "any" in the names.
    Watching frames(
        "[ATTRIBUTES]\nCHECKSUM; $D\nPANEL; PANTILT\n[PANTILT]\n"
        "PANLEFT;  1; 0;0x10,0x20\nPANRIGHT; 1; 0;0x10,0x20,0x30\n",
        true);
    EXPECT_TRUE(frames.Feed({0x10, 0x20}).empty());
    // The 30 completes the longer frame, which comes out at once as nothing longer exists. The new
    // 10 20 is held again until the pause shows that no 30 follows.
    EXPECT_EQ(frames.Feed({0x30, 0x10, 0x20}),
              (std::vector<Seen>{{"PANRIGHT 1 any", {0x10, 0x20, 0x30}}}));
    EXPECT_EQ(frames.Pause(), (std::vector<Seen>{{"PANLEFT 1 any", {0x10, 0x20}}}));
}

TEST(WatcherReading, NoiseComesInPiecesOfBoundedSize) {
    Watching frames("Pelco_Pelco-D");
    const Bytes noise(kWatcherReading.longestNoise * 2 + 10, 0x00);
    const std::vector<Seen> seen = frames.Feed(noise);
    // Two full pieces come out during the feed and the last 10 bytes wait for Idle. The check is
    // fatal because seen[0] and seen[1] are read next.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes.size(), kWatcherReading.longestNoise);
    EXPECT_EQ(seen[1].bytes.size(), kWatcherReading.longestNoise);
    EXPECT_EQ(frames.Idle(), (std::vector<Seen>{{"unknown", Bytes(10, 0x00)}}));
}

// The absolute commands and the position request are frames of the definition too, named with
// the address they carry, between relative commands and whatever the reads.
TEST(WatcherReading, NamesAbsoluteCommandsAndPositionRequests) {
    // Serves only to build the frames; each read size below gets a Watching of its own.
    Watching frames("DynaColor_DynaColor");
    AbsoluteOptions options;
    const std::optional<Frame> absolute =
        frames.Builder().AbsoluteByUnits("SETABSOLUTEPTZ", Units{1000, 200, 3}, options);
    const std::optional<Frame> request = frames.Builder().PositionRequest(0);
    // Both frames are dereferenced from here on, so a failed build has to end the test.
    ASSERT_TRUE(absolute && request);
    const Bytes zoomIn = CommandBytes(frames.Builder(), "ZOOMIN", 1, 3);
    const Bytes stream = Joined({absolute->ToVector(), zoomIn, request->ToVector()});
    // An absolute command is named with parameter 0: the units 1000, 200 and 3 are not part of the
    // name. The zoom has address 3, so an address carried over from a neighbouring frame would
    // show.
    const std::vector<Seen> expected = {{"SETABSOLUTEPTZ 0 1", absolute->ToVector()},
                                        {"ZOOMIN 1 3", zoomIn},
                                        {"REQUESTABSOLUTEPTZ 0 1", request->ToVector()}};
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        SCOPED_TRACE("reads of " + std::to_string(chunk) + " bytes");
        Watching reading("DynaColor_DynaColor");
        std::vector<Seen> seen = reading.FeedInReadsOf(stream, chunk);
        // A last frame shorter than the longest one may still be waiting, so the pause is needed
        // before comparing; its pieces are added in order behind those of the feed.
        for (const Seen& piece : reading.Pause()) {
            seen.push_back(piece);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(reading.Held(), 0u);
    }
}

}  // namespace
}  // namespace velandrix
