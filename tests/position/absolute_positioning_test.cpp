// Absolute positioning through the handle: conversions, absolute commands, the position
// request and reply decoding, with the converter and the reply patterns of the loaded definition.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "interface/ptz_interface.h"
#include "position/position_definitions.h"
#include "support/temp_file.h"

namespace {

using namespace velandrix::position_test;
using Bytes = std::vector<uint8_t>;
using Source = CPTZInterface::Source;
using velandrix::test::TempFile;

void LoadBuiltIn(CPTZInterface& h, std::string_view name, int32_t deviceAddress = 1) {
    ASSERT_TRUE(h.LoadDefinition(Source::kBuiltIn, deviceAddress, name)) << name;
}

void LoadText(CPTZInterface& h, const std::string& text, int32_t deviceAddress = 1) {
    const TempFile file(text);
    ASSERT_TRUE(h.LoadDefinition(Source::kFile, deviceAddress, file.Path())) << text;
}

// The caller's buffer for a command, with canary bytes after the 128 it must provide.
constexpr uint8_t kCanary = 0xCC;
constexpr int32_t kUntouchedLength = -7;
struct CommandBuffer {
    std::array<uint8_t, 160> bytes;
    int32_t length = kUntouchedLength;

    CommandBuffer() { bytes.fill(kCanary); }

    Bytes Written() const {
        return length < 0 ? Bytes() : Bytes(bytes.begin(), bytes.begin() + length);
    }
    // Nothing after the written bytes changed; with nothing written, nothing at all.
    bool RestUntouched() const {
        const std::size_t from = length < 0 ? 0 : static_cast<std::size_t>(length);
        for (std::size_t i = from; i < bytes.size(); ++i) {
            if (bytes[i] != kCanary) {
                return false;
            }
        }
        return true;
    }
};

enum class Form { kUnits, kDegrees, kRequest };

struct CommandCase {
    const char* behaviour;
    std::string_view definition;
    int32_t deviceAddress;
    Form form;
    const char* name;
    int32_t param1;
    int32_t zoomMode;
    uint8_t counterClockwise;
    float pan;  // units for the units form, held exactly by a float at these sizes
    float tilt;
    float zoom;
    Bytes bytes;  // empty: result 0
};

bool Run(CPTZInterface& h, const CommandCase& c, CommandBuffer& out) {
    switch (c.form) {
        case Form::kUnits:
            return h.GetAbsoluteCommandByUnit(
                c.name, c.param1, c.zoomMode, c.counterClockwise, static_cast<int32_t>(c.pan),
                static_cast<int32_t>(c.tilt), static_cast<int32_t>(c.zoom), out.bytes.data(),
                &out.length);
        case Form::kDegrees:
            return h.GetAbsoluteCommand(c.name, c.param1, c.zoomMode, c.counterClockwise, c.pan,
                                        c.tilt, c.zoom, out.bytes.data(), &out.length);
        case Form::kRequest:
            return h.GetRequestCommand(c.param1, out.bytes.data(), &out.length);
    }
    return false;
}

void CheckCommand(CPTZInterface& h, const CommandCase& c) {
    CommandBuffer out;
    const bool built = Run(h, c, out);
    EXPECT_EQ(built, !c.bytes.empty()) << c.behaviour;
    EXPECT_EQ(out.Written(), c.bytes) << c.behaviour;
    EXPECT_TRUE(out.RestUntouched()) << c.behaviour;
}

TEST(AbsoluteCommands, BuiltInExamples) {
    const Form U = Form::kUnits;
    const Form D = Form::kDegrees;
    const Form R = Form::kRequest;
    const Bytes dynaColor{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1B};
    const Bytes dynaColorNoZoom{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0x00, 0x00, 0x9A};
    const CommandCase cases[] = {
        {"DynaColor in units", kDynaColor, 1, U, "SETABSOLUTEPTZ", 0, 0, 0, 801, 123, 19,
         dynaColor},
        {"DynaColor counter-clockwise: pan high byte 83, check 9B",
         kDynaColor,
         1,
         U,
         "SETABSOLUTEPTZ",
         0,
         0,
         1,
         801,
         123,
         19,
         {0x01, 0x00, 0xC2, 0x21, 0x83, 0x7B, 0x00, 0xBC, 0x3D, 0x9B}},
        {"counter-clockwise 2 sets no mask", kDynaColor, 1, U, "SETABSOLUTEPTZ", 0, 0, 2, 801, 123,
         19, dynaColor},
        {"DynaColor in degrees gives the same bytes", kDynaColor, 1, D, "SETABSOLUTEPTZ", 0, 0, 0,
         180.0f, 45.0f, 50.0f, dynaColor},
        {"zoom mode 1 sends zoom bytes 00 00", kDynaColor, 1, U, "SETABSOLUTEPTZ", 0, 1, 0, 801,
         123, 19, dynaColorNoZoom},
        {"a zoom unit without a row sends 00 00", kDynaColor, 1, U, "SETABSOLUTEPTZ", 0, 0, 0, 801,
         123, 38, dynaColorNoZoom},
        {"the device address given at load is written and checked",
         kDynaColor,
         5,
         U,
         "SETABSOLUTEPTZ",
         0,
         0,
         0,
         801,
         123,
         19,
         {0x05, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1F}},
        {"VISCA in units, nibbles of pan -8177",
         kVisca,
         1,
         U,
         "SETABSOLUTEPT",
         0,
         0,
         0,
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
         0,
         0,
         0,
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
         0,
         0,
         0,
         0,
         0,
         51,
         {0xFF, 0x01, 0x00, 0x4F, 0x04, 0xFB, 0x4F}},
        {"Pelco-D zoom 50 percent is unit 51",
         kPelcoD,
         1,
         D,
         "SETABSOLUTEZ",
         0,
         0,
         0,
         0.0f,
         0.0f,
         50.0f,
         {0xFF, 0x01, 0x00, 0x4F, 0x04, 0xFB, 0x4F}},
        {"DynaColor request",
         kDynaColor,
         1,
         R,
         nullptr,
         0,
         0,
         0,
         0,
         0,
         0,
         {0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2}},
        {"DynaColor request for device address 5",
         kDynaColor,
         5,
         R,
         nullptr,
         0,
         0,
         0,
         0,
         0,
         0,
         {0x05, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6}},
        {"VISCA request", kVisca, 1, R, nullptr, 0, 0, 0, 0, 0, 0, {0x81, 0x09, 0x06, 0x12, 0xFF}},
        {"no line of that name: units", kDynaColor, 1, U, "SETABSOLUTEPTZX", 0, 0, 0, 0, 0, 0, {}},
        {"no line of that name: degrees", kVisca, 1, D, "NOSUCHCOMMAND", 0, 0, 0, 0, 0, 0, {}},
        {"no line of that first parameter", kVisca, 1, U, "SETABSOLUTEPT", 6, 0, 0, 0, 0, 0, {}},
        {"no request of that first parameter", kDynaColor, 1, R, nullptr, 1, 0, 0, 0, 0, 0, {}},
        {"a definition without a request", kPelcoD, 1, R, nullptr, 0, 0, 0, 0, 0, 0, {}},
        {"a null name", kDynaColor, 1, U, nullptr, 0, 0, 0, 0, 0, 0, {}},
    };
    for (const CommandCase& c : cases) {
        CPTZInterface h;
        LoadBuiltIn(h, c.definition, c.deviceAddress);
        CheckCommand(h, c);
    }
}

TEST(AbsoluteCommands, DefinitionsTheBufferOrTheAddressRefuse) {
    const std::string tooLong = [] {
        std::string text = "0x01";
        for (int i = 1; i < 129; ++i) {
            text += ",0x00";
        }
        return text;
    }();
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
        CPTZInterface h;
        LoadText(h, c.text);
        CheckCommand(h, {c.behaviour, {}, 1, Form::kUnits, "MOVE", 0, 0, 0, 0, 0, 0, c.units});
        CheckCommand(h, {c.behaviour,
                         {},
                         1,
                         Form::kDegrees,
                         "MOVE",
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         c.text.find("COMMANDTYPE") == std::string::npos ? c.units : Bytes()});
    }
}

