// Absolute positioning through the camera: conversions, absolute commands, the position
// request and reply decoding, with the converter and the reply patterns of the loaded definition.
// What the C exports make of their arguments and buffers is tested with them
// (tests/interface/buffer_rules_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "command/address_field.h"
#include "interface/camera.h"
#include "position/absolute_command.h"
#include "position/position_definitions.h"

namespace {

using namespace velandrix::position_test;
using Bytes = std::vector<uint8_t>;
using velandrix::AbsoluteOptions;
using velandrix::Camera;
using velandrix::Frame;

// An assertion in a helper ends the helper, not the test that called it. After a failed load the
// caller therefore goes on, and its own checks are likely to fail too; the printed name shows
// where it began.
void LoadBuiltIn(Camera& h, std::string_view name, int32_t deviceAddress = 1) {
    ASSERT_TRUE(h.LoadBuiltIn(name, deviceAddress)) << name;
}

// The text itself is printed on failure, since definitions given inline have no name to tell them
// apart.
void LoadText(Camera& h, const std::string& text, int32_t deviceAddress = 1) {
    ASSERT_TRUE(h.LoadText(text, deviceAddress)) << text;
}

// Selects the camera call that Run makes: target in device units, target in degrees and zoom
// percent, or the question for the current position.
enum class Form { kUnits, kDegrees, kRequest };

// First parameter 0 and the zoom table; without the zoom table; with the counter-clockwise mask.
constexpr AbsoluteOptions kPlain{0, true, false};
// With the table off, the zoom placeholders of the DynaColor template are sent as 00 00, the same
// bytes as for a zoom unit that has no row.
constexpr AbsoluteOptions kNoZoomTable{0, false, false};
// Has an effect where the definition carries a mask: for DynaColor, pan high byte 03 becomes 83.
constexpr AbsoluteOptions kCounterClockwise{0, true, true};

// One call and the bytes it must give. The definition and device address are for the load, which
// the test does itself; Run and CheckCommand do not read them. A request has no name and uses just
// the parameter of its options.
struct CommandCase {
    const char* behaviour;
    std::string_view definition;
    int32_t deviceAddress;
    Form form;
    const char* name;
    AbsoluteOptions options;
    float pan;  // units for the units form, held exactly by a float at these sizes
    float tilt;
    float zoom;
    Bytes bytes;  // empty: no command
};

// Expects a camera that already holds the definition of the case. In the units form the floats are
// cut to int32_t, which loses nothing as the cases hold whole numbers. The return after the switch
// covers a value outside the enumeration.
std::optional<Frame> Run(Camera& h, const CommandCase& c) {
    switch (c.form) {
        case Form::kUnits:
            return h.AbsoluteByUnits(c.name,
                                     {static_cast<int32_t>(c.pan), static_cast<int32_t>(c.tilt),
                                      static_cast<int32_t>(c.zoom)},
                                     c.options);
        case Form::kDegrees:
            return h.Absolute(c.name, {c.pan, c.tilt, c.zoom}, c.options);
        case Form::kRequest:
            return h.PositionRequest(c.options.parameter);
    }
    return std::nullopt;
}

// An empty byte list stands for a refusal. The first check is needed because the second one turns
// a missing command into an empty list, and so could not tell it from a command of no bytes.
void CheckCommand(Camera& h, const CommandCase& c) {
    const std::optional<Frame> command = Run(h, c);
    EXPECT_EQ(command.has_value(), !c.bytes.empty()) << c.behaviour;
    EXPECT_EQ(command ? command->ToVector() : Bytes(), c.bytes) << c.behaviour;
}

// Several cases differ in one input, so the effect can be read from the bytes. Device address 5 in
// place of 1 changes the first byte and moves the exclusive-or check from 1B to 1F. The VISCA
// cases differ by one pan unit: -8177 is 0xE00F, while 0 degrees gives -8178, 0xE00E.
TEST(AbsoluteCommands, BuiltInExamples) {
    const Form U = Form::kUnits;
    const Form D = Form::kDegrees;
    const Form R = Form::kRequest;
    const Bytes dynaColor{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1B};
    // Without BC 3D in the zoom bytes the exclusive-or check is 1B ^ BC ^ 3D = 9A.
    const Bytes dynaColorNoZoom{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0x00, 0x00, 0x9A};
    const CommandCase cases[] = {
        {"DynaColor in units", kDynaColor, 1, U, "SETABSOLUTEPTZ", kPlain, 801, 123, 19, dynaColor},
        {"DynaColor counter-clockwise: pan high byte 83, check 9B",
         kDynaColor,
         1,
         U,
         "SETABSOLUTEPTZ",
         kCounterClockwise,
         801,
         123,
         19,
         {0x01, 0x00, 0xC2, 0x21, 0x83, 0x7B, 0x00, 0xBC, 0x3D, 0x9B}},
        {"DynaColor in degrees gives the same bytes", kDynaColor, 1, D, "SETABSOLUTEPTZ", kPlain,
         180.0f, 45.0f, 50.0f, dynaColor},
        {"no zoom table sends zoom bytes 00 00", kDynaColor, 1, U, "SETABSOLUTEPTZ", kNoZoomTable,
         801, 123, 19, dynaColorNoZoom},
        {"a zoom unit without a row sends 00 00", kDynaColor, 1, U, "SETABSOLUTEPTZ", kPlain, 801,
         123, 38, dynaColorNoZoom},
        {"the device address given at load is written and checked",
         kDynaColor,
         5,
         U,
         "SETABSOLUTEPTZ",
         kPlain,
         801,
         123,
         19,
         {0x05, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1F}},
        {"VISCA in units, nibbles of pan -8177",
         kVisca,
         1,
         U,
         "SETABSOLUTEPT",
         kPlain,
         -8177,
         2607,
         0,
         {0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x0E, 0x00, 0x00, 0x0F, 0x00, 0x0A, 0x02, 0x0F,
          0xFF}},
        {"VISCA in degrees: pan 0 is the unit minimum -8178",
         kVisca,
         1,
         D,
         "SETABSOLUTEPT",
         kPlain,
         0.0f,
         90.0f,
         0.0f,
         {0x81, 0x01, 0x06, 0x02, 0x18, 0x14, 0x0E, 0x00, 0x00, 0x0E, 0x00, 0x0A, 0x02, 0x0F,
          0xFF}},
        {"Pelco-D zoom unit 51, high byte first, additive check",
         kPelcoD,
         1,
         U,
         "SETABSOLUTEZ",
         kPlain,
         0,
         0,
         51,
         {0xFF, 0x01, 0x00, 0x4F, 0x04, 0xFB, 0x4F}},
        {"Pelco-D zoom 50 percent is unit 51",
         kPelcoD,
         1,
         D,
         "SETABSOLUTEZ",
         kPlain,
         0.0f,
         0.0f,
         50.0f,
         {0xFF, 0x01, 0x00, 0x4F, 0x04, 0xFB, 0x4F}},
        {"DynaColor request",
         kDynaColor,
         1,
         R,
         nullptr,
         kPlain,
         0,
         0,
         0,
         {0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2}},
        {"DynaColor request for device address 5",
         kDynaColor,
         5,
         R,
         nullptr,
         kPlain,
         0,
         0,
         0,
         {0x05, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6}},
        {"VISCA request", kVisca, 1, R, nullptr, kPlain, 0, 0, 0, {0x81, 0x09, 0x06, 0x12, 0xFF}},
        {"no line of that name: units", kDynaColor, 1, U, "SETABSOLUTEPTZX", kPlain, 0, 0, 0, {}},
        {"no line of that name: degrees", kVisca, 1, D, "NOSUCHCOMMAND", kPlain, 0, 0, 0, {}},
        {"no line of that first parameter",
         kVisca,
         1,
         U,
         "SETABSOLUTEPT",
         {6, true, false},
         0,
         0,
         0,
         {}},
        {"no request of that first parameter",
         kDynaColor,
         1,
         R,
         nullptr,
         {1, true, false},
         0,
         0,
         0,
         {}},
        {"a definition without a request", "SAMSUNG_SAMSUNG", 1, R, nullptr, kPlain, 0, 0, 0, {}},
    };
    // A new camera for each case keeps the definition and device address of one case out of the
    // next.
    for (const CommandCase& c : cases) {
        Camera h;
        LoadBuiltIn(h, c.definition, c.deviceAddress);
        CheckCommand(h, c);
    }
}

// Some of these definitions load but yield no command: the refusal comes when the command is asked
// for. That is why LoadText may assert success on each text.
TEST(AbsoluteCommands, DefinitionsTheBufferOrTheAddressRefuse) {
    // One item and 128 more make 129, one beyond what a command can hold.
    const std::string tooLong = [] {
        std::string text = "0x01";
        for (int i = 1; i < 129; ++i) {
            text += ",0x00";
        }
        return text;
    }();
    // The device address is 1, so the address byte equals the origin that ADDRIDSTART gives: 0x81
    // stays 0x81, and a missing origin gives 0x00, which replaces the 0x07 of the template. In the
    // last case position 2 lies beyond the single item, so the 0x00 is sent alone.
    const struct {
        const char* behaviour;
        std::string text;
        Bytes units;  // the units form with pan, tilt and zoom 0
    } cases[] = {
        {"a template of 129 items", "[A]\nADDRIDPOS;1\nADDRIDSTART;1\nMOVE;0;0;" + tooLong, {}},
        {"no ADDRIDPOS", "[A]\nADDRIDSTART;1\nMOVE;0;0;0x01,0x02", {}},
        {"an address position beyond 128", "[A]\nADDRIDPOS;129\nADDRIDSTART;1\nMOVE;0;0;0x01", {}},
        {"an ADDRIDSTART with an x not in a prefix",
         "[A]\nADDRIDPOS;1\nADDRIDSTART;x81\nMOVE;0;0;0x01",
         {}},
        {"an ADDRIDSTART of 16 characters with an x",
         "[A]\nADDRIDPOS;1\nADDRIDSTART;0x00000000000081\nMOVE;0;0;0x01",
         {}},
        {"an ADDRIDSTART of 15 characters with an x",
         "[A]\nADDRIDPOS;1\nADDRIDSTART;0x0000000000081\nMOVE;0;0;0x01",
         {0x81}},
        {"no ADDRIDSTART is origin 0", "[A]\nADDRIDPOS;2\nMOVE;0;0;0x01,0x07", {0x01, 0x00}},
        {"an empty template of command type 1 is one 0x00 item before the address",
         "[A]\nCOMMANDTYPE;1\nADDRIDPOS;2\nADDRIDSTART;1\nMOVE;0;0;",
         {0x00}},
    };
    for (const auto& c : cases) {
        Camera h;
        LoadText(h, c.text);
        CheckCommand(h, {c.behaviour, {}, 1, Form::kUnits, "MOVE", kPlain, 0, 0, 0, c.units});
        // None of these texts gives axis ranges, so 0 degrees becomes unit 0 and both forms must
        // agree. The exception is the text with COMMANDTYPE, where the degrees form is expected to
        // give no command.
        CheckCommand(h, {c.behaviour,
                         {},
                         1,
                         Form::kDegrees,
                         "MOVE",
                         kPlain,
                         0,
                         0,
                         0,
                         c.text.find("COMMANDTYPE") == std::string::npos ? c.units : Bytes()});
    }
}

// The camera compiles each template line once and keeps it; every command it builds from what it
// kept, for every template line of every built-in text, equals the command built from the line's
// text alone, for several targets in turn and after a load for another device address.
TEST(AbsoluteCommands, CompiledTemplatesGiveWhatTheTemplateTextGives) {
    // Values in the order pan, tilt, zoom, zoom mode, counter-clockwise. They include negative
    // units, numbers beyond 16 bits such as 70000, zoom mode 1 and the mask, so a kept template
    // that still held bytes of the previous target would show.
    const velandrix::AbsoluteRequest targets[] = {
        {0, 0, 0, 0, 0},      {1000, 200, 19, 0, 0},   {-3000, 70000, 37, 0, 1},
        {65535, -1, 2, 1, 1}, {8178, 3671, 500, 0, 0},
    };
    // Counts the comparisons really made. Texts and functions can be skipped below, and without
    // the count a run that skipped them all would pass.
    std::size_t compared = 0;
    for (std::size_t t = 0; t < velandrix::kBuiltInTextCount; ++t) {
        const char* text = velandrix::kBuiltInTexts[t].name;
        SCOPED_TRACE(text);
        for (int32_t deviceAddress : {1, 3}) {
            Camera h;
            LoadBuiltIn(h, text, deviceAddress);
            velandrix::AddressField field;
            // A text whose address fields cannot be read, or whose highest address is below the
            // one loaded, has no address byte to compare with and is passed over.
            if (!velandrix::AddressField::Read(h.AddressPositionText(), h.AddressStartText(),
                                               field) ||
                h.Addresses().highest < deviceAddress) {
                continue;
            }
            // Worked out here from the definition's fields, so that the expected command does not
            // depend on what the camera keeps.
            const velandrix::AddressByte address{field.Position(), field.ByteFor(deviceAddress)};
            for (const velandrix::FunctionInfo& function : h.Functions()) {
                // Functions of another kind are not built from a template line, so
                // BuildAbsoluteCommand has nothing to say about them.
                if (function.kind != velandrix::FunctionKind::kTemplate) {
                    continue;
                }
                // The second round asks for each line again after the function's other parameters
                // have had their turn, which would show a kept template being mixed up with
                // another's.
                for (int repeat = 0; repeat < 2; ++repeat) {
                    for (int32_t parameter : function.parameters) {
                        std::string_view line;
                        ASSERT_TRUE(h.Definition().GetCommandText(function.name, parameter, line));
                        for (const velandrix::AbsoluteRequest& target : targets) {
                            velandrix::AbsoluteCommand expected;
                            // The reference: built from the line's text with no camera state in
                            // between. It may refuse, and the camera must then refuse too.
                            const bool built = velandrix::BuildAbsoluteCommand(
                                h.Definition(), line, target, address, expected);
                            // The request and the options say the same thing in different terms:
                            // zoom mode 0 is the zoom table switched on, and counter-clockwise 1
                            // is the flag true. Turning either test round would compare two
                            // different commands.
                            const std::optional<Frame> frame = h.AbsoluteByUnits(
                                function.name, {target.pan, target.tilt, target.zoom},
                                AbsoluteOptions{parameter, target.zoomMode == 0,
                                                target.counterClockwise == 1});
                            // Must end the test on a mismatch, since the frame is dereferenced
                            // below whenever the reference was built.
                            ASSERT_EQ(frame.has_value(), built) << function.name << parameter;
                            if (built) {
                                EXPECT_EQ(frame->ToVector(),
                                          Bytes(expected.bytes.begin(),
                                                expected.bytes.begin() + expected.count))
                                    << function.name << " " << parameter;
                                ++compared;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 100u);
}

// Covers both ways of having no definition: a new camera, and one whose definition was unloaded.
// In the second, nothing of DynaColor may still answer.
TEST(AbsoluteCommands, NothingLoaded) {
    Camera h;
    EXPECT_FALSE(h.AbsoluteByUnits("SETABSOLUTEPTZ", {1, 1, 1}, kPlain).has_value());
    EXPECT_FALSE(h.PositionRequest(0).has_value());
    LoadBuiltIn(h, kDynaColor);
    h.Unload();
    EXPECT_FALSE(h.Absolute("SETABSOLUTEPTZ", {1, 1, 1}, kPlain).has_value());
}

velandrix::Units ToUnits(Camera& h, float pan, float tilt, float zoom) {
    return h.ToUnits({pan, tilt, zoom});
}

// The order of loads is the test. One camera passes from VISCA to DynaColor, to nothing, to
// Pelco-D and back, and each conversion must use the ranges of the moment. Zoom 50 percent tells
// the last two apart: 51 for Pelco-D, 19 for DynaColor.
TEST(Conversions, RangesBelongToTheLoadedDefinition) {
    Camera h;
    LoadBuiltIn(h, kVisca);
    EXPECT_EQ(ToUnits(h, 0.0f, 0.0f, 0.0f).pan, -8178);
    EXPECT_EQ(ToUnits(h, 0.0f, 0.0f, 0.0f).tilt, -1224);
    LoadBuiltIn(h, kDynaColor);
    EXPECT_EQ(ToUnits(h, 0.0f, 0.0f, 0.0f).pan, 1) << "the next load starts afresh";
    h.Unload();
    EXPECT_EQ(ToUnits(h, 180.0f, 0.0f, 0.0f).pan, 0) << "nothing loaded: empty ranges";
    LoadBuiltIn(h, kPelcoD);
    EXPECT_EQ(ToUnits(h, 0.0f, 0.0f, 50.0f).zoom, 51);
    LoadBuiltIn(h, kDynaColor);
    EXPECT_EQ(ToUnits(h, 0.0f, 0.0f, 50.0f).zoom, 19);
}

// Nothing is converted on this camera before the degrees command, so the exact readings afterwards
// show that the ranges are in place by then. Zoom 4096 of 16384 is 25 percent.
TEST(Conversions, DegreesFormConfiguresTheConverterToo) {
    Camera h;
    LoadBuiltIn(h, kVisca);
    ASSERT_TRUE(h.Absolute("SETABSOLUTEPT", {177.5f, 0.0f, 0.0f}, kPlain).has_value());
    const velandrix::Degrees degrees = h.ToDegrees({0, -1224, 4096});
    EXPECT_FLOAT_EQ(degrees.pan, 177.5f);
    EXPECT_FLOAT_EQ(degrees.tilt, 0.0f);
    EXPECT_FLOAT_EQ(degrees.zoom, 25.0f) << "a quarter of the zoom range";
}

// The units of a reply, -1 for an axis whose frame was not found.
struct Units {
    int32_t pan = -1;
    int32_t tilt = -1;
    int32_t zoom = -1;
};

// Folds an absent axis into -1 so that the tests can compare plain numbers. This works because the
// replies used here decode to 801, 123, 19 and 5, none of which is -1.
Units Decode(Camera& h, const Bytes& received) {
    const velandrix::ReplyUnits units = h.Reply(received.data(), received.size());
    return Units{units.pan.value_or(-1), units.tilt.value_or(-1), units.zoom.value_or(-1)};
}

// A stray 0xFF, then three frames of six bytes for pan, tilt and zoom, beginning at offsets 1, 7
// and 13. Decoding must therefore find the frames inside the buffer and cannot count on the first
// byte. Each frame ends with the exclusive-or of its five other bytes: 00 ^ 01 ^ 0A ^ 7B ^ 00 is
// 70 for tilt.
const Bytes kDynaColorReply{0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                            0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

TEST(PositionReplies, DynaColorReply) {
    Camera h;
    LoadBuiltIn(h, kDynaColor);
    const Units reply = Decode(h, kDynaColorReply);
    EXPECT_EQ(reply.pan, 801);
    EXPECT_EQ(reply.tilt, 123);
    EXPECT_EQ(reply.zoom, 19);
    // Cuts off the stray byte with the pan frame, 7 bytes, and the zoom frame, 6 bytes, leaving
    // offsets 7 to 12. A frame must be decoded without the others, and the axes not found must be
    // reported as absent.
    const Units tiltOnly = Decode(h, Bytes(kDynaColorReply.begin() + 7, kDynaColorReply.end() - 6));
    EXPECT_EQ(tiltOnly.pan, -1);
    EXPECT_EQ(tiltOnly.tilt, 123);
    EXPECT_EQ(tiltOnly.zoom, -1);
}

TEST(PositionReplies, PatternsBelongToTheLoadedDefinition) {
    // The same layout as DynaColor's, with 0x02 for the second header byte of every frame.
    const std::string other =
        "[A]\nREQUESTPACKAGESIZE;6\nREQUESTPACKAGEHEADERSIZE;3\n"
        "GETABSOLUTEPAN;0;0;0x00,0x02,0x09,P_LO,P_HI,CHEK\n"
        "GETABSOLUTETILT;0;0;0x00,0x02,0x0A,T_LO,T_HI,CHEK\n";
    // Pan is 05 00, low byte first, so 5. The second byte 02 is what keeps the DynaColor patterns
    // from matching this reply, and the new patterns from matching the DynaColor one.
    const Bytes otherReply{0x00, 0x02, 0x09, 0x05, 0x00, 0x00};
    Camera h;
    LoadBuiltIn(h, kDynaColor);
    EXPECT_EQ(Decode(h, kDynaColorReply).pan, 801);
    LoadText(h, other);
    EXPECT_EQ(Decode(h, kDynaColorReply).pan, -1) << "the old patterns are gone";
    EXPECT_EQ(Decode(h, otherReply).pan, 5) << "the new ones are built";
    h.Unload();
    // The same bytes gave 5 just before, so the -1 comes from the unload and not from the reply.
    EXPECT_EQ(Decode(h, otherReply).pan, -1);
    LoadBuiltIn(h, kVisca);
    const Units visca = Decode(h, kDynaColorReply);
    EXPECT_EQ(visca.pan, -1) << "a definition without reply lines";
    EXPECT_EQ(visca.tilt, -1);
    EXPECT_EQ(visca.zoom, -1);
}

}  // namespace
