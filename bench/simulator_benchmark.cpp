// The simulator: frames recognised per second in-process (Pelco-D: target 1,000,000 a second),
// and the time from a request's last byte to the reply's first on a pseudo-terminal (target
// under 1 ms, median).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "interface/stream_reader.h"
#include "simulator/test_camera.h"
#include "simulator/virtual_camera.h"
#include "transport/serial_line.h"

namespace {

using velandrix::Camera;
using velandrix::simulator::Bytes;

std::unique_ptr<Camera> Loaded(const char* name) {
    auto camera = std::make_unique<Camera>();
    if (!camera->LoadBuiltIn(name)) {
        std::abort();
    }
    return camera;
}

// A stream of Pelco-D frames of many functions, parameters and addresses, one after another.
Bytes PelcoDStream(Camera& camera, std::size_t& frames) {
    const char* functions[] = {"PANLEFT",     "TILTUP",     "MOVEDOWNRIGHT", "ZOOMIN",
                               "PANTILTSTOP", "PRESETGOTO", "PRESETSET",     "IRISOPEN"};
    Bytes stream;
    frames = 0;
    for (int32_t address = 1; address <= 32; ++address) {
        for (const char* function : functions) {
            for (int32_t parameter = 0; parameter <= 5; ++parameter) {
                if (const std::optional<velandrix::Frame> frame =
                        camera.Command(function, address, parameter)) {
                    stream.insert(stream.end(), frame->begin(), frame->end());
                    ++frames;
                }
            }
        }
    }
    return stream;
}

void BM_StreamReaderPelcoD(benchmark::State& state) {
    const std::unique_ptr<Camera> camera = Loaded("PELCO_PELCO-D");
    const velandrix::FrameRecogniser recogniser(*camera);
    velandrix::StreamReader reader(recogniser);
    std::size_t frames = 0;
    const Bytes stream = PelcoDStream(*camera, frames);
    std::size_t found = 0;
    const velandrix::StreamReader::Sink sink = [&found](velandrix::ReceivedFrame&& frame) {
        found += frame.recognition ? 1 : 0;
    };
    for (auto _ : state) {
        reader.Feed(stream.data(), stream.size(), sink);
    }
    if (found != frames * state.iterations()) {
        state.SkipWithError("a frame was not recognised");
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames * state.iterations()));
}
BENCHMARK(BM_StreamReaderPelcoD);

// The whole camera: recognition, the state it changes and the state each event reports.
void BM_VirtualCameraPelcoD(benchmark::State& state) {
    double now = 0;
    velandrix::simulator::VirtualCamera camera(Loaded("PELCO_PELCO-D"), {}, [&now] { return now; });
    std::size_t frames = 0;
    const std::unique_ptr<Camera> builder = Loaded("PELCO_PELCO-D");
    const Bytes stream = PelcoDStream(*builder, frames);
    const velandrix::simulator::VirtualCamera::EventSink sink =
        [](velandrix::simulator::FrameEvent&& event) { benchmark::DoNotOptimize(event); };
    for (auto _ : state) {
        now += 0.01;
        camera.Receive(stream.data(), stream.size(), sink);
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames * state.iterations()));
}
BENCHMARK(BM_VirtualCameraPelcoD);

// From the position request's last byte written on the controller's side of the
// pseudo-terminal to the first byte of the reply read there; counters give the median and the
// 99th percentile of the iterations.
void BM_PtyRequestToReply(benchmark::State& state) {
    auto started = velandrix::simulator::TestCamera::Start("DYNACOLOR_DYNACOLOR");
    if (!started) {
        state.SkipWithError(started.GetError().message.c_str());
        return;
    }
    const std::unique_ptr<velandrix::simulator::TestCamera> camera = std::move(started).Value();
    auto line = velandrix::transport::OpenSerialLine(camera->Path(), {});
    if (!line) {
        state.SkipWithError(line.GetError().message.c_str());
        return;
    }
    const Bytes request = Loaded("DYNACOLOR_DYNACOLOR")->PositionRequest(0)->ToVector();
    std::vector<double> microseconds;
    for (auto _ : state) {
        if (!line.Value()->Write(request, std::chrono::milliseconds(1000))) {
            state.SkipWithError("the request was not written");
            break;
        }
        const auto written = std::chrono::steady_clock::now();
        auto first = line.Value()->Read(std::chrono::milliseconds(1000));
        const auto read = std::chrono::steady_clock::now();
        if (!first) {
            state.SkipWithError("no reply");
            break;
        }
        microseconds.push_back(std::chrono::duration<double, std::micro>(read - written).count());
        // The rest of the three reply frames, so that the next read starts at a reply.
        std::size_t got = first.Value().size();
        while (got < 18) {
            auto more = line.Value()->Read(std::chrono::milliseconds(1000));
            if (!more) {
                break;
            }
            got += more.Value().size();
        }
        state.SetIterationTime(std::chrono::duration<double>(read - written).count());
    }
    if (!microseconds.empty()) {
        std::sort(microseconds.begin(), microseconds.end());
        state.counters["median_us"] = microseconds[microseconds.size() / 2];
        state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
    }
}
BENCHMARK(BM_PtyRequestToReply)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
