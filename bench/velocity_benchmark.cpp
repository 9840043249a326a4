// The velocity call through the shared library's C export, beside PTZGetCommand for the same
// frame: each velocity's speed is that of a fixed line (PANLEFT 3), so that both build the same
// bytes; then a diagonal whose two speeds no fixed line has. Addresses swept as in
// command_benchmark.cpp.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "velandrix.h"
#include "velandrix_ext.h"

namespace {

CPTZInterface* LoadedHandle(const char* name) {
    static CPTZInterface* h = PTZOpenInterface();
    PTZLoadProtocolRS(h, 1, name);
    return h;
}

// Addresses 1..highest in turn, or camera `lowest` alone where lowest == highest.
template <class Build>
void Sweep(benchmark::State& state, int32_t lowest, int32_t highest, Build build) {
    int32_t address = lowest;
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(address));
        benchmark::ClobberMemory();
        address = address >= highest ? lowest : address + 1;
    }
    for (int32_t a = lowest; a <= highest; ++a) {
        if (!build(a)) {
            state.SkipWithError("a call refused");
            return;
        }
    }
}

void Velocity(benchmark::State& state, const char* definition, int32_t lowest, int32_t highest,
              float pan, float tilt) {
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, VELANDRIX_MOTION_BYTES> buffer;
    std::array<int32_t, VELANDRIX_MOTION_FRAMES> lengths;
    int32_t count = 0;
    Sweep(state, lowest, highest, [&](int32_t address) {
        return velandrix_velocity(h, address, pan, tilt, 0, buffer.data(), lengths.data(),
                                  &count) == 1;
    });
}

void FixedSpeed(benchmark::State& state, const char* definition, int32_t lowest, int32_t highest,
                int32_t functionId, int32_t parameter) {
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, 1024> buffer;
    int32_t length = 0;
    Sweep(state, lowest, highest, [&](int32_t address) {
        return PTZGetCommand(h, functionId, address, parameter, 0, buffer.data(), &length) == 1;
    });
}

constexpr int32_t kPanLeft = 2;

// Pelco-D PANLEFT 3 is pan speed 0x24, 36 of 63; VISCA's is 0x0C, 12 of 24. Over the addresses
// nothing is kept; to camera 3 alone both calls find the frame they built last.
BENCHMARK_CAPTURE(FixedSpeed, PelcoD_PanLeft3, "PELCO_PELCO-D", 1, 250, kPanLeft, 3);
BENCHMARK_CAPTURE(Velocity, PelcoD_PanLeft3, "PELCO_PELCO-D", 1, 250, -36.0f / 63.0f, 0.0f);
BENCHMARK_CAPTURE(Velocity, PelcoD_Diagonal, "PELCO_PELCO-D", 1, 250, 0.37f, 0.45f);
BENCHMARK_CAPTURE(FixedSpeed, PelcoD_PanLeft3_OneCamera, "PELCO_PELCO-D", 3, 3, kPanLeft, 3);
BENCHMARK_CAPTURE(Velocity, PelcoD_PanLeft3_OneCamera, "PELCO_PELCO-D", 3, 3, -36.0f / 63.0f, 0.0f);
BENCHMARK_CAPTURE(FixedSpeed, Visca_PanLeft3, "SONY_VISCA", 1, 7, kPanLeft, 3);
BENCHMARK_CAPTURE(Velocity, Visca_PanLeft3, "SONY_VISCA", 1, 7, -0.5f, 0.0f);
BENCHMARK_CAPTURE(Velocity, Visca_Diagonal, "SONY_VISCA", 1, 7, 0.37f, 0.45f);

}  // namespace
