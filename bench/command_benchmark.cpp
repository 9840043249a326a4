// Relative commands through the camera (C++) and through the shared library's C exports, against a
// Pelco-D encoder written by hand. Each definition's addresses are swept within the range it
// carries (Camera::Addresses), so that no call measured is a refused one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "hand_written.h"
#include "interface/camera.h"
#include "velandrix.h"
#include "velandrix_ext.h"

namespace {

using namespace velandrix::bench;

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

// The same command as a library's value type builds it: checked, constructed, copied out.
void BM_PelcoDConstructor(benchmark::State& state) {
    std::array<uint8_t, 128> buffer;
    uint8_t address = 1;
    uint8_t speed = 0x24;
    for (auto _ : state) {
        benchmark::DoNotOptimize(speed);
        benchmark::DoNotOptimize(ConstructPelcoDPanLeft(address, speed, buffer.data()));
        benchmark::ClobberMemory();
        address = static_cast<uint8_t>(address % 250 + 1);
    }
}
BENCHMARK(BM_PelcoDConstructor);

velandrix::Camera& Loaded(const char* name) {
    static velandrix::Camera camera;
    camera.LoadBuiltIn(name);
    return camera;
}

// A handle of the shared library with `name` loaded, kept for the run.
CPTZInterface* LoadedHandle(const char* name) {
    static CPTZInterface* h = PTZOpenInterface();
    PTZLoadProtocolRS(h, 1, name);
    return h;
}

// The addresses a definition's commands carry, at most 1..250.
struct AddressSweep {
    int32_t lowest;
    int32_t highest;

