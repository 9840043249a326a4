// A driver for instruction counts under callgrind: `velandrix_call_counts CALL N` makes one call
// N times, through the shared library's C exports, the C++ interface of the core, or the
// hand-written code that stands for other encoders; `load SCALE` loads a generated definition
// of SCALE times the largest built-in text once. Every output is first checked against the
// hand-written one, so that no refused call is counted. bench/instructions.sh subtracts the
// counts of two N, so that loading and the checks drop out:
//
//     valgrind --tool=callgrind ./velandrix_call_counts pelco-d-id 1000
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "hand_written.h"
#include "interface/camera.h"
#include "velandrix.h"
#include "velandrix_ext.h"

namespace {

using namespace velandrix::bench;

const uint8_t kViscaReply[] = {0x90, 0x50, 0x00, 0x04, 0x0D, 0x02, 0x0F, 0x0F, 0x0E, 0x0C, 0xFF};
const uint8_t kDynaColorReply[] = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                                   0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

// Room for every output, the frames of a velocity the largest.
uint8_t buffer[VELANDRIX_MOTION_BYTES];
int32_t length = 0;

// The values one call of N takes: pan and tilt vary within their 16 bits.
int32_t PanOf(std::size_t i) {
    return static_cast<int32_t>(i * 37 % 16000) - 8000;
}
int32_t TiltOf(std::size_t i) {
    return static_cast<int32_t>(i * 11 % 4000) - 1000;
}

CPTZInterface* Loaded(const char* name) {
    CPTZInterface* h = PTZOpenInterface();
    if (PTZLoadProtocolRS(h, 1, name) != 1) {
        std::fprintf(stderr, "%s does not load\n", name);
        std::exit(2);
    }
    return h;
}

void Expect(bool same, const char* call) {
    if (!same) {
        std::fprintf(stderr, "%s: the output differs from the hand-written one\n", call);
        std::exit(3);
    }
}

bool SameFrame(const uint8_t* a, int32_t aLength, const uint8_t* b, int32_t bLength) {
    return aLength == bLength && std::memcmp(a, b, static_cast<std::size_t>(aLength)) == 0;
}

// Each call: a check of its output against the hand-written code, then its loop.
struct Call {
    std::function<void()> check;
    std::function<void(std::size_t)> run;
};

// A text of `scale` times the largest built-in text: the first copy as it is, each later one
// with every data line's name followed by the copy's number, so that names differ only at
// their ends.
std::string GeneratedText(std::size_t scale) {
    const velandrix::BuiltInText* largest = &velandrix::kBuiltInTexts[0];
    for (std::size_t i = 0; i < velandrix::kBuiltInTextCount; ++i) {
        if (velandrix::kBuiltInTexts[i].size > largest->size) {
            largest = &velandrix::kBuiltInTexts[i];
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(largest->bytes), largest->size);
    std::string out = std::string(text);
    for (std::size_t copy = 1; copy < scale; ++copy) {
        const std::string suffix = std::to_string(copy);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            end = end == std::string_view::npos ? text.size() : end + 1;
            const std::string_view line = text.substr(start, end - start);
            const std::size_t semicolon = line.find(';');
            if (semicolon != std::string_view::npos && line[0] != '#' &&
                line.find('[') == std::string_view::npos) {
                out.append(line.substr(0, semicolon)).append(suffix).append(line.substr(semicolon));
            } else {
                out.append(line);
            }
            start = end;
        }
    }
    return out;
}

std::map<std::string, Call> Calls() {
    static CPTZInterface* pelcoD = Loaded("PELCO_PELCO-D");
    static CPTZInterface* visca = Loaded("SONY_VISCA");
    static CPTZInterface* dynaColor = Loaded("DYNACOLOR_DYNACOLOR");
    static velandrix::Camera pelcoDCamera;
    static velandrix::Camera viscaCamera;
    pelcoDCamera.LoadBuiltIn("PELCO_PELCO-D");
    viscaCamera.LoadBuiltIn("SONY_VISCA");
    static uint8_t expected[velandrix::kMaxFrameBytes];
    // PANLEFT 1 (speed 0x0C) to camera 3.
    const auto checkPanLeft = [](bool called) {
        Expect(called && SameFrame(buffer, length, expected,
                                   EncodePelcoD(3, 0x00, 0x04, 0x0C, 0x00, expected)),
               "PANLEFT");
    };
    std::map<std::string, Call> calls;
    calls["pelco-d-id"] = {
        [=] { checkPanLeft(PTZGetCommand(pelcoD, 2, 3, 1, 0, buffer, &length) == 1); },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetCommand(pelcoD, 2, 3, 1, 0, buffer, &length);
            }
        }};
    // The velocity whose speed is that of PANLEFT 1 (12 of 63) gives the same frame: the cost of
    // the velocity call against PTZGetCommand's for one frame.
    calls["pelco-d-velocity"] = {
        [=] {
            int32_t lengths[VELANDRIX_MOTION_FRAMES];
            int32_t count = 0;
            checkPanLeft(
                velandrix_velocity(pelcoD, 3, -12.0f / 63.0f, 0, 0, buffer, lengths, &count) == 1 &&
                count == 1 && (length = lengths[0]) == 7);
        },
        [](std::size_t n) {
            int32_t lengths[VELANDRIX_MOTION_FRAMES];
            int32_t count = 0;
            for (std::size_t i = 0; i < n; ++i) {
                velandrix_velocity(pelcoD, 3, -12.0f / 63.0f, 0, 0, buffer, lengths, &count);
            }
        }};
    // The same two with the address changing from call to call (1..250): nothing kept.
    calls["pelco-d-id-sweep"] = {[] {},
                                 [](std::size_t n) {
                                     for (std::size_t i = 0; i < n; ++i) {
                                         PTZGetCommand(pelcoD, 2, static_cast<int32_t>(i % 250) + 1,
                                                       1, 0, buffer, &length);
                                     }
                                 }};
    // Velocities to the addresses in turn, the pan velocity of call i `pan(i)`.
    const auto velocitySweep = [](float (*pan)(std::size_t)) {
        return [pan](std::size_t n) {
            int32_t lengths[VELANDRIX_MOTION_FRAMES];
            int32_t count = 0;
            for (std::size_t i = 0; i < n; ++i) {
                velandrix_velocity(pelcoD, static_cast<int32_t>(i % 250) + 1, pan(i), 0, 0, buffer,
                                   lengths, &count);
            }
        };
    };
    calls["pelco-d-velocity-sweep"] = {[] {},
                                       velocitySweep([](std::size_t) { return -12.0f / 63.0f; })};
    // The same sweep with two pan speeds in turn, so that no call finds the bytes of the call
    // before: what a velocity costs when it changes from call to call.
    calls["pelco-d-velocities-sweep"] = {[] {}, velocitySweep([](std::size_t i) {
                                             return i % 2 == 0 ? -12.0f / 63.0f : -13.0f / 63.0f;
                                         })};
    // VISCA PANLEFT 3 (pan speed 0x0C) to camera 3, and the velocity -0.5 that gives it.
    const auto checkViscaPanLeft = [](bool called) {
        const uint8_t frame[] = {0x83, 0x01, 0x06, 0x01, 0x0C, 0x00, 0x01, 0x03, 0xFF};
        Expect(called && SameFrame(buffer, length, frame, sizeof frame), "VISCA PANLEFT");
    };
    calls["visca-id"] = {
        [=] { checkViscaPanLeft(PTZGetCommand(visca, 2, 3, 3, 0, buffer, &length) == 1); },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetCommand(visca, 2, 3, 3, 0, buffer, &length);
            }
        }};
    calls["visca-velocity"] = {
        [=] {
            int32_t lengths[VELANDRIX_MOTION_FRAMES];
            int32_t count = 0;
            checkViscaPanLeft(velandrix_velocity(visca, 3, -0.5f, 0, 0, buffer, lengths, &count) ==
                                  1 &&
                              count == 1 && (length = lengths[0]) == 9);
        },
        [](std::size_t n) {
            int32_t lengths[VELANDRIX_MOTION_FRAMES];
            int32_t count = 0;
            for (std::size_t i = 0; i < n; ++i) {
                velandrix_velocity(visca, 3, -0.5f, 0, 0, buffer, lengths, &count);
            }
        }};
    calls["pelco-d-name"] = {
        [=] { checkPanLeft(PTZGetCommandExt(pelcoD, "PANLEFT", 3, 1, 0, buffer, &length) == 1); },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetCommandExt(pelcoD, "PANLEFT", 3, 1, 0, buffer, &length);
            }
        }};
    // PANLEFT and PANRIGHT in turn, so that no call asks for the name of the call before.
    calls["pelco-d-names"] = {
        [=] { checkPanLeft(PTZGetCommandExt(pelcoD, "PANLEFT", 3, 1, 0, buffer, &length) == 1); },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetCommandExt(pelcoD, i % 2 == 0 ? "PANLEFT" : "PANRIGHT", 3, 1, 0, buffer,
                                 &length);
            }
        }};
    calls["pelco-d-camera"] = {[] {},
                               [](std::size_t n) {
                                   for (std::size_t i = 0; i < n; ++i) {
                                       const auto frame = pelcoDCamera.Command(2, 3, 1);
                                       buffer[0] = (*frame)[6];
                                   }
                               }};
    calls["pelco-d-hand"] = {[] {},
                             [](std::size_t n) {
                                 for (std::size_t i = 0; i < n; ++i) {
                                     EncodePelcoD(3, 0x00, 0x04, 0x0C, 0x00, buffer);
                                 }
                             }};
    calls["pelco-d-constructor"] = {[=] {
                                        length = ConstructPelcoDPanLeft(3, 0x0C, buffer);
                                        checkPanLeft(length == 7);
                                    },
                                    [](std::size_t n) {
                                        for (std::size_t i = 0; i < n; ++i) {
                                            ConstructPelcoDPanLeft(3, 0x0C, buffer);
                                        }
                                    }};
    calls["visca-pt-units"] = {
        [] {
            Expect(PTZGetAbsPTZCommandByUnit(visca, "SETABSOLUTEPT", 0, 0, 0, PanOf(5), TiltOf(5),
                                             0, buffer, &length) == 1 &&
                       SameFrame(buffer, length, expected,
                                 EncodeViscaPanTilt(1, 0x18, 0x14, PanOf(5), TiltOf(5), expected)),
                   "SETABSOLUTEPT");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetAbsPTZCommandByUnit(visca, "SETABSOLUTEPT", 0, 0, 0, PanOf(i), TiltOf(i), 0,
                                          buffer, &length);
            }
        }};
    calls["visca-pt-library"] = {
        [] {
            Expect(SameFrame(
                       buffer, LibraryViscaPanTilt(1, 0x18, 0x14, PanOf(5), TiltOf(5), buffer),
                       expected, EncodeViscaPanTilt(1, 0x18, 0x14, PanOf(5), TiltOf(5), expected)),
                   "library SETABSOLUTEPT");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                LibraryViscaPanTilt(1, 0x18, 0x14, PanOf(i), TiltOf(i), buffer);
            }
        }};
    calls["visca-pt-hand"] = {[] {},
                              [](std::size_t n) {
                                  for (std::size_t i = 0; i < n; ++i) {
                                      EncodeViscaPanTilt(1, 0x18, 0x14, PanOf(i), TiltOf(i),
                                                         buffer);
                                  }
                              }};
    calls["visca-z-units"] = {
        [] {
            Expect(PTZGetAbsPTZCommandByUnit(visca, "SETABSOLUTEZ", 0, 0, 0, 0, 0, 0x1234, buffer,
                                             &length) == 1 &&
                       SameFrame(buffer, length, expected, EncodeViscaZoom(1, 0x1234, expected)),
                   "SETABSOLUTEZ");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetAbsPTZCommandByUnit(visca, "SETABSOLUTEZ", 0, 0, 0, 0, 0,
                                          static_cast<int32_t>(i & 0x3FFF), buffer, &length);
            }
        }};
    calls["visca-z-library"] = {
        [] {
            Expect(SameFrame(buffer, LibraryViscaZoom(1, 0x1234, buffer), expected,
                             EncodeViscaZoom(1, 0x1234, expected)),
                   "library SETABSOLUTEZ");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                LibraryViscaZoom(1, static_cast<int32_t>(i & 0x3FFF), buffer);
            }
        }};
    calls["visca-z-hand"] = {[] {},
                             [](std::size_t n) {
                                 for (std::size_t i = 0; i < n; ++i) {
                                     EncodeViscaZoom(1, static_cast<int32_t>(i & 0x3FFF), buffer);
                                 }
                             }};
    calls["request"] = {
        [] {
            Expect(PTZGetRequestAbsPTZCommand(visca, 0, buffer, &length) == 1 &&
                       SameFrame(buffer, length, expected, EncodeViscaInquiry(1, expected)),
                   "REQUESTABSOLUTEPTZ");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetRequestAbsPTZCommand(visca, 0, buffer, &length);
            }
        }};
    calls["request-camera"] = {[] {},
                               [](std::size_t n) {
                                   for (std::size_t i = 0; i < n; ++i) {
                                       const auto frame = viscaCamera.PositionRequest(0);
                                       buffer[0] = (*frame)[0];
                                   }
                               }};
    calls["request-hand"] = {[] {},
                             [](std::size_t n) {
                                 for (std::size_t i = 0; i < n; ++i) {
                                     EncodeViscaInquiry(1, buffer);
                                 }
                             }};
    static Decoded decoded;
    static int32_t pan = 0;
    static int32_t tilt = 0;
    static int32_t zoom = 0;
    calls["visca-reply"] = {
        [] {
            Expect(PTZGetUnitFromBuffer(visca, kViscaReply, sizeof(kViscaReply), &pan, &tilt,
                                        &zoom) == 1 &&
                       DecodeViscaPanTilt(kViscaReply, sizeof(kViscaReply), decoded) &&
                       pan == decoded.pan && tilt == decoded.tilt,
                   "VISCA reply");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetUnitFromBuffer(visca, kViscaReply, sizeof(kViscaReply), &pan, &tilt, &zoom);
            }
        }};
    calls["visca-reply-hand"] = {[] {},
                                 [](std::size_t n) {
                                     for (std::size_t i = 0; i < n; ++i) {
                                         DecodeViscaPanTilt(kViscaReply, sizeof(kViscaReply),
                                                            decoded);
                                     }
                                 }};
    calls["dynacolor-reply"] = {
        [] {
            Expect(PTZGetUnitFromBuffer(dynaColor, kDynaColorReply, sizeof(kDynaColorReply), &pan,
                                        &tilt, &zoom) == 1 &&
                       DecodeDynaColor(kDynaColorReply, sizeof(kDynaColorReply), decoded) &&
                       pan == decoded.pan && tilt == decoded.tilt && zoom == decoded.zoom,
                   "DynaColor reply");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetUnitFromBuffer(dynaColor, kDynaColorReply, sizeof(kDynaColorReply), &pan,
                                     &tilt, &zoom);
            }
        }};
    calls["dynacolor-reply-hand"] = {[] {},
                                     [](std::size_t n) {
                                         for (std::size_t i = 0; i < n; ++i) {
                                             DecodeDynaColor(kDynaColorReply,
                                                             sizeof(kDynaColorReply), decoded);
                                         }
                                     }};
    // 64 KiB of random bytes with a whole DynaColor reply every 4 KiB, as the benchmark's.
    static const std::vector<uint8_t> noise = [] {
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(64 * 1024);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        for (std::size_t at = 100; at + sizeof(kDynaColorReply) < bytes.size(); at += 4096) {
            std::memcpy(bytes.data() + at, kDynaColorReply, sizeof(kDynaColorReply));
        }
        return bytes;
    }();
    calls["noise"] = {
        [] {
            Expect(PTZGetUnitFromBuffer(dynaColor, noise.data(), static_cast<int32_t>(noise.size()),
                                        &pan, &tilt, &zoom) == 1 &&
                       DecodeDynaColorByMemchr(noise.data(), noise.size(), decoded) &&
                       pan == decoded.pan && tilt == decoded.tilt && zoom == decoded.zoom,
                   "noise");
        },
        [](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                PTZGetUnitFromBuffer(dynaColor, noise.data(), static_cast<int32_t>(noise.size()),
                                     &pan, &tilt, &zoom);
            }
        }};
    calls["noise-memchr"] = {[] {},
                             [](std::size_t n) {
                                 for (std::size_t i = 0; i < n; ++i) {
                                     DecodeDynaColorByMemchr(noise.data(), noise.size(), decoded);
                                 }
                             }};
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CALL N | load SCALE\n", argv[0]);
        return 1;
    }
    const std::string call = argv[1];
    const std::size_t n = std::strtoul(argv[2], nullptr, 10);
    if (call == "load") {
        const std::string text = GeneratedText(n);
        CPTZInterface* h = PTZOpenInterface();
        const bool loaded =
            velandrix_load_text(h, 1, text.data(), static_cast<uint32_t>(text.size())) == 1;
        std::printf("%zu bytes %s\n", text.size(), loaded ? "loaded" : "refused");
        PTZCloseInterface(h);
        return loaded ? 0 : 3;
    }
    std::map<std::string, Call> calls = Calls();
    const auto found = calls.find(call);
    if (found == calls.end()) {
        std::fprintf(stderr, "no call %s\n", call.c_str());
        return 1;
    }
    found->second.check();
    found->second.run(n);
    return 0;
}
