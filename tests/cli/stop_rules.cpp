// The stop that send --hold sends after a function, decided from the built-in texts as they
// stand.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "interface/visca.h"
#include "stop_rule.h"

namespace velandrix::cli {
namespace {

struct StopCase {
    const char* definition;
    const char* function;
    int32_t parameter;
    const char* stop;  // nullptr: none
    Bytes bytes;
};

const StopCase kStops[] = {
    // PANTILTSTOP stands in [MOVE] only: the section PANTILT still names it.
    {"Pelco_Pelco-D", "PANLEFT", 1, "PANTILTSTOP", {0xFF, 0x07, 0x00, 0x00, 0x00, 0x00, 0x07}},
    {"Pelco_Pelco-D", "MOVEUPLEFT", 1, "PANTILTSTOP", {0xFF, 0x07, 0x00, 0x00, 0x00, 0x00, 0x07}},
    {"Pelco_Pelco-D", "ZOOMOUT", 1, "ZOOMSTOP", {0xFF, 0x07, 0x00, 0x00, 0x00, 0x00, 0x07}},
    {"Sony_Visca", "FOCUSIN", 1, "FOCUSSTOP", {0x87, 0x01, 0x04, 0x08, 0x00, 0xFF}},
    // VISCA's iris commands are single steps: there is no iris stop to send.
    {"Sony_Visca", "IRISCLOSE", 1, nullptr, {}},
    // VCL has no stop lines: each drive's parameter 0 stops it (camera 7 is 0x86).
    {"VCL_VCL", "PANLEFT", 3, "PANLEFT", {0x86, 0x6C}},
    {"VCL_VCL", "ZOOMOUT", 1, "ZOOMOUT", {0x86, 0x2B}},
    {"DynaColor_DynaColor", "TILTUP", 2, "TILTUP", {0x07, 0x00, 0x18, 0x03, 0x00, 0x1C}},
    {"Pelco_Pelco-D", "PRESETGOTO", 1, nullptr, {}},
    {"VCL_VCL", "PANLEFT", 0, nullptr, {}},
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.definition << " " << c.function << " " << c.parameter;
}

class StopRuleTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRuleTest, FindsTheStopOfTheSection) {
    const StopCase& c = GetParam();
    velandrix::Camera camera;
    ASSERT_TRUE(camera.LoadBuiltIn(c.definition));
    const std::optional<StopCommand> stop = StopOf(camera, c.function, c.parameter, 7);
    if (c.stop == nullptr) {
        EXPECT_FALSE(stop) << stop->function;
        return;
    }
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->function, c.stop);
    EXPECT_EQ(stop->bytes, c.bytes) << "built for the command's address";
}

INSTANTIATE_TEST_SUITE_P(Hold, StopRuleTest, ::testing::ValuesIn(kStops), [](const auto& info) {
    std::string name = std::string(info.param.definition) + "_" + info.param.function + "_" +
                       std::to_string(info.param.parameter);
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// Every drive of every built-in text has a stop, but VISCA's iris, whose commands are single
// steps.
TEST(StopRule, EveryBuiltInDriveHasAStop) {
    for (std::string_view name : velandrix::BuiltInNames()) {
        velandrix::Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        for (const velandrix::FunctionInfo& function : camera.Functions()) {
            const bool viscaIris = SpeaksVisca(camera) && function.name == "IRISOPEN";
            const bool drive = function.name == "PANLEFT" || function.name == "TILTDOWN" ||
                               function.name == "MOVEUPRIGHT" || function.name == "ZOOMIN" ||
                               function.name == "FOCUSOUT" ||
                               (function.name == "IRISOPEN" && !viscaIris);
            for (int32_t parameter : function.parameters) {
                if (drive && parameter > 0 && camera.Command(function.name, 1, parameter)) {
                    EXPECT_TRUE(StopOf(camera, function.name, parameter, 1))
                        << name << " " << function.name << " " << parameter;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velandrix::cli
