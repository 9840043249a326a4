// Absolute commands and position replies through the camera.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "interface/camera.h"

namespace {

void BM_AbsoluteCommandDegrees(benchmark::State& state) {
    velandrix::Camera h;
    h.LoadBuiltIn("DYNACOLOR_DYNACOLOR");
    const velandrix::AbsoluteOptions options;
    float pan = 0.0f;
    for (auto _ : state) {
        std::optional<velandrix::Frame> frame =
            h.Absolute("SETABSOLUTEPTZ", {pan, 45.0f, 50.0f}, options);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
        pan = pan >= 359.0f ? 0.0f : pan + 1.0f;
    }
    if (!h.Absolute("SETABSOLUTEPTZ", {180.0f, 45.0f, 50.0f}, options)) {
        state.SkipWithError("no absolute command");
    }
}
BENCHMARK(BM_AbsoluteCommandDegrees);

// The pan, tilt and zoom frames of a position reply, with a byte of noise in front.
const std::vector<uint8_t> kReply = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                                     0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

void DecodeReplies(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    velandrix::Camera h;
    h.LoadBuiltIn("DYNACOLOR_DYNACOLOR");
    for (auto _ : state) {
        velandrix::ReplyUnits units = h.Reply(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(units);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// 64 KiB of random bytes with a whole reply every 4 KiB.
std::vector<uint8_t> NoiseWithFrames() {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(64 * 1024);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    for (std::size_t at = 100; at + kReply.size() < bytes.size(); at += 4096) {
        std::copy(kReply.begin(), kReply.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

BENCHMARK_CAPTURE(DecodeReplies, Reply19Bytes, kReply);
BENCHMARK_CAPTURE(DecodeReplies, Noise64KiB, NoiseWithFrames());

}  // namespace
