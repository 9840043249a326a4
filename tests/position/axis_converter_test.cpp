// Conversions between degrees or zoom percent and device units, and how the converter learns
// its ranges from a definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "position/axis_converter.h"
#include "position/position_definitions.h"

namespace {

using velandrix::CDegree2PTZunit;
using velandrix::CProtocol;
using velandrix::LoadAxisRanges;
using velandrix::RoundToUnit;
using namespace velandrix::position_test;

// Expected or computed units of the three axes. The cases fill it in the order pan, tilt, zoom.
struct Units {
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
};

// What the degrees form of a command and the conversion export compute.
Units ToUnits(CDegree2PTZunit& converter, const CProtocol& definition, float pan, float tilt,
              float zoom) {
    // Must come before the conversions, which work with the ranges it stores. On a converter that
    // is already configured it changes nothing, so a caller who wants the ranges of another
    // definition needs a new converter.
    LoadAxisRanges(converter, definition);
    return Units{RoundToUnit(converter.PanDegreeToUnit(pan)),
                 RoundToUnit(converter.TiltDegreeToUnit(tilt)),
                 RoundToUnit(converter.ZoomPercentToUnit(zoom))};
}

// Checks the axes one by one, so a failure shows which of them is wrong.
void ExpectUnits(const Units& actual, const Units& expected, const char* behaviour) {
    EXPECT_EQ(actual.pan, expected.pan) << behaviour;
    EXPECT_EQ(actual.tilt, expected.tilt) << behaviour;
    EXPECT_EQ(actual.zoom, expected.zoom) << behaviour;
}

struct DegreeCase {
    const char* behaviour;
    float pan;
    float tilt;
    float zoom;
    Units units;
};

// A converter for each case, so that its ranges are read from the given definition and do not come
// from the case before.
void CheckDegreeCases(const CProtocol& definition, std::initializer_list<DegreeCase> cases) {
    for (const DegreeCase& c : cases) {
        CDegree2PTZunit converter;
        ExpectUnits(ToUnits(converter, definition, c.pan, c.tilt, c.zoom), c.units, c.behaviour);
    }
}

// Pan maps 0 to 355 degrees onto -8178 to 8178, so 177.5 degrees is unit 0. Tilt maps 0 to 115
// degrees onto -1224 to 3671: 90 / 115 * 4895 - 1224 is 2606.87, rounded to 2607. Pan and tilt
// outside their degrees stop at the ends.
TEST(AxisConversion, ViscaDegreesToUnits) {
    CheckDegreeCases(
        ParseBuiltIn(kVisca),
        {
            {"0 degrees is the unit minimum, rounded to itself",
             0.0f,
             0.0f,
             0.0f,
             {-8178, -1224, 0}},
            {"the middle of the degree range is the device's zero",
             177.5f,
             90.0f,
             50.0f,
             {0, 2607, 8192}},
            {"the end of the degree range is the unit maximum",
             355.0f,
             115.0f,
             100.0f,
             {8178, 3671, 16384}},
            {"beyond the range clamps to the maximum", 360.0f, 200.0f, 0.0f, {8178, 3671, 0}},
            {"below the range clamps to the minimum", -10.0f, -1.0f, 0.0f, {-8178, -1224, 0}},
        });
}

// Pan is 1 + degrees / 360 * 1599, which gives 400.75 for 90 and 800.5 for 180. Zoom is 1 +
// percent / 100 * 36 and, unlike pan and tilt, is not clamped: 150 percent is 55, and -10 percent
// is -2.6.
TEST(AxisConversion, DynaColorDegreesToUnits) {
    CheckDegreeCases(
        ParseBuiltIn(kDynaColor),
        {
            {"a half rounds up: 800.5 gives 801", 180.0f, 45.0f, 50.0f, {801, 123, 19}},
            {"400.75 gives 401", 90.0f, 0.0f, 0.0f, {401, 23, 1}},
            {"0 degrees is the minimum", 0.0f, 90.0f, 100.0f, {1, 223, 37}},
            {"zoom beyond 100 percent extrapolates", 0.0f, 0.0f, 150.0f, {1, 23, 55}},
            {"zoom below 0 extrapolates and rounds away from zero: -2.6 gives -3",
             0.0f,
             0.0f,
             -10.0f,
             {1, 23, -3}},
        });
}

// Pan 359 degrees gives 35899 and not 35900: the scale is slightly less than 100 units a degree,
// as with a range of 0 to 35999 over 360 degrees, where 359 degrees is 35899.003.
TEST(AxisConversion, PelcoDHasHundredthsOfADegreeAndAZoomRange) {
    CheckDegreeCases(ParseBuiltIn(kPelcoD),
                     {
                         {"hundredths of a degree; zoom 50 percent is 50.5, rounded up",
                          90.0f,
                          45.0f,
                          50.0f,
                          {9000, 4500, 51}},
                         {"the top of pan and tilt", 359.0f, 89.0f, 0.0f, {35899, 8900, 1}},
                     });
}

// An axis without a range answers with its minimum, here 0, whatever the degrees. It does not keep
// the other axes from converting.
TEST(AxisConversion, ZoomRangeAlone) {
    CheckDegreeCases(
        ParseText(kZoomRangeOnly),
        {
            {"zoom 50 percent is 50.5, rounded up", 90.0f, 45.0f, 50.0f, {0, 0, 51}},
            {"empty pan and tilt ranges give their minimum", 359.0f, 89.0f, 0.0f, {0, 0, 1}},
        });
}

// Uses a converter per definition, because a configured one would not take a second definition's
// ranges. The third is loaded from an empty definition, where a zoom range of no width must give 0
// percent and not a division by zero. Pan and tilt clamp to their degrees, while zoom runs on: (73
// - 1) / 36 is 200 percent.
TEST(AxisConversion, UnitsToDegrees) {
    const CProtocol visca = ParseBuiltIn(kVisca);
    const CProtocol dynaColor = ParseBuiltIn(kDynaColor);
    CDegree2PTZunit v;
    LoadAxisRanges(v, visca);
    CDegree2PTZunit d;
    LoadAxisRanges(d, dynaColor);
    CDegree2PTZunit none;
    LoadAxisRanges(none, CProtocol());
    struct {
        const char* behaviour;
        float actual;
        float expected;
    } const cases[] = {
        {"the pan minimum is 0 degrees", v.PanUnitToDegree(-8178.0f), 0.0f},
        {"the device's zero is the middle", v.PanUnitToDegree(0.0f), 177.5f},
        {"above the maximum clamps to the degree range", v.PanUnitToDegree(9000.0f), 355.0f},
        {"below the minimum clamps to 0", v.TiltUnitToDegree(-5000.0f), 0.0f},
        {"an empty zoom range gives 0 percent", none.ZoomUnitToPercent(7.0f), 0.0f},
        {"the middle of the VISCA zoom range is 50 percent", v.ZoomUnitToPercent(8192.0f), 50.0f},
        {"a zoom unit to percent", d.ZoomUnitToPercent(19.0f), 50.0f},
        {"zoom units beyond the range extrapolate", d.ZoomUnitToPercent(73.0f), 200.0f},
        {"the tilt maximum is the degree range", d.TiltUnitToDegree(223.0f), 90.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(c.actual, c.expected) << c.behaviour;
    }
}

// Degrees are floats, so a unit may come back slightly off a whole number; rounding to nearest
// restores it, where cutting off the fraction could lose one. The units -1 and 1 check this on
// both sides of the device's zero.
TEST(AxisConversion, BothEndsOfASignedAxisRoundTrip) {
    const CProtocol visca = ParseBuiltIn(kVisca);
    CDegree2PTZunit converter;
    LoadAxisRanges(converter, visca);
    for (float unit : {-8178.0f, 8178.0f, -1.0f, 1.0f}) {
        EXPECT_EQ(RoundToUnit(converter.PanDegreeToUnit(converter.PanUnitToDegree(unit))),
                  static_cast<int32_t>(unit));
    }
}

// The outcome is shared between the two steps. Clamping stops infinite pan and tilt at 1600 and
// 23. Zoom has no clamp, so its infinity reaches RoundToUnit and becomes the largest int32_t. NaN
// has to pass through the clamps unchanged, and RoundToUnit then makes it 0.
TEST(AxisConversion, NonFiniteInputs) {
    const CProtocol dynaColor = ParseBuiltIn(kDynaColor);
    CDegree2PTZunit converter;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    ExpectUnits(ToUnits(converter, dynaColor, nan, nan, nan), {0, 0, 0}, "NaN passes and gives 0");
    ExpectUnits(ToUnits(converter, dynaColor, infinity, -infinity, infinity),
                {1600, 23, std::numeric_limits<int32_t>::max()},
                "pan and tilt clamp, zoom saturates");
    // Relies on the ranges loaded by the calls above. In this direction there is no rounding step,
    // so NaN itself must come out.
    EXPECT_TRUE(std::isnan(converter.PanUnitToDegree(nan)));
}

// Two inputs rule out simpler code. Adding 0.5f to 0.49999997f gives 1.0f in float arithmetic, so
// adding a half and cutting off would return 1. The largest int32_t has no exact float, the
// nearest being 2^31, so the range must be checked before the cast: converting a float beyond it
// is undefined behaviour.
TEST(RoundToUnit, RoundsToNearestWithHalvesAwayFromZero) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        const char* behaviour;
        float value;
        int32_t unit;
    } cases[] = {
        {"a whole negative value stays", -8178.0f, -8178},
        {"negative values round to nearest", -2.6f, -3},
        {"a negative value nearer zero", -2.4f, -2},
        {"a negative half goes away from zero", -2.5f, -3},
        {"a positive half goes up", 800.5f, 801},
        {"just below a half goes down", 0.49999997f, 0},
        {"a small negative value gives 0", -0.4f, 0},
        {"the largest float below 2^31 is exact", 2147483520.0f, 2147483520},
        {"beyond the 32-bit range saturates", 3.0e9f, kMax},
        {"below the 32-bit range saturates", -3.0e9f, kMin},
        {"-2^31 itself", -2147483648.0f, kMin},
        {"infinity saturates", std::numeric_limits<float>::infinity(), kMax},
        {"minus infinity saturates", -std::numeric_limits<float>::infinity(), kMin},
        {"NaN gives 0", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundToUnit(c.value), c.unit) << c.behaviour;
    }
}

