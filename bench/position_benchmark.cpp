// Absolute commands, position requests and position replies through the camera (C++) and through
// the shared library's C exports, against encoders and a decoder written by hand for the same
// frames: VISCA absolute pan-tilt, DynaColor absolute pan-tilt-zoom and its 19-byte reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "hand_written.h"
#include "interface/camera.h"
#include "velandrix.h"

namespace {

using namespace velandrix::bench;

// The target of one call: pan and tilt in degrees (or units), zoom in percent (or units).
struct Target {
    float pan;
    float tilt;
    float zoom;
};

// The targets a benchmark cycles through, so that no call sees the same values twice running.
constexpr std::size_t kTargetCount = 64;
std::array<Target, kTargetCount> DegreeTargets() {
    std::array<Target, kTargetCount> targets{};
    for (std::size_t i = 0; i < kTargetCount; ++i) {
        targets[i] = {static_cast<float>(i * 5), static_cast<float>(i % 18 * 5),
                      static_cast<float>(i * 100 / kTargetCount)};
    }
    return targets;
}
std::array<Target, kTargetCount> UnitTargets() {
    std::array<Target, kTargetCount> targets{};
    for (std::size_t i = 0; i < kTargetCount; ++i) {
        targets[i] = {static_cast<float>(static_cast<int32_t>(i * 250) - 8000),
                      static_cast<float>(static_cast<int32_t>(i * 70) - 1200), 0.0f};
    }
    return targets;
}

// A unit range as the definitions give it, and degrees to units in the plain way: the share of
// the degree range, scaled to the unit range, clamped, rounded.
struct Range {
    double minimum;
    double maximum;
    double degrees;

    int32_t Units(float angle) const {
        const double unit =
            std::clamp(double{angle} / degrees * (maximum - minimum) + minimum, minimum, maximum);
        return static_cast<int32_t>(std::lround(unit));
    }
};

// SONY_VISCA's ranges (PMIN, PMAX, PMAXDEGREE; TMIN, TMAX, TMAXDEGREE).
constexpr Range kViscaPan{-8178, 8178, 355};
constexpr Range kViscaTilt{-1224, 3671, 115};
// DYNACOLOR_DYNACOLOR's, and its zoom units 1..37 by percent.
constexpr Range kDynaColorPan{1, 1600, 360};
constexpr Range kDynaColorTilt{23, 223, 90};
constexpr Range kDynaColorZoom{1, 37, 100};

[[gnu::noinline]] int32_t EncodeViscaPanTiltDegrees(uint8_t address, float pan, float tilt,
                                                    uint8_t* out) {
    return EncodeViscaPanTilt(address, 0x18, 0x14, kViscaPan.Units(pan), kViscaTilt.Units(tilt),
                              out);
}

// DynaColor absolute pan-tilt-zoom: address, 00, C2, pan, tilt and the zoom lens position
// 878 x (unit - 1), each low byte first, and the XOR of the nine bytes before the check byte.
[[gnu::noinline]] int32_t EncodeDynaColorDegrees(uint8_t address, float pan, float tilt, float zoom,
                                                 uint8_t* out) {
    const int32_t panUnit = kDynaColorPan.Units(pan);
    const int32_t tiltUnit = kDynaColorTilt.Units(tilt);
    const int32_t lens = 878 * (kDynaColorZoom.Units(zoom) - 1);
    out[0] = address;
    out[1] = 0x00;
    out[2] = 0xC2;
    out[3] = static_cast<uint8_t>(panUnit);
    out[4] = static_cast<uint8_t>(panUnit >> 8);
    out[5] = static_cast<uint8_t>(tiltUnit);
    out[6] = static_cast<uint8_t>(tiltUnit >> 8);
    out[7] = static_cast<uint8_t>(lens);
    out[8] = static_cast<uint8_t>(lens >> 8);
    uint8_t check = 0;
    for (int i = 0; i < 9; ++i) {
        check ^= out[i];
    }
    out[9] = check;
    return 10;
}

// Runs `call` on each target in turn; `call` tells whether it gave a frame.
template <class Call>
void CycleTargets(benchmark::State& state, const std::array<Target, kTargetCount>& targets,
                  Call call) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(targets[i]));
        benchmark::ClobberMemory();
        i = (i + 1) % kTargetCount;
    }
    for (const Target& target : targets) {
        if (!call(target)) {
            state.SkipWithError("a call refused");
            return;
        }
    }
}

