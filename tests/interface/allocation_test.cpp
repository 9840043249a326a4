// Relative commands, absolute commands, position requests and reply decoding take no memory
// from the heap once a definition is loaded and each has been asked once: a host may call them at
// any rate, from a thread that must not allocate. The first request of a line may allocate once:
// a command by a name without an identifier adds the line's entry, an absolute template or
// position request is compiled and kept, a template with zoom rows reads the zoom table. The
// process's global operator new counts every allocation, the library's included, so this test is a
// program of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/allocation_counter.h"
#include "support/temp_file.h"
#include "velandrix.h"
#include "velandrix_ext.h"

namespace {

// One request: what it asks, and the call that asks it.
struct Request {
    std::string what;
    std::function<uint8_t()> call;
};

struct Closer {
    void operator()(CPTZInterface* h) const { PTZCloseInterface(h); }
};
using Handle = std::unique_ptr<CPTZInterface, Closer>;

// A handle with the built-in text `name` loaded; null when it does not load.
Handle BuiltIn(const char* name) {
    Handle h(PTZOpenInterface());
    if (PTZLoadProtocolRS(h.get(), 1, name) != 1) {
        h.reset();
    }
    return h;
}

// The same for a definition text written to a file.
Handle FromText(const std::string& text) {
    const velandrix::test::TempFile file(text);
    Handle h(PTZOpenInterface());
    if (PTZLoadProtocolFile(h.get(), 1, file.Path().c_str()) != 1) {
        h.reset();
    }
    return h;
}

uint8_t buffer[1024];
int32_t length;

std::function<uint8_t()> Command(const Handle& h, int32_t id, int32_t parameter,
                                 int32_t address = 3) {
    return [&h, id, parameter, address] {
        return PTZGetCommand(h.get(), id, address, parameter, 0, buffer, &length);
    };
}

std::function<uint8_t()> CommandByName(const Handle& h, const char* name, int32_t parameter) {
    return [&h, name, parameter] {
        return PTZGetCommandExt(h.get(), name, 3, parameter, 0, buffer, &length);
    };
}

// Each request, after one call to warm up what is filled on first use, runs a hundred times
// with no allocation; each must also succeed, or it would prove nothing. Then all of them run in
// turn, so that what one request's first use filled in is not lost to another's.
void ExpectNoAllocation(const std::vector<Request>& requests) {
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        ASSERT_EQ(request.call(), 1);
        const std::size_t before = velandrix::test::Allocations();
        for (int i = 0; i < 100; ++i) {
            request.call();
        }
        EXPECT_EQ(velandrix::test::Allocations() - before, 0u);
    }
    const std::size_t before = velandrix::test::Allocations();
    for (int i = 0; i < 100; ++i) {
        for (const Request& request : requests) {
            request.call();
        }
    }
    EXPECT_EQ(velandrix::test::Allocations() - before, 0u) << "requests in turn";
}

TEST(NoAllocation, RelativeCommandsOnTheBuiltInTexts) {
    const Handle pelcoD = BuiltIn("PELCO_PELCO-D");
    const Handle pelcoP = BuiltIn("PELCO_PELCO-P");
    const Handle eyeView = BuiltIn("EYEVIEW_EYEVIEW-V1");
    const Handle kalatel = BuiltIn("GE_KALATEL");
    const Handle visca = BuiltIn("SONY_VISCA");
    const Handle macro = BuiltIn("VIDEOTEC_MACRO");
    for (const Handle* h : {&pelcoD, &pelcoP, &eyeView, &kalatel, &visca, &macro}) {
        ASSERT_NE(*h, nullptr);
    }
    ExpectNoAllocation({
        {"sum check byte", Command(pelcoD, 2, 3)},
        {"xor check byte", Command(pelcoP, 2, 3)},
        {"constants in the checksum", Command(eyeView, 2, 3)},
        {"leading minus", Command(kalatel, 2, 3)},
        {"$D", Command(visca, 2, 3)},
        {"command type 1", Command(macro, 4, 1, 1)},  // for receiver 1 alone
        {"by name", CommandByName(pelcoD, "PANLEFT", 3)},
        {"by name, without identifier", CommandByName(pelcoD, "ZOOMSPEED", 3)},
    });
}

