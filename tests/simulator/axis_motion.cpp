// One axis over time: moves held at the ends of its range, full turns that wrap, and absolute
// moves that take the shorter way round or the way they are told.
#include "simulator/motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velandrix::simulator {
namespace {

constexpr AxisRange kTurn{0, 360, 1, true};
constexpr AxisRange kSpan{-100, 100, 1, false};

TEST(MovingAxis, HoldsAtTheEndsOfARangeAndWrapsAFullTurn) {
    MovingAxis span(kSpan, 0);
    span.Move(10, 30);
    EXPECT_DOUBLE_EQ(span.PositionAt(12), 60);
    EXPECT_TRUE(span.MovingAt(12));
    EXPECT_DOUBLE_EQ(span.PositionAt(20), 100);
    EXPECT_FALSE(span.MovingAt(20));
    span.Move(20, -50);  // from the end it was held at
    EXPECT_DOUBLE_EQ(span.PositionAt(21), 50);
    span.Stop(21);
    EXPECT_DOUBLE_EQ(span.PositionAt(99), 50);

    MovingAxis turn(kTurn, 350);
    turn.Move(0, 20);
    EXPECT_DOUBLE_EQ(turn.PositionAt(1), 10);
    EXPECT_TRUE(turn.MovingAt(100));
    turn.Move(1, -20);
    EXPECT_DOUBLE_EQ(turn.PositionAt(2), 350);
}

TEST(MovingAxis, GoesToATargetTheWayItIsToldOrTheShorterWay) {
    const struct {
        const char* behaviour;
        AxisRange range;
        double from;
        double target;
        std::optional<bool> downwards;
        double after1s;  // at 10 units a second
        double seconds;  // until it stands
    } cases[] = {
        {"straight on a span", kSpan, -50, 20, std::nullopt, -40, 7},
        {"a target outside the span is held in it", kSpan, 90, 500, std::nullopt, 100, 1},
        {"up through the end of a turn, the shorter way", kTurn, 350, 10, std::nullopt, 0, 2},
        {"down through the start of a turn, the shorter way", kTurn, 10, 350, std::nullopt, 0, 2},
        {"down the long way when told", kTurn, 350, 10, true, 340, 34},
        {"up the long way when told", kTurn, 10, 350, false, 20, 34},
        {"already there", kTurn, 90, 450, std::nullopt, 90, 0},
    };
    for (const auto& c : cases) {
        MovingAxis axis(c.range, c.from);
        axis.MoveTo(0, c.target, 10, c.downwards);
        EXPECT_NEAR(axis.PositionAt(1), c.after1s, 1e-9) << c.behaviour;
        EXPECT_EQ(axis.MovingAt(c.seconds - 0.001), c.seconds > 0) << c.behaviour;
        EXPECT_FALSE(axis.MovingAt(c.seconds)) << c.behaviour;
        const double held = c.range.wraps ? std::fmod(c.target, 360.0)
                                          : std::clamp(c.target, c.range.minimum, c.range.maximum);
        EXPECT_NEAR(axis.PositionAt(c.seconds + 5), held, 1e-9) << c.behaviour;
    }
}

}  // namespace
}  // namespace velandrix::simulator