std::array<uint8_t, 1024> buffer;
int32_t length;

void BM_HandWrittenViscaPanTiltUnits(benchmark::State& state) {
    CycleTargets(state, UnitTargets(), [](const Target& t) {
        return EncodeViscaPanTilt(1, 0x18, 0x14, static_cast<int32_t>(t.pan),
                                  static_cast<int32_t>(t.tilt), buffer.data()) == 15;
    });
}
BENCHMARK(BM_HandWrittenViscaPanTiltUnits);

// VISCA pan-tilt and zoom by units as a C library of VISCA builds the packet.
void BM_LibraryViscaPanTiltUnits(benchmark::State& state) {
    CycleTargets(state, UnitTargets(), [](const Target& t) {
        return LibraryViscaPanTilt(1, 0x18, 0x14, static_cast<int32_t>(t.pan),
                                   static_cast<int32_t>(t.tilt), buffer.data()) == 15;
    });
}
BENCHMARK(BM_LibraryViscaPanTiltUnits);

void BM_HandWrittenViscaZoomUnits(benchmark::State& state) {
    CycleTargets(state, UnitTargets(), [](const Target& t) {
        return EncodeViscaZoom(1, static_cast<int32_t>(t.tilt) & 0x3FFF, buffer.data()) == 9;
    });
}
BENCHMARK(BM_HandWrittenViscaZoomUnits);

void BM_LibraryViscaZoomUnits(benchmark::State& state) {
    CycleTargets(state, UnitTargets(), [](const Target& t) {
        return LibraryViscaZoom(1, static_cast<int32_t>(t.tilt) & 0x3FFF, buffer.data()) == 9;
    });
}
BENCHMARK(BM_LibraryViscaZoomUnits);

void BM_HandWrittenViscaPanTiltDegrees(benchmark::State& state) {
    CycleTargets(state, DegreeTargets(), [](const Target& t) {
        return EncodeViscaPanTiltDegrees(1, t.pan, t.tilt, buffer.data()) == 15;
    });
}
BENCHMARK(BM_HandWrittenViscaPanTiltDegrees);

void BM_HandWrittenDynaColorDegrees(benchmark::State& state) {
    CycleTargets(state, DegreeTargets(), [](const Target& t) {
        return EncodeDynaColorDegrees(1, t.pan, t.tilt, t.zoom, buffer.data()) == 10;
    });
}
BENCHMARK(BM_HandWrittenDynaColorDegrees);

