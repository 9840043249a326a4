// The stream reader: frames however the reads cut them, noise between them, partial frames
// kept, and a bounded hold.
#include "simulator/stream_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "simulator_fixture.h"

namespace velandrix::simulator {
namespace {

using testing::CommandBytes;
using testing::LoadedCamera;

// What the reader handed on: the function of each frame, "?" for noise, "!" for an unreadable
// packet, with the bytes.
struct Taken {
    std::string what;
    Bytes bytes;
    // Both parts count: the same bytes under another name, or the right name with bytes cut off,
    // are a mismatch.
    bool operator==(const Taken& other) const { return what == other.what && bytes == other.bytes; }
};

// GoogleTest prints mismatches through this. Only the byte count is shown, so two entries that
// differ in content alone look the same in the message.
std::ostream& operator<<(std::ostream& out, const Taken& taken) {
    return out << taken.what << "/" << taken.bytes.size();
}

// A definition's recogniser, made once for many readings.
struct Recognising {
    // Members are initialised in the order they are declared, so the camera has to stay above the
    // recogniser that is built from it.
    explicit Recognising(std::string_view name) : camera(LoadedCamera(name)), recogniser(*camera) {}
    std::unique_ptr<Camera> camera;
    FrameRecogniser recogniser;
};

// Collects what a StreamReader hands on, in order. Made from a name it owns its recogniser; made
// from a shared one, `owned_` stays null, so Builder() and Longest() may be called only on a
// reading made from a name. `owned_` must also stay declared before `reader_`, whose initialiser
// uses it.
class Reading {
  public:
    explicit Reading(std::string_view name)
        : owned_(std::make_unique<Recognising>(name)), reader_(owned_->recogniser) {}
    explicit Reading(const Recognising& shared) : reader_(shared.recogniser) {}

    void Feed(const Bytes& bytes) {
        reader_.Feed(bytes.data(), bytes.size(), [this](ReceivedFrame&& frame) {
            // The unreadable mark is tested first, then recognition. Where several functions build
            // the same frame, the first origin gives the name.
            const std::string what = frame.unreadablePacket ? "!"
                                     : frame.recognition
                                         ? std::string(frame.recognition->origins[0].function)
                                         : "?";
            taken_.push_back(Taken{what, frame.bytes});
        });
    }
    void Flush() {
        reader_.FlushNoise([this](ReceivedFrame&& frame) { taken_.push_back({"?", frame.bytes}); });
    }
    std::vector<Taken>& TakenSoFar() { return taken_; }
    Camera& Builder() { return *owned_->camera; }
    const StreamReader& Reader() const { return reader_; }
    std::size_t Longest() const { return owned_->recogniser.LongestLength(); }

  private:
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
        const Recognising shared(c.definition);
        std::vector<Bytes> frames;
        std::vector<Taken> expected;
        for (const auto& [function, parameter] : c.frames) {
            frames.push_back(CommandBytes(*shared.camera, function, parameter));
            // One entry so far means the first frame is in and the second comes next, so the noise
            // lands between them. For Pelco-D this gives PANLEFT, ?, PRESETGOTO, PANTILTSTOP.
            if (expected.size() == 1) {
                expected.push_back(Taken{"?", c.noise});
            }
            expected.push_back(Taken{function, frames.back()});
        }
        // Puts the noise at the same place in the bytes as in the expected list; it must stay one
        // run there, as it is expected as a single entry.
        frames.insert(frames.begin() + 1, c.noise);
        Bytes stream;
        for (const Bytes& frame : frames) {
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        // Two cuts split the stream into three reads. The first cut visits every position, both
        // ends included, and the second moves on from it in steps of 3 to keep the number of
        // readings down. Equal cuts make the middle read empty, which must change nothing.
        for (std::size_t first = 0; first <= stream.size(); ++first) {
            for (std::size_t second = first; second <= stream.size(); second += 3) {
                // Each pair of cuts needs a fresh reader, since held bytes would carry over; the
                // recogniser is shared so that it is not made anew each time.
                Reading reading(shared);
                reading.Feed(Bytes(stream.begin(), stream.begin() + first));
                reading.Feed(Bytes(stream.begin() + first, stream.begin() + second));
                reading.Feed(Bytes(stream.begin() + second, stream.end()));
                EXPECT_EQ(reading.TakenSoFar(), expected)
                    << c.definition << " cut at " << first << " and " << second;
            }
        }
    }
}

TEST(StreamReader, KeepsTheStartOfAFrameUntilTheRestComes) {
    Reading reading("Pelco_Pelco-D");
    const Bytes left = CommandBytes(reading.Builder(), "PANLEFT", 1);
    // All but the last byte, so the reader cannot yet tell a complete frame.
    reading.Feed(Bytes(left.begin(), left.end() - 1));
    reading.Flush();  // an idle line does not throw away a frame's start
    EXPECT_TRUE(reading.TakenSoFar().empty());
    EXPECT_EQ(reading.Reader().Held(), left.size() - 1);
    reading.Feed({left.back()});
    EXPECT_EQ(reading.TakenSoFar(), (std::vector<Taken>{{"PANLEFT", left}}));
    EXPECT_EQ(reading.Reader().Held(), 0u);
}

TEST(StreamReader, HandsOnNoiseAtFlushAndInBoundedRuns) {
    Reading reading("Pelco_Pelco-D");
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    Bytes noise(10000);
    for (uint8_t& byte : noise) {
        byte = static_cast<uint8_t>(random() % 0xFE);  // never FF: no Pelco-D frame starts
    }
    reading.Feed(noise);
    // Even without a flush the reader may hold back no more than one noise run plus the longest
    // frame, however much is fed.
    EXPECT_LE(reading.Reader().Held(), StreamReader::kMaxNoiseRun + reading.Longest());
    reading.Flush();
    // Bytes still held and bytes handed on must add up to the 10000 fed: a smaller sum means lost
    // bytes, a larger one bytes handed on twice.
    std::size_t total = reading.Reader().Held();
    for (const Taken& taken : reading.TakenSoFar()) {
        EXPECT_EQ(taken.what, "?");
        EXPECT_LE(taken.bytes.size(), StreamReader::kMaxNoiseRun);
        total += taken.bytes.size();
    }
    EXPECT_EQ(total, noise.size());
}

TEST(StreamReader, TakesAViscaPacketThatNoFunctionBuildsAsUnreadable) {
    Reading reading("Sony_Visca");
    const Bytes stop = CommandBytes(reading.Builder(), "ZOOMSTOP", 0);
    // The packet has VISCA's 0x81 start and FF end, so it comes out whole as "!", while the lone
    // 0x33 after it is plain noise. The good frame behind both must still be found.
    reading.Feed(Joined({{0x81, 0x01, 0x04, 0x7E, 0xFF}, {0x33}, stop}));
    EXPECT_EQ(reading.TakenSoFar(),
              (std::vector<Taken>{
                  {"!", {0x81, 0x01, 0x04, 0x7E, 0xFF}}, {"?", {0x33}}, {"ZOOMSTOP", stop}}));
}

}  // namespace
}  // namespace velandrix::simulator