TEST(AbsoluteCommands, NullBuffersAndNothingLoaded) {
    CPTZInterface h;
    CommandBuffer out;
    EXPECT_FALSE(h.GetAbsoluteCommandByUnit("SETABSOLUTEPTZ", 0, 0, 0, 1, 1, 1, out.bytes.data(),
                                            &out.length));
    EXPECT_FALSE(h.GetRequestCommand(0, out.bytes.data(), &out.length));
    LoadBuiltIn(h, kDynaColor);
    EXPECT_FALSE(
        h.GetAbsoluteCommandByUnit("SETABSOLUTEPTZ", 0, 0, 0, 1, 1, 1, nullptr, &out.length));
    EXPECT_FALSE(
        h.GetAbsoluteCommand("SETABSOLUTEPTZ", 0, 0, 0, 1, 1, 1, out.bytes.data(), nullptr));
    EXPECT_FALSE(h.GetRequestCommand(0, nullptr, &out.length));
    h.Unload();
    EXPECT_FALSE(
        h.GetAbsoluteCommand("SETABSOLUTEPTZ", 0, 0, 0, 1, 1, 1, out.bytes.data(), &out.length));
    EXPECT_EQ(out.length, kUntouchedLength);
    EXPECT_TRUE(out.RestUntouched());
}

struct Units {
    int32_t pan = -1;
    int32_t tilt = -1;
    int32_t zoom = -1;
};

Units ToUnits(CPTZInterface& h, float pan, float tilt, float zoom) {
    Units units;
    h.DegreeToUnit(pan, tilt, zoom, &units.pan, &units.tilt, &units.zoom);
    return units;
}