// A velocity built anew at every call: the speed and the address change from call to call, and
// every fourth call is the stop.
std::function<uint8_t()> Velocities(const Handle& h, float tilt, float zoom) {
    return [&h, tilt, zoom] {
        static uint8_t frames[VELANDRIX_MOTION_BYTES];
        static int32_t lengths[VELANDRIX_MOTION_FRAMES];
        static int32_t count;
        static int32_t call;
        ++call;
        const float pan = call % 4 == 0 ? 0.0f : static_cast<float>(call % 7) / 7.0f - 0.5f;
        return velandrix_velocity(h.get(), call % 5 + 1, pan, pan == 0.0f ? 0.0f : tilt,
                                  pan == 0.0f ? 0.0f : zoom, frames, lengths, &count);
    };
}

TEST(NoAllocation, Velocities) {
    const Handle pelcoD = BuiltIn("PELCO_PELCO-D");
    const Handle visca = BuiltIn("SONY_VISCA");
    const Handle toa = BuiltIn("TOA_TOA");  // fixed speeds only
    for (const Handle* h : {&pelcoD, &visca, &toa}) {
        ASSERT_NE(*h, nullptr);
    }
    ExpectNoAllocation({
        {"variable speeds and a folded checksum", Velocities(pelcoD, 0.3f, 0.0f)},
        {"variable pan, tilt and zoom speeds", Velocities(visca, -0.8f, 0.6f)},
        {"the nearest fixed speed", Velocities(toa, 0.0f, 0.0f)},
    });
}

// What no built-in text has: a checksum the steps cannot run, evaluated as text, and text
// commands.
TEST(NoAllocation, TextualChecksumsAndTextCommands) {
    const Handle textual = FromText(
        "[A]\nADDRIDSTART;1\nADDRIDPOS;2\nCHECKSUM;$B3=($B1+$B2)*2\n[C]\nF;1;0;0x10,0x00,0x00\n");
    const Handle text = FromText("[A]\nCOMMANDTYPE;2\n[C]\nPANLEFT;1;0;AD01;GCF:2021368:2022110\n");
    ASSERT_NE(textual, nullptr);
    ASSERT_NE(text, nullptr);
    ExpectNoAllocation({
        {"checksum with a group", CommandByName(textual, "F", 1)},
        {"text command", Command(text, 2, 1)},
    });
}

TEST(NoAllocation, AbsoluteCommandsRequestsAndReplies) {
    const Handle dynacolor = BuiltIn("DYNACOLOR_DYNACOLOR");
    const Handle visca = BuiltIn("SONY_VISCA");
    ASSERT_NE(dynacolor, nullptr);
    ASSERT_NE(visca, nullptr);
    // The pan, tilt and zoom frames of a position reply, with a byte of noise in front.
    static const uint8_t kReply[] = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                                     0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};
    static int32_t pan, tilt, zoom;
    CPTZInterface* h = dynacolor.get();
    ExpectNoAllocation({
        {"absolute command in degrees",
         [h] {
             return PTZGetAbsPTZCommand(h, "SETABSOLUTEPTZ", 0, 0, 0, 180.0f, 45.0f, 50.0f, buffer,
                                        &length);
         }},
        {"absolute command in units",
         [h] {
             return PTZGetAbsPTZCommandByUnit(h, "SETABSOLUTEPTZ", 0, 0, 0, 1000, 200, 30, buffer,
                                              &length);
         }},
        {"absolute command in units, another template line",
         [h] {
             return PTZGetAbsPTZCommandByUnit(h, "SETABSOLUTEPT", 0, 0, 0, 1000, 200, 0, buffer,
                                              &length);
         }},
        {"absolute command without the zoom rows",
         [h] {
             return PTZGetAbsPTZCommandByUnit(h, "SETABSOLUTEPTZ", 0, 1, 1, 1000, 200, 30, buffer,
                                              &length);
         }},
        {"position request", [h] { return PTZGetRequestAbsPTZCommand(h, 0, buffer, &length); }},
        {"nibble template in units",
         [&visca] {
             return PTZGetAbsPTZCommandByUnit(visca.get(), "SETABSOLUTEPT", 0, 0, 0, -3000, 500, 0,
                                              buffer, &length);
         }},
        {"nibble template in degrees",
         [&visca] {
             return PTZGetAbsPTZCommand(visca.get(), "SETABSOLUTEPT", 3, 0, 0, 100.0f, 30.0f, 0.0f,
                                        buffer, &length);
         }},
        {"nibble position request",
         [&visca] { return PTZGetRequestAbsPTZCommand(visca.get(), 0, buffer, &length); }},
        {"reply decoding",
         [h] { return PTZGetUnitFromBuffer(h, kReply, sizeof kReply, &pan, &tilt, &zoom); }},
    });
}

}  // namespace
