// The hosts' wrapper (velandrix.hpp) and the library's own C++ interface (camera.h) in one file:
// they share their value types, so both compile together and each takes the other's values.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/camera.h"
#include "velandrix.hpp"

namespace {

const std::string kRefusedThirdLine = "[PANTILT]\nPANLEFT;1;0;0x01\nno semicolon\n";

struct Pair {
    velandrix::Camera camera;
    velandrix::Interface wrapper;
};

TEST(BothInterfaces, BuildTheSameFramesFromOneSetOfValues) {
    Pair dome;
    ASSERT_TRUE(dome.camera.LoadBuiltIn("DynaColor_DynaColor"));
    ASSERT_TRUE(dome.wrapper.LoadBuiltIn("DynaColor_DynaColor"));

    const velandrix::Degrees target{180.0f, 45.0f, 50.0f};
    const velandrix::Units units = dome.camera.ToUnits(target);
    const velandrix::Units wrapped = dome.wrapper.DegreesToUnits(target);
    EXPECT_EQ(units.pan, wrapped.pan);
    EXPECT_EQ(units.tilt, wrapped.tilt);
    EXPECT_EQ(units.zoom, wrapped.zoom);

    velandrix::AbsoluteOptions options;
    options.counterClockwise = true;
    const std::optional<velandrix::Frame> frame =
        dome.camera.AbsoluteByUnits("SETABSOLUTEPTZ", units, options);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(std::optional<velandrix::Bytes>(frame->ToVector()),
              dome.wrapper.Absolute("SETABSOLUTEPTZ", units, options));
}

TEST(BothInterfaces, ReportALoadErrorAsOneType) {
    Pair refused;
    EXPECT_FALSE(refused.camera.LoadText(kRefusedThirdLine));
    EXPECT_FALSE(refused.wrapper.LoadText(kRefusedThirdLine));
    ASSERT_TRUE(refused.camera.LastLoadError().has_value());
    velandrix::LoadError fromCore = *refused.camera.LastLoadError();
    EXPECT_EQ(fromCore.line, 3u);
    EXPECT_EQ(fromCore.text, "nosemicolon");
    // The C functions carry no line text: without it the two errors are equal.
    fromCore.text.clear();
    EXPECT_EQ(std::optional<velandrix::LoadError>(fromCore), refused.wrapper.LastLoadError());
}

}  // namespace
