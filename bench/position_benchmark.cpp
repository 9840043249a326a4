// Absolute commands and position replies through the handle.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "interface/ptz_interface.h"

namespace {

void BM_AbsoluteCommandDegrees(benchmark::State& state) {
    CPTZInterface h;
    h.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, "DYNACOLOR_DYNACOLOR");
    std::array<uint8_t, 128> buffer;
    int32_t length = 0;
    float pan = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.GetAbsoluteCommand("SETABSOLUTEPTZ", 0, 0, 0, pan, 45.0f, 50.0f,
                                                      buffer.data(), &length));
        benchmark::ClobberMemory();
        pan = pan >= 359.0f ? 0.0f : pan + 1.0f;
    }
    if (!h.GetAbsoluteCommand("SETABSOLUTEPTZ", 0, 0, 0, 180.0f, 45.0f, 50.0f, buffer.data(),
                              &length)) {
        state.SkipWithError("no absolute command");
    }
}
BENCHMARK(BM_AbsoluteCommandDegrees);

// The pan, tilt and zoom frames of a position reply, with a byte of noise in front.
const std::vector<uint8_t> kReply = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                                     0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

void DecodeReplies(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    CPTZInterface h;
    h.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, "DYNACOLOR_DYNACOLOR");
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.GetUnitsFromBuffer(
            bytes.data(), static_cast<int32_t>(bytes.size()), &pan, &tilt, &zoom));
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
