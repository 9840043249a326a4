// The table of moves: which way each move function drives, and the stop that the core finds for
// it in the built-in texts and in a text without stop lines.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "interface/camera.h"
#include "support/no_stop_text.h"

namespace velandrix {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kNoPanTiltStop = testing::kNoPanTiltStopText;

struct StopCase {
    const char* definition;  // a built-in name, or the text above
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
    {"VCL_VCL", "FOCUSIN", 1, "FOCUSIN", {0x86, 0x2C}},
    {"DynaColor_DynaColor", "TILTUP", 2, "TILTUP", {0x07, 0x00, 0x18, 0x03, 0x00, 0x1C}},
    {"Pelco_Pelco-D", "PRESETGOTO", 1, nullptr, {}},
    {"VCL_VCL", "PANLEFT", 0, nullptr, {}},
    {kNoPanTiltStop, "PANLEFT", 1, nullptr, {}},
    {kNoPanTiltStop, "ZOOMIN", 1, "ZOOMSTOP", {0xA0, 0x12}},
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.definition << " " << c.function << " " << c.parameter;
}

bool Load(Camera& camera, const char* definition) {
    return definition == kNoPanTiltStop ? camera.LoadText(definition)
                                        : camera.LoadBuiltIn(definition);
}

class MoveStopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(MoveStopTest, FindsTheStopOfTheSection) {
    const StopCase& c = GetParam();
    Camera camera;
    ASSERT_TRUE(Load(camera, c.definition));
    const std::optional<MoveStop> stop = camera.StopOf(c.function, c.parameter, 7);
    if (c.stop == nullptr) {
        EXPECT_FALSE(stop) << stop->function;
        return;
    }
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->function, c.stop);
    const std::optional<Frame> frame = camera.Command(stop->function, 7, stop->parameter);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->ToVector(), c.bytes) << "built for the command's address";
}

INSTANTIATE_TEST_SUITE_P(Texts, MoveStopTest, ::testing::ValuesIn(kStops), [](const auto& info) {
    const std::string definition =
        info.param.definition == kNoPanTiltStop ? "NoPanTiltStop" : info.param.definition;
    std::string name =
        definition + "_" + info.param.function + "_" + std::to_string(info.param.parameter);
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// Every drive of every built-in text has a stop, but VISCA's iris, whose commands are single
// steps; and no built-in text has a move that cannot be stopped.
TEST(MoveStop, EveryBuiltInDriveHasAStop) {
    for (std::string_view name : BuiltInNames()) {
        Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        const bool visca = name.find("VISCA") != std::string_view::npos || name == "ORVA_ORVA";
        for (const FunctionInfo& function : camera.Functions()) {
            const MoveFunction* move = FindMove(function.name);
            if (move == nullptr || (visca && move->axis == MoveAxis::kIris)) {
                continue;
            }
            for (int32_t parameter : function.parameters) {
                if (parameter > 0 && camera.Command(function.name, 1, parameter)) {
                    EXPECT_TRUE(camera.StopOf(function.name, parameter, 1))
                        << name << " " << function.name << " " << parameter;
                }
            }
        }
        const auto builds = [&](std::string_view function, int32_t parameter) {
            return camera.Command(function, 1, parameter).has_value();
        };
        EXPECT_TRUE(MovesWithoutStop(camera.Definition(), builds).empty()) << name;
    }
}

TEST(MoveStop, MovesWithoutAStopAreNamed) {
    Camera camera;
    ASSERT_TRUE(camera.LoadText(kNoPanTiltStop));
    const auto builds = [&](std::string_view function, int32_t parameter) {
        return camera.Command(function, 1, parameter).has_value();
    };
    std::vector<std::string> texts;
    for (const MoveFunction* move : MovesWithoutStop(camera.Definition(), builds)) {
        texts.push_back(NoStopText(*move));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         testing::kNoPanTiltStopMessage,
                         "PANRIGHT has no stop: neither PANTILTSTOP nor PANRIGHT 0",
                         "TILTUP has no stop: neither PANTILTSTOP nor TILTUP 0",
                         "TILTDOWN has no stop: neither PANTILTSTOP nor TILTDOWN 0"}));
}

// Each direction has one function, and each function's stop line stops its axis.
TEST(MoveTable, DirectionsAndStopsAgree) {
    for (const MoveFunction& move : MoveFunctions()) {
        const MoveFunction* found = move.axis == MoveAxis::kPanTilt
                                        ? PanTiltMove(move.pan, move.tilt)
                                        : LensMove(move.axis, move.lens);
        EXPECT_EQ(found, &move) << move.name;
        EXPECT_EQ(FindMove(move.name), &move);
        EXPECT_EQ(AxisStoppedBy(StopFunctionOf(move.axis)), move.axis) << move.name;
    }
    EXPECT_EQ(PanTiltMove(1, -1)->name, "MOVEDOWNRIGHT");
    EXPECT_EQ(LensMove(MoveAxis::kFocus, 1)->name, "FOCUSOUT");
    EXPECT_EQ(PanTiltMove(0, 0), nullptr);
    EXPECT_EQ(FindMove("PANTILTSTOP"), nullptr);
}

}  // namespace
}  // namespace velandrix