// The second call passes DynaColor, yet the answers are VISCA's: -8178, -1224 and 8192 for half of
// its zoom range. Code that changes the definition must therefore also start with a fresh
// converter.
TEST(LoadAxisRanges, ConfiguredRangesAreNotReadAgain) {
    CDegree2PTZunit converter;
    ExpectUnits(ToUnits(converter, ParseBuiltIn(kVisca), 0.0f, 0.0f, 0.0f), {-8178, -1224, 0},
                "first");
    ASSERT_TRUE(converter.IsConfigured());
    ExpectUnits(ToUnits(converter, ParseBuiltIn(kDynaColor), 0.0f, 0.0f, 50.0f),
                {-8178, -1224, 8192}, "a second definition is not read");
}

// Pan or tilt makes a converter configured; zoom does not. After the zoom-only text the converter
// has a usable zoom range and still reads the next definition, whose ranges replace it: 50 percent
// moves from 51 to 19.
TEST(LoadAxisRanges, UnconfiguredRangesAreReadAtEveryCall) {
    CDegree2PTZunit converter;
    ExpectUnits(ToUnits(converter, CProtocol(), 90.0f, 45.0f, 50.0f), {0, 0, 0},
                "no definition: every range is empty");
    ExpectUnits(ToUnits(converter, ParseText(kZoomRangeOnly), 0.0f, 0.0f, 50.0f), {0, 0, 51},
                "a zoom range alone does not configure");
    EXPECT_FALSE(converter.IsConfigured());
    ExpectUnits(ToUnits(converter, ParseBuiltIn(kDynaColor), 0.0f, 0.0f, 50.0f), {1, 23, 19},
                "so the next definition is read");
}