    static AddressSweep Of(const char* definition) {
        velandrix::Camera camera;
        camera.LoadBuiltIn(definition);
        const velandrix::AddressSpan span = camera.Addresses();
        return {static_cast<int32_t>(std::max<int64_t>(span.lowest, 1)),
                static_cast<int32_t>(std::min<int64_t>(span.highest, 250))};
    }
    int32_t Next(int32_t address) const { return address >= highest ? lowest : address + 1; }
};

// Builds one command again and again with the address varying from call to call; `build` takes
// the address and tells whether it gave a command.
template <class Build>
void BuildCommands(benchmark::State& state, const AddressSweep& sweep, Build build) {
    int32_t address = sweep.lowest;
    for (auto _ : state) {
        benchmark::DoNotOptimize(build(address));
        benchmark::ClobberMemory();
        address = sweep.Next(address);
    }
    for (int32_t a = sweep.lowest; a <= sweep.highest; ++a) {
        if (!build(a)) {
            state.SkipWithError("a call refused");
            return;
        }
    }
}

void CommandById(benchmark::State& state, const char* definition, int32_t functionId,
                 int32_t parameter) {
    const AddressSweep sweep = AddressSweep::Of(definition);
    velandrix::Camera& h = Loaded(definition);
    BuildCommands(state, sweep, [&](int32_t address) {
        std::optional<velandrix::Frame> frame = h.Command(functionId, address, parameter);
        benchmark::DoNotOptimize(frame);
        return frame.has_value();
    });
}

void CommandByName(benchmark::State& state, const char* definition, const char* name,
                   int32_t parameter) {
    const AddressSweep sweep = AddressSweep::Of(definition);
    velandrix::Camera& h = Loaded(definition);
    const std::string_view functionName(name);
    BuildCommands(state, sweep, [&](int32_t address) {
        std::optional<velandrix::Frame> frame = h.Command(functionName, address, parameter);
        benchmark::DoNotOptimize(frame);
        return frame.has_value();
    });
}

void CommandByIdAbi(benchmark::State& state, const char* definition, int32_t functionId,
                    int32_t parameter) {
    const AddressSweep sweep = AddressSweep::Of(definition);
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, 1024> buffer;
    int32_t length = 0;
    BuildCommands(state, sweep, [&](int32_t address) {
        return PTZGetCommand(h, functionId, address, parameter, 0, buffer.data(), &length) == 1;
    });
}

void CommandByNameAbi(benchmark::State& state, const char* definition, const char* name,
                      int32_t parameter) {
    const AddressSweep sweep = AddressSweep::Of(definition);
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, 1024> buffer;
    int32_t length = 0;
    BuildCommands(state, sweep, [&](int32_t address) {
        return PTZGetCommandExt(h, name, address, parameter, 0, buffer.data(), &length) == 1;
    });
}

// One camera, camera 3, as a host that drives one camera per line sends: the library keeps the
// frame it built last for each command.
void OneCameraByIdAbi(benchmark::State& state, const char* definition, int32_t functionId,
                      int32_t parameter) {
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, 1024> buffer;
    int32_t length = 0;
    BuildCommands(state, AddressSweep{3, 3}, [&](int32_t address) {
        return PTZGetCommand(h, functionId, address, parameter, 0, buffer.data(), &length) == 1;
    });
}

void OneCameraByNameAbi(benchmark::State& state, const char* definition, const char* name,
                        int32_t parameter) {
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, 1024> buffer;
    int32_t length = 0;
    BuildCommands(state, AddressSweep{3, 3}, [&](int32_t address) {
        return PTZGetCommandExt(h, name, address, parameter, 0, buffer.data(), &length) == 1;
    });
}

// The same with two names in turn, as a host that pans one way and back: no name is that of
// the call before.
void OneCameraByNamesAbi(benchmark::State& state, const char* definition, const char* first,
                         const char* second, int32_t parameter) {
    CPTZInterface* h = LoadedHandle(definition);
    std::array<uint8_t, 1024> buffer;
    int32_t length = 0;
    const char* names[] = {first, second};
    std::size_t call = 0;
    BuildCommands(state, AddressSweep{3, 3}, [&](int32_t address) {
        return PTZGetCommandExt(h, names[call++ & 1], address, parameter, 0, buffer.data(),
                                &length) == 1;
    });
}

constexpr int32_t kPanLeft = 2;
constexpr int32_t kTiltUp = 4;

#define VELANDRIX_BOTH_DOORS(form, name, ...)   \
    BENCHMARK_CAPTURE(form, name, __VA_ARGS__); \
    BENCHMARK_CAPTURE(form##Abi, name, __VA_ARGS__)

VELANDRIX_BOTH_DOORS(CommandById, PelcoD_PanLeft3, "PELCO_PELCO-D", kPanLeft, 3);
VELANDRIX_BOTH_DOORS(CommandById, PelcoP_PanLeft3_xor, "PELCO_PELCO-P", kPanLeft, 3);
VELANDRIX_BOTH_DOORS(CommandById, EyeViewV1_PanLeft3_constants, "EYEVIEW_EYEVIEW-V1", kPanLeft, 3);
VELANDRIX_BOTH_DOORS(CommandById, Kalatel_PanLeft3_leading_minus, "GE_KALATEL", kPanLeft, 3);
VELANDRIX_BOTH_DOORS(CommandById, Visca_PanLeft3_passthrough, "SONY_VISCA", kPanLeft, 3);
VELANDRIX_BOTH_DOORS(CommandById, Macro_TiltUp1_type1, "VIDEOTEC_MACRO", kTiltUp, 1);
VELANDRIX_BOTH_DOORS(CommandByName, PelcoD_ByName_PanLeft3, "PELCO_PELCO-D", "PANLEFT", 3);
VELANDRIX_BOTH_DOORS(CommandByName, PelcoD_ByName_ZoomSpeed3, "PELCO_PELCO-D", "ZOOMSPEED", 3);

BENCHMARK_CAPTURE(OneCameraByIdAbi, PelcoD_PanLeft3, "PELCO_PELCO-D", kPanLeft, 3);
BENCHMARK_CAPTURE(OneCameraByNameAbi, PelcoD_PanLeft3, "PELCO_PELCO-D", "PANLEFT", 3);
BENCHMARK_CAPTURE(OneCameraByNamesAbi, PelcoD_PanLeftRight3, "PELCO_PELCO-D", "PANLEFT", "PANRIGHT",
                  3);

}  // namespace