void BM_HandWrittenViscaInquiry(benchmark::State& state) {
    uint8_t address = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(address);
        benchmark::DoNotOptimize(EncodeViscaInquiry(address, buffer.data()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWrittenViscaInquiry);

// How a benchmark calls: the camera or the handle, by units, by degrees or for the request.
enum class Door { kCamera, kAbi };
enum class Form { kUnits, kDegrees, kRequest };

void Absolute(benchmark::State& state, const char* definition, const char* name, Door door,
              Form form) {
    velandrix::Camera camera;
    camera.LoadBuiltIn(definition);
    CPTZInterface* h = PTZOpenInterface();
    PTZLoadProtocolRS(h, 1, definition);
    const velandrix::AbsoluteOptions options;
    // Each form returns its frame, so that it is built in place, as a host would take it.
    const auto build = [&](const Target& t) -> std::optional<velandrix::Frame> {
        switch (form) {
            case Form::kUnits:
                return camera.AbsoluteByUnits(
                    name,
                    {static_cast<int32_t>(t.pan), static_cast<int32_t>(t.tilt),
                     static_cast<int32_t>(t.zoom)},
                    options);
            case Form::kDegrees:
                return camera.Absolute(name, {t.pan, t.tilt, t.zoom}, options);
            case Form::kRequest:
                break;
        }
        return camera.PositionRequest(0);
    };
    const auto viaCamera = [&](const Target& t) {
        const std::optional<velandrix::Frame> frame = build(t);
        benchmark::DoNotOptimize(frame);
        return frame.has_value();
    };
    const auto viaAbi = [&](const Target& t) {
        switch (form) {
            case Form::kUnits:
                return PTZGetAbsPTZCommandByUnit(h, name, 0, 0, 0, static_cast<int32_t>(t.pan),
                                                 static_cast<int32_t>(t.tilt),
                                                 static_cast<int32_t>(t.zoom), buffer.data(),
                                                 &length) == 1;
            case Form::kDegrees:
                return PTZGetAbsPTZCommand(h, name, 0, 0, 0, t.pan, t.tilt, t.zoom, buffer.data(),
                                           &length) == 1;
            case Form::kRequest:
                break;
        }
        return PTZGetRequestAbsPTZCommand(h, 0, buffer.data(), &length) == 1;
    };
    const std::array<Target, kTargetCount> targets =
        form == Form::kUnits ? UnitTargets() : DegreeTargets();
    if (door == Door::kCamera) {
        CycleTargets(state, targets, viaCamera);
    } else {
        CycleTargets(state, targets, viaAbi);
    }
    PTZCloseInterface(h);
}

BENCHMARK_CAPTURE(Absolute, ViscaPanTiltUnits, "SONY_VISCA", "SETABSOLUTEPT", Door::kCamera,
                  Form::kUnits);
BENCHMARK_CAPTURE(Absolute, ViscaPanTiltUnitsAbi, "SONY_VISCA", "SETABSOLUTEPT", Door::kAbi,
                  Form::kUnits);
BENCHMARK_CAPTURE(Absolute, ViscaZoomUnitsAbi, "SONY_VISCA", "SETABSOLUTEZ", Door::kAbi,
                  Form::kUnits);
BENCHMARK_CAPTURE(Absolute, ViscaPanTiltDegrees, "SONY_VISCA", "SETABSOLUTEPT", Door::kCamera,
                  Form::kDegrees);
BENCHMARK_CAPTURE(Absolute, ViscaPanTiltDegreesAbi, "SONY_VISCA", "SETABSOLUTEPT", Door::kAbi,
                  Form::kDegrees);
BENCHMARK_CAPTURE(Absolute, DynaColorPtzDegrees, "DYNACOLOR_DYNACOLOR", "SETABSOLUTEPTZ",
                  Door::kCamera, Form::kDegrees);
BENCHMARK_CAPTURE(Absolute, DynaColorPtzDegreesAbi, "DYNACOLOR_DYNACOLOR", "SETABSOLUTEPTZ",
                  Door::kAbi, Form::kDegrees);
BENCHMARK_CAPTURE(Absolute, ViscaRequest, "SONY_VISCA", "", Door::kCamera, Form::kRequest);
BENCHMARK_CAPTURE(Absolute, ViscaRequestAbi, "SONY_VISCA", "", Door::kAbi, Form::kRequest);
BENCHMARK_CAPTURE(Absolute, DynaColorRequest, "DYNACOLOR_DYNACOLOR", "", Door::kCamera,
                  Form::kRequest);
BENCHMARK_CAPTURE(Absolute, DynaColorRequestAbi, "DYNACOLOR_DYNACOLOR", "", Door::kAbi,
                  Form::kRequest);

// The pan, tilt and zoom frames of a position reply, with a byte of noise in front.
const std::vector<uint8_t> kReply = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                                     0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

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

// Decodes `bytes` again and again; `decode` gives the zoom unit found.
template <class Decode>
void DecodeAgain(benchmark::State& state, const std::vector<uint8_t>& bytes, Decode decode) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    if (decode() != 19) {
        state.SkipWithError("the zoom frame was not decoded");
    }
}

void DecodeReplies(benchmark::State& state, const std::vector<uint8_t>& bytes, Door door) {
    velandrix::Camera camera;
    camera.LoadBuiltIn("DYNACOLOR_DYNACOLOR");
    CPTZInterface* h = PTZOpenInterface();
    PTZLoadProtocolRS(h, 1, "DYNACOLOR_DYNACOLOR");
    if (door == Door::kCamera) {
        DecodeAgain(state, bytes, [&] {
            const velandrix::ReplyUnits units = camera.Reply(bytes.data(), bytes.size());
            benchmark::DoNotOptimize(units);
            return units.zoom.value_or(0);
        });
    } else {
        int32_t pan = 0;
        int32_t tilt = 0;
        int32_t zoom = 0;
        DecodeAgain(state, bytes, [&] {
            PTZGetUnitFromBuffer(h, bytes.data(), static_cast<int32_t>(bytes.size()), &pan, &tilt,
                                 &zoom);
            return zoom;
        });
    }
    PTZCloseInterface(h);
}

void HandWrittenReplies(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    DecodeAgain(state, bytes, [&] {
        Decoded units;
        DecodeDynaColor(bytes.data(), bytes.size(), units);
        benchmark::DoNotOptimize(units);
        return units.zoom;
    });
}

// The VISCA pan-tilt reply of camera 1, by the hand-written decoder and the C export.
const std::vector<uint8_t> kViscaReply = {0x90, 0x50, 0x00, 0x04, 0x0D, 0x02,
                                          0x0F, 0x0F, 0x0E, 0x0C, 0xFF};

void BM_HandWrittenViscaReply(benchmark::State& state) {
    Decoded units;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeViscaPanTilt(kViscaReply.data(), kViscaReply.size(), units));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HandWrittenViscaReply);