// Without a usable pair of degree ranges, pan spans 360 degrees and tilt 90, so pan 180 on units 0
// to 360 is 180. With the pair 180 and 45, pan 90 is half the range, again 180, and tilt 45 is the
// top, 90. In the atoi case pan runs from -100 to 0, because 0x8000 reads as 0, so 360 degrees
// gives 0.
TEST(LoadAxisRanges, AttributeReadings) {
    const struct {
        const char* behaviour;
        const char* text;
        float pan;
        float tilt;
        Units units;
    } cases[] = {
        {"both degree ranges are needed: a pan degree range alone is ignored",
         "[A]\nPMAX;360\nPMIN;0\nTMAX;90\nTMIN;0\nPMAXDEGREE;180\n",
         180.0f,
         45.0f,
         {180, 45, 0}},
        {"a tilt degree range of 0 is ignored too",
         "[A]\nPMAX;360\nPMIN;0\nTMAX;90\nTMIN;0\nPMAXDEGREE;180\nTMAXDEGREE;0\n",
         180.0f,
         45.0f,
         {180, 45, 0}},
        {"both degree ranges apply together",
         "[A]\nPMAX;360\nPMIN;0\nTMAX;90\nTMIN;0\nPMAXDEGREE;180\nTMAXDEGREE;45\n",
         90.0f,
         45.0f,
         {180, 90, 0}},
        {"values read as atoi does: a hexadecimal text is 0, 100;5 is 100",
         "[A]\nPMAX;0x8000\nPMIN;-100\nTMAX;100;5\nTMIN;0\n",
         360.0f,
         90.0f,
         {0, 100, 0}},
        {"a tilt range alone configures", "[A]\nTMAX;90\nTMIN;0\n", 10.0f, 45.0f, {0, 45, 0}},
    };
    for (const auto& c : cases) {
        CDegree2PTZunit converter;
        ExpectUnits(ToUnits(converter, ParseText(c.text), c.pan, c.tilt, 0.0f), c.units,
                    c.behaviour);
    }
}

}  // namespace
