// Camera::MoveToUnits: a move in degrees and percent, as relative-move templates take it.
#include <gtest/gtest.h>

#include <string>

#include "interface/camera.h"

namespace {

// Each row puts its range lines under an [ATTRIBUTES] header, loads them into a fresh camera and
// compares the three converted axes, so no range carries over from one row to the next.
struct MoveCase {
    const char* what;
    std::string ranges;  // attribute lines
    velandrix::Degrees move;
    velandrix::Units units;
};

TEST(MoveToUnits, ScalesByTheRangesWithoutOffsetOrLimit) {
    // Pan spans 1600 units over 360 degrees, so 90 degrees is 400; a position would add PMIN, a
    // move does not. Tilt spans 200 units over 90 degrees, so 45 is 100. Zoom spans 4 units over
    // 100 percent, so 50 is 2.
    const std::string dome =
        "PMIN; 1\nPMAX; 1601\nPMAXDEGREE; 360\nTMIN; 23\nTMAX; 223\nTMAXDEGREE; 90\n"
        "ZMIN; 1\nZMAX; 5\n";
    // A range that runs downwards turns the sign: 36 / 360 * (0 - 1000) = -100.
    const MoveCase cases[] = {
        {"a move within the ranges", dome, {90.0f, 45.0f, 50.0f}, {400, 100, 2}},
        {"a negative move keeps its sign", dome, {-90.0f, -45.0f, -25.0f}, {-400, -100, -1}},
        {"a move beyond the range is not held inside it",
         dome,
         {720.0f, 180.0f, 200.0f},
         {3200, 400, 8}},
        {"without PMAXDEGREE and TMAXDEGREE, 360 and 90 degrees",
         "PMIN; 1000\nPMAX; 0\nTMAX; 900\n",
         {36.0f, 9.0f, 0.0f},
         {-100, 90, 0}},
        {"an axis without a range does not move",
         "PMAX; 5\nPMIN; 5\n",
         {90.0f, 45.0f, 50.0f},
         {0, 0, 0}},
    };
    for (const MoveCase& c : cases) {
        velandrix::Camera camera;
        ASSERT_TRUE(camera.LoadText("[ATTRIBUTES]\n" + c.ranges)) << c.what;
        const velandrix::Units units = camera.MoveToUnits(c.move);
        EXPECT_EQ(units.pan, c.units.pan) << c.what;
        EXPECT_EQ(units.tilt, c.units.tilt) << c.what;
        EXPECT_EQ(units.zoom, c.units.zoom) << c.what;
    }
}

}  // namespace
