// Relative commands through the camera, against a Pelco-D encoder written by hand.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>

#include "interface/camera.h"

namespace {

// Pelco-D, written plainly: sync, address, two command bytes, pan and tilt speed, and the
// modulo-256 sum of bytes 2 to 6. Kept out of line, as a host's encoder behind a call would be.
[[gnu::noinline]] int32_t EncodePelcoD(uint8_t address, uint8_t command1, uint8_t command2,
                                       uint8_t panSpeed, uint8_t tiltSpeed, uint8_t* out) {
    out[0] = 0xFF;
    out[1] = address;
    out[2] = command1;
    out[3] = command2;
    out[4] = panSpeed;
    out[5] = tiltSpeed;
    out[6] = static_cast<uint8_t>(address + command1 + command2 + panSpeed + tiltSpeed);
    return 7;
}

void BM_HandWrittenPelcoD(benchmark::State& state) {
    std::array<uint8_t, 128> buffer;
    uint8_t address = 1;
    uint8_t command2 = 0x04;
    uint8_t speed = 0x24;
    for (auto _ : state) {
        benchmark::DoNotOptimize(command2);
        benchmark::DoNotOptimize(speed);
        benchmark::DoNotOptimize(EncodePelcoD(address, 0x00, command2, speed, 0x00, buffer.data()));
        benchmark::ClobberMemory();
        address = static_cast<uint8_t>(address % 250 + 1);
    }
}
BENCHMARK(BM_HandWrittenPelcoD);

velandrix::Camera& Loaded(const char* name) {
    static velandrix::Camera camera;
    camera.LoadBuiltIn(name);
    return camera;
}

// Builds one command again and again with the address varying from call to call; `build` takes
// the address and gives the frame.
template <class Build>
void BuildCommands(benchmark::State& state, Build build) {
    int32_t address = 1;
    for (auto _ : state) {
        std::optional<velandrix::Frame> frame = build(address);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
        address = address % 250 + 1;
    }
    if (!build(1)) {
        state.SkipWithError("no such command");
    }
}

void CommandById(benchmark::State& state, const char* definition, int32_t functionId,
                 int32_t parameter) {
    velandrix::Camera& h = Loaded(definition);
    BuildCommands(state,
                  [&](int32_t address) { return h.Command(functionId, address, parameter); });
}

void CommandByName(benchmark::State& state, const char* definition, const char* name,
                   int32_t parameter) {
    velandrix::Camera& h = Loaded(definition);
    const std::string_view functionName(name);
    BuildCommands(state,
                  [&](int32_t address) { return h.Command(functionName, address, parameter); });
}

constexpr int32_t kPanLeft = 2;
constexpr int32_t kTiltUp = 4;

BENCHMARK_CAPTURE(CommandById, PelcoD_PanLeft3, "PELCO_PELCO-D", kPanLeft, 3);
BENCHMARK_CAPTURE(CommandById, PelcoP_PanLeft3_xor, "PELCO_PELCO-P", kPanLeft, 3);
BENCHMARK_CAPTURE(CommandById, EyeViewV1_PanLeft3_constants, "EYEVIEW_EYEVIEW-V1", kPanLeft, 3);
BENCHMARK_CAPTURE(CommandById, Kalatel_PanLeft3_leading_minus, "GE_KALATEL", kPanLeft, 3);
BENCHMARK_CAPTURE(CommandById, Visca_PanLeft3_passthrough, "SONY_VISCA", kPanLeft, 3);
BENCHMARK_CAPTURE(CommandById, Macro_TiltUp1_type1, "VIDEOTEC_MACRO", kTiltUp, 1);
BENCHMARK_CAPTURE(CommandByName, PelcoD_ByName_PanLeft3, "PELCO_PELCO-D", "PANLEFT", 3);
BENCHMARK_CAPTURE(CommandByName, PelcoD_ByName_ZoomSpeed3, "PELCO_PELCO-D", "ZOOMSPEED", 3);

}  // namespace