TEST(Conversions, RangesBelongToTheLoadedDefinition) {
    CPTZInterface h;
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

TEST(Conversions, DegreesFormConfiguresTheConverterToo) {
    CPTZInterface h;
    LoadBuiltIn(h, kVisca);
    CommandBuffer out;
    ASSERT_TRUE(h.GetAbsoluteCommand("SETABSOLUTEPT", 0, 0, 0, 177.5f, 0.0f, 0.0f, out.bytes.data(),
                                     &out.length));
    float pan = -1.0f;
    float tilt = -1.0f;
    float zoom = -1.0f;
    h.UnitToDegree(0, -1224, 5, &pan, &tilt, &zoom);
    EXPECT_FLOAT_EQ(pan, 177.5f);
    EXPECT_FLOAT_EQ(tilt, 0.0f);
    EXPECT_FLOAT_EQ(zoom, 0.0f) << "an empty zoom range";
}

TEST(Conversions, ANullOutputWritesNothing) {
    CPTZInterface h;
    LoadBuiltIn(h, kDynaColor);
    Units units;
    h.DegreeToUnit(180.0f, 45.0f, 50.0f, &units.pan, nullptr, &units.zoom);
    EXPECT_EQ(units.pan, -1);
    EXPECT_EQ(units.zoom, -1);
    float pan = -1.0f;
    float tilt = -1.0f;
    h.UnitToDegree(801, 123, 19, &pan, &tilt, nullptr);
    EXPECT_EQ(pan, -1.0f);
    EXPECT_EQ(tilt, -1.0f);
}

struct Reply {
    bool result;
    Units units;
};

Reply Decode(CPTZInterface& h, const Bytes& received) {
    Reply reply;
    reply.result = h.GetUnitsFromBuffer(received.data(), static_cast<int32_t>(received.size()),
                                        &reply.units.pan, &reply.units.tilt, &reply.units.zoom);
    return reply;
}

const Bytes kDynaColorReply{0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                            0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

TEST(PositionReplies, DynaColorReply) {
    CPTZInterface h;
    LoadBuiltIn(h, kDynaColor);
    const Reply reply = Decode(h, kDynaColorReply);
    EXPECT_TRUE(reply.result);
    EXPECT_EQ(reply.units.pan, 801);
    EXPECT_EQ(reply.units.tilt, 123);
    EXPECT_EQ(reply.units.zoom, 19);
    const Reply tiltOnly = Decode(h, Bytes(kDynaColorReply.begin() + 7, kDynaColorReply.end() - 6));
    EXPECT_TRUE(tiltOnly.result);
    EXPECT_EQ(tiltOnly.units.pan, -1);
    EXPECT_EQ(tiltOnly.units.tilt, 123);
    EXPECT_EQ(tiltOnly.units.zoom, -1);
}

TEST(PositionReplies, ArgumentsThatGiveZero) {
    CPTZInterface h;
    LoadBuiltIn(h, kDynaColor);
    Units units;
    EXPECT_FALSE(h.GetUnitsFromBuffer(nullptr, 19, &units.pan, &units.tilt, &units.zoom));
    EXPECT_FALSE(
        h.GetUnitsFromBuffer(kDynaColorReply.data(), 0, &units.pan, &units.tilt, &units.zoom));
    EXPECT_FALSE(
        h.GetUnitsFromBuffer(kDynaColorReply.data(), 19, &units.pan, nullptr, &units.zoom));
    EXPECT_TRUE(
        h.GetUnitsFromBuffer(kDynaColorReply.data(), -19, &units.pan, &units.tilt, &units.zoom))
        << "a negative count holds no frame";
    EXPECT_EQ(units.pan, -1);
    EXPECT_EQ(units.tilt, -1);
    EXPECT_EQ(units.zoom, -1);
}

TEST(PositionReplies, PatternsBelongToTheLoadedDefinition) {
    // The same layout as DynaColor's, with 0x02 for the second header byte of every frame.
    const std::string other =
        "[A]\nREQUESTPACKAGESIZE;6\nREQUESTPACKAGEHEADERSIZE;3\n"
        "GETABSOLUTEPAN;0;0;0x00,0x02,0x09,P_LO,P_HI,CHEK\n"
        "GETABSOLUTETILT;0;0;0x00,0x02,0x0A,T_LO,T_HI,CHEK\n";
    const Bytes otherReply{0x00, 0x02, 0x09, 0x05, 0x00, 0x00};
    CPTZInterface h;
    LoadBuiltIn(h, kDynaColor);
    EXPECT_EQ(Decode(h, kDynaColorReply).units.pan, 801);
    LoadText(h, other);
    EXPECT_EQ(Decode(h, kDynaColorReply).units.pan, -1) << "the old patterns are gone";
    EXPECT_EQ(Decode(h, otherReply).units.pan, 5) << "the new ones are built";
    h.Unload();
    const Reply unloaded = Decode(h, otherReply);
    EXPECT_TRUE(unloaded.result);
    EXPECT_EQ(unloaded.units.pan, -1);
    LoadBuiltIn(h, kVisca);
    const Reply visca = Decode(h, kDynaColorReply);
    EXPECT_TRUE(visca.result) << "a definition without reply lines";
    EXPECT_EQ(visca.units.pan, -1);
    EXPECT_EQ(visca.units.tilt, -1);
    EXPECT_EQ(visca.units.zoom, -1);
}

}  // namespace