void BM_ViscaReplyAbi(benchmark::State& state) {
    CPTZInterface* h = PTZOpenInterface();
    PTZLoadProtocolRS(h, 1, "SONY_VISCA");
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PTZGetUnitFromBuffer(
            h, kViscaReply.data(), static_cast<int32_t>(kViscaReply.size()), &pan, &tilt, &zoom));
        benchmark::ClobberMemory();
    }
    if (pan != 0x04D2 || tilt != -20) {
        state.SkipWithError("the pan-tilt frame was not decoded");
    }
    PTZCloseInterface(h);
}
BENCHMARK(BM_ViscaReplyAbi);

void MemchrReplies(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    DecodeAgain(state, bytes, [&] {
        Decoded units;
        DecodeDynaColorByMemchr(bytes.data(), bytes.size(), units);
        benchmark::DoNotOptimize(units);
        return units.zoom;
    });
}

BENCHMARK_CAPTURE(HandWrittenReplies, Reply19Bytes, kReply);
BENCHMARK_CAPTURE(DecodeReplies, Reply19Bytes, kReply, Door::kCamera);
BENCHMARK_CAPTURE(DecodeReplies, Reply19BytesAbi, kReply, Door::kAbi);
BENCHMARK_CAPTURE(HandWrittenReplies, Noise64KiB, NoiseWithFrames());
BENCHMARK_CAPTURE(MemchrReplies, Noise64KiB, NoiseWithFrames());
BENCHMARK_CAPTURE(DecodeReplies, Noise64KiB, NoiseWithFrames(), Door::kCamera);
BENCHMARK_CAPTURE(DecodeReplies, Noise64KiBAbi, NoiseWithFrames(), Door::kAbi);

}  // namespace
