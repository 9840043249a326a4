// The tool on real lines: monitor's decoding of frames that come through a pseudo-terminal, and
// the round trip of send to a VISCA over IP camera on 127.0.0.1. Both run the tool's own code
// in-process: the core's stream reader as monitor reads with it, and the line send opens
// (SettleLine, OpenLineOrFail) with the write and the reply wait that send makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "interface/frame_recogniser.h"
#include "interface/stream_reader.h"
#include "line_options.h"
#include "transport/open_line.h"
#include "transport/pseudo_terminal.h"
#include "transport/sockets.h"
#include "transport/visca_exchange.h"

namespace {

using velandrix::transport::Bytes;
using velandrix::transport::Duration;

// Frames of many functions and addresses, with a byte of noise after every eighth, as a busy
// control bus carries them.
Bytes PelcoTraffic(velandrix::Camera& camera) {
    // Six functions at 16 addresses make 96 frames, so 12 noise bytes are mixed in, the last one
    // after the final frame. The noise byte differs from the 0xFF that starts a Pelco-D frame.
    const char* functions[] = {"PANLEFT", "PANRIGHT", "TILTUP", "ZOOMIN", "FOCUSIN", "PANTILTSTOP"};
    Bytes traffic;
    int count = 0;
    for (int32_t address = 1; address <= 16; ++address) {
        for (const char* function : functions) {
            const int32_t parameter = std::string_view(function) == "PANTILTSTOP" ? 0 : 1;
            const std::optional<velandrix::Frame> frame =
                camera.Command(function, address, parameter);
            traffic.insert(traffic.end(), frame->begin(), frame->end());
            if (++count % 8 == 0) {
                traffic.push_back(0x5A);
            }
        }
    }
    return traffic;
}

// A thread that writes `traffic` into the master side again and again until it is stopped.
class TrafficWriter {
  public:
    // The thread holds its own copy of the traffic but only a reference to master, which must
    // therefore outlive this object.
    TrafficWriter(velandrix::transport::Line& master, Bytes traffic)
        : thread_([this, &master, traffic] {
              // The flag is looked at between writes only. The 100 ms limit on each write is what
              // lets the thread notice a stop when nobody reads the other side.
              while (!stop_.load()) {
                  (void)master.Write(traffic, Duration(100));
              }
          }) {}
    ~TrafficWriter() {
        // The flag has to be raised before the join, or the join would wait for a loop that never
        // ends.
        stop_.store(true);
        thread_.join();
    }

  private:
    // Declared before the thread, so that it is initialized by the time the thread first reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_MonitorDecodingOnPseudoTerminal(benchmark::State& state) {
    velandrix::Camera camera;
    camera.LoadBuiltIn("Pelco_Pelco-D");
    const velandrix::FrameRecogniser recogniser(camera);
    velandrix::StreamReader reader(recogniser, velandrix::kWatcherReading);
    auto master = velandrix::transport::OpenPseudoTerminal();
    if (!master) {
        state.SkipWithError(master.GetError().message.c_str());
        return;
    }
    velandrix::transport::LineSettings settings;
    settings.path = master.Value()->SlavePath();
    settings.serial.baud = 230400;
    auto line = velandrix::transport::OpenLine(settings);
    if (!line) {
        state.SkipWithError(line.GetError().message.c_str());
        return;
    }
    const TrafficWriter writer(*master.Value(), PelcoTraffic(camera));
    int64_t frames = 0;
    int64_t bytes = 0;
    const velandrix::StreamReader::Sink sink = [&frames](velandrix::ReceivedFrame&& frame) {
        frames += frame.recognition ? 1 : 0;
        benchmark::DoNotOptimize(frame);
    };
    for (auto _ : state) {
        auto read = line.Value()->Read(Duration(1000));
        if (!read) {
            state.SkipWithError(read.GetError().message.c_str());
            break;
        }
        bytes += static_cast<int64_t>(read->size());
        reader.Feed(read->data(), read->size(), sink);
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MonitorDecodingOnPseudoTerminal)->UseRealTime()->MinTime(2.0);

// A VISCA over IP camera on a thread: every command is answered with ACK and completion.
class AnsweringCamera {
  public:
    AnsweringCamera() {
        velandrix::transport::LineSettings settings;
        settings.kind = velandrix::transport::LineKind::kUdpListen;
        // Port 0 lets the system pick a free port; HostAndPort reads back the one it chose.
        settings.endpoint = "127.0.0.1:0";
        settings.viscaIp = true;
        auto line = velandrix::transport::OpenLine(settings);
        if (line) {
            line_ = std::move(line).Value();
            // Started only once line_ is set, because Answer uses it without a check. If opening
            // failed there is no thread, and Open() tells the caller.
            thread_ = std::thread([this] { Answer(); });
        }
    }
    ~AnsweringCamera() {
        // Raised before the join so that Answer leaves its loop; the join also keeps line_ and
        // stop_ alive until the thread is done with them.
        stop_.Raise();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool Open() const { return line_ != nullptr; }
    // Needs Open() to be true, since line_ is dereferenced.
    std::string HostAndPort() const {
        return velandrix::transport::ToString(
            dynamic_cast<velandrix::transport::ListeningLine&>(*line_).LocalEndpoint());
    }

  private:
    void Answer() {
        const Bytes ack = {0x90, 0x41, 0xFF};
        const Bytes completion = {0x90, 0x51, 0xFF};
        while (!stop_.Raised()) {
            // A read that times out or fails sends nothing and goes back to the stop check. Any
            // successful read gets the same two replies, whatever the command was.
            if (line_->Read(Duration(100), &stop_)) {
                (void)line_->Write(ack, Duration(100));
                (void)line_->Write(completion, Duration(100));
            }
        }
    }

    std::unique_ptr<velandrix::transport::Line> line_;
    velandrix::transport::StopFlag stop_;
    std::thread thread_;
};

void BM_SendRoundTripViscaOverIp(benchmark::State& state) {
    const AnsweringCamera camera;
    if (!camera.Open()) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    std::string udp = camera.HostAndPort();
    const velandrix::transport::LineSettings settings = velandrix::cli::SettleLine(
        {{"--udp", &udp, velandrix::transport::LineKind::kUdp}}, {}, true, "");
    const std::unique_ptr<velandrix::transport::Line> line =
        velandrix::cli::OpenLineOrFail(settings);
    velandrix::transport::ViscaReplyReader replies(*line);
    const Bytes panLeft = {0x81, 0x01, 0x06, 0x01, 0x0C, 0x00, 0x01, 0x03, 0xFF};
    std::vector<double> microseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The time covers the write and the wait for completion; a failed write skips the wait.
        const bool done = line->Write(panLeft, Duration(2000)) &&
                          replies.AwaitCompletion(panLeft, Duration(1000)).Succeeded();
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (!done) {
            state.SkipWithError("no completion");
            break;
        }
    }
    // Empty only if the loop never ran, as a failed round is recorded too; the indexing below
    // needs at least one sample.
    if (microseconds.empty()) {
        return;
    }
    std::sort(microseconds.begin(), microseconds.end());
    // Both indexes stay below the size: 1000 sorted samples give positions 500 and 990, and a
    // single sample gives 0 for both.
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
}
// The camera answers on its own thread, so wall time is what shows the round trip.
BENCHMARK(BM_SendRoundTripViscaOverIp)->UseRealTime();

}  // namespace
