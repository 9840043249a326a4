// The stream reader, as the simulator's camera and as monitor read with it, and the camera. The
// first byte chooses a built-in definition; each following piece is a length byte (1..32 from its
// low five bits) and that many bytes, fed as one read, with the camera's clock moved on by the
// length byte in tenths of a second; a length byte with its top bit set is a pause of the line
// after the read. Every byte fed must come out once, in order, as a frame, noise or an unreadable
// packet, or stay held within a bound (none at all once monitor's line is idle); each frame must
// be what the recogniser finds at its start; the camera stays in 16 bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "interface/stream_reader.h"
#include "simulator/virtual_camera.h"

namespace {

using velandrix::FrameRecogniser;
using velandrix::ReceivedFrame;
using velandrix::StreamReader;
using velandrix::simulator::Bytes;
using velandrix::simulator::FrameEvent;
using velandrix::simulator::VirtualCamera;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "stream fuzzer: %s\n", what);
        std::abort();
    }
}

// Definitions of every kind of framing: sums, XOR, templates, VISCA packets, text commands.
constexpr std::string_view kDefinitions[] = {
    "PELCO_PELCO-D",       "PELCO_PELCO-P", "DYNACOLOR_DYNACOLOR", "SONY_VISCA",
    "PANASONIC_PANASONIC", "VCL_VCL",       "SAMSUNG_SAMSUNG",     "VIDEOTEC_MACRO"};
constexpr std::size_t kDefinitionCount = sizeof kDefinitions / sizeof kDefinitions[0];

std::unique_ptr<velandrix::Camera> Loaded(std::string_view name) {
    auto camera = std::make_unique<velandrix::Camera>();
    Check(camera->LoadBuiltIn(name), "a built-in text does not load");
    return camera;
}

// The lookups of one definition and a camera on a clock, made once: building them takes a while.
struct Simulated {
    explicit Simulated(std::string_view name)
        : lookups(Loaded(name)),
          recogniser(*lookups),
          camera(Loaded(name), {}, [this] { return now; }) {}

    std::unique_ptr<velandrix::Camera> lookups;
    FrameRecogniser recogniser;
    double now = 0;
    VirtualCamera camera;
};

Simulated& SimulatedOf(std::size_t index) {
    static std::vector<std::unique_ptr<Simulated>> made(kDefinitionCount);
    if (!made[index]) {
        made[index] = std::make_unique<Simulated>(kDefinitions[index]);
    }
    return *made[index];
}

void CheckState(const velandrix::simulator::CameraState& state) {
    for (int32_t unit : {state.position.pan, state.position.tilt, state.position.zoom}) {
        Check(unit >= -65536 && unit <= 65536, "an axis left its range");
    }
}

// What one reader handed on, checked frame by frame against the recogniser.
class Collected {
  public:
    explicit Collected(const FrameRecogniser& recogniser)
        : recogniser_(recogniser), sink_([this](ReceivedFrame&& frame) { Take(frame); }) {}

    const StreamReader::Sink& Sink() const { return sink_; }
    const Bytes& Out() const { return out_; }

  private:
    void Take(const ReceivedFrame& frame) {
        Check(!frame.bytes.empty(), "an empty frame");
        if (frame.recognition) {
            Check(frame.recognition->length == frame.bytes.size(),
                  "a frame whose length is not its recognition's");
            Check(!frame.recognition->origins.empty(), "a frame without an origin");
            const std::optional<velandrix::Recognition> again =
                recogniser_.Match(frame.bytes.data(), frame.bytes.size());
            Check(again && again->length == frame.bytes.size(), "a frame not found again");
        }
        out_.insert(out_.end(), frame.bytes.begin(), frame.bytes.end());
    }

    const FrameRecogniser& recogniser_;
    StreamReader::Sink sink_;
    Bytes out_;
};

void CheckOut(const Bytes& out, std::size_t held, const Bytes& fed) {
    Check(out.size() + held == fed.size(), "bytes were lost or made up");
    Check(std::equal(out.begin(), out.end(), fed.begin()), "bytes came out changed or reordered");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Simulated& simulated = SimulatedOf(data[0] % kDefinitionCount);
    StreamReader reader(simulated.recogniser);
    StreamReader watcher(simulated.recogniser, velandrix::kWatcherReading);
    Collected read(simulated.recogniser);
    Collected watched(simulated.recogniser);
    Bytes fed;
    const auto checkEvent = [](FrameEvent&& event) { CheckState(event.state); };
    for (std::size_t at = 1; at + 1 < size;) {
        const std::size_t length = std::min<std::size_t>(data[at] % 32 + 1, size - at - 1);
        const bool pause = (data[at] & 0x80) != 0;
        simulated.now += data[at] / 10.0;
        ++at;
        fed.insert(fed.end(), data + at, data + at + length);
        reader.Feed(data + at, length, read.Sink());
        watcher.Feed(data + at, length, watched.Sink());
        if (pause) {
            watcher.Pause(watched.Sink());
        }
        simulated.camera.Receive(data + at, length, checkEvent);
        for (const StreamReader* each : {&reader, &watcher}) {
            Check(each->Held() <= each->LongestNoise() + velandrix::kMaxFrameBytes,
                  "the reader holds too much");
        }
        at += length;
    }
    reader.FlushNoise(read.Sink());
    CheckOut(read.Out(), reader.Held(), fed);
    watcher.Idle(watched.Sink());
    CheckOut(watched.Out(), watcher.Held(), fed);
    Check(watcher.Held() == 0, "an idle line left bytes held");
    CheckState(simulated.camera.State());
    return 0;
}
