/*
 * Maps angles and zoom percentages linearly onto device units and back, with ranges taken from
 * decimal attributes of the loaded definition. LoadAxisRanges has to fill a converter before its
 * conversions mean anything, since they work on whatever the setters last stored. Pan and tilt go
 * through a shared pair of clamping helpers, while zoom extrapolates. RoundToUnit then turns a
 * converted float into an integer without an out-of-range cast.
 */
#include "position/axis_converter.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "base/text_numbers.h"
#include "definition/protocol.h"

namespace velandrix {
namespace {

// IEEE single precision makes double-to-float conversions of any magnitude defined (they give
// an infinity beyond the float range), which the unclamped zoom conversion relies on.
static_assert(std::numeric_limits<float>::is_iec559, "IEEE single precision required");

// `degrees` must not be 0, as it divides. With 360 degrees over units 0..36000, an angle of 90
// gives 90 / 360 * 36000 + 0 = 9000, and 400 gives 40000, which is clamped to 36000.
float DegreeToUnit(float angle, float degrees, float maximum, float minimum) {
    float r = static_cast<float>(
        double{angle} / double{degrees} * (double{maximum} - double{minimum}) + double{minimum});
    if (r > maximum) {
        r = maximum;
    } else if (r < minimum) {
        r = minimum;
    }
    return r;
}

// The position of `unit` within the unit range as a fraction of `scale`; 0 for an empty range.
float UnitToScale(float unit, float maximum, float minimum, double scale) {
    // Equal bounds would make the division below one by zero.
    if (maximum == minimum) {
        return 0.0f;
    }
    return static_cast<float>((double{unit} - double{minimum}) /
                              (double{maximum} - double{minimum}) * scale);
}

// The inverse of DegreeToUnit: over units 0..36000 and 360 degrees, 9000 gives 90, and 40000 gives
// 400, which is cut to 360.
float UnitToDegree(float unit, float degrees, float maximum, float minimum) {
    float r = UnitToScale(unit, maximum, minimum, double{degrees});
    if (r > degrees) {
        r = degrees;
    } else if (r < 0.0f) {
        r = 0.0f;
    }
    return r;
}

// An absent range reads as 0 for both bounds, which is the empty range that IsConfigured and
// UnitToScale test for.
int32_t ReadRangeAttribute(const CProtocol& definition, NameKey name) {
    std::string_view value;
    return definition.GetAttribute(name, value) ? ReadDecimal(value) : 0;
}

constexpr NameKey kPanMaximum("PMAX");
constexpr NameKey kPanMinimum("PMIN");
constexpr NameKey kTiltMaximum("TMAX");
constexpr NameKey kTiltMinimum("TMIN");
constexpr NameKey kZoomMaximum("ZMAX");
constexpr NameKey kZoomMinimum("ZMIN");
constexpr NameKey kPanDegrees("PMAXDEGREE");
constexpr NameKey kTiltDegrees("TMAXDEGREE");

}  // namespace

// Zoom does not count: with a zoom range alone the converter stays unconfigured, and
// LoadAxisRanges reads the attributes again on its next call.
bool CDegree2PTZunit::IsConfigured() const {
    return panMaximum_ != panMinimum_ || tiltMaximum_ != tiltMinimum_;
}

void CDegree2PTZunit::SetDegreeRange(float pan, float tilt) {
    panDegrees_ = pan;
    tiltDegrees_ = tilt;
}

void CDegree2PTZunit::SetPanRange(float maximum, float minimum) {
    panMaximum_ = maximum;
    panMinimum_ = minimum;
}

void CDegree2PTZunit::SetTiltRange(float maximum, float minimum) {
    tiltMaximum_ = maximum;
    tiltMinimum_ = minimum;
}

void CDegree2PTZunit::SetZoomRange(float maximum, float minimum) {
    zoomMaximum_ = maximum;
    zoomMinimum_ = minimum;
}

float CDegree2PTZunit::PanDegreeToUnit(float angle) const {
    return DegreeToUnit(angle, panDegrees_, panMaximum_, panMinimum_);
}

float CDegree2PTZunit::TiltDegreeToUnit(float angle) const {
    return DegreeToUnit(angle, tiltDegrees_, tiltMaximum_, tiltMinimum_);
}

// Over units 0..16384, 50 percent gives 8192 and 150 percent gives 24576.
float CDegree2PTZunit::ZoomPercentToUnit(float percent) const {
    return static_cast<float>(double{percent} / 100.0 *
                                  (double{zoomMaximum_} - double{zoomMinimum_}) +
                              double{zoomMinimum_});
}

float CDegree2PTZunit::PanUnitToDegree(float unit) const {
    return UnitToDegree(unit, panDegrees_, panMaximum_, panMinimum_);
}

float CDegree2PTZunit::TiltUnitToDegree(float unit) const {
    return UnitToDegree(unit, tiltDegrees_, tiltMaximum_, tiltMinimum_);
}

float CDegree2PTZunit::ZoomUnitToPercent(float unit) const {
    return UnitToScale(unit, zoomMaximum_, zoomMinimum_, 100.0);
}

int32_t RoundToUnit(float value) {
    // NaN is taken out first because it fails both comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(double{value});
    // Both 32-bit limits are exact in double precision, so these tests leave the cast just the
    // values that int32_t can hold.
    if (rounded >= double{std::numeric_limits<int32_t>::max()}) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded <= double{std::numeric_limits<int32_t>::min()}) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(rounded);
}

void LoadAxisRanges(CDegree2PTZunit& converter, const CProtocol& definition) {
    if (converter.IsConfigured()) {
        return;
    }
    const int32_t panMaximum = ReadRangeAttribute(definition, kPanMaximum);
    const int32_t panMinimum = ReadRangeAttribute(definition, kPanMinimum);
    const int32_t tiltMaximum = ReadRangeAttribute(definition, kTiltMaximum);
    const int32_t tiltMinimum = ReadRangeAttribute(definition, kTiltMinimum);
    const int32_t zoomMaximum = ReadRangeAttribute(definition, kZoomMaximum);
    const int32_t zoomMinimum = ReadRangeAttribute(definition, kZoomMinimum);
    const int32_t panDegrees = ReadRangeAttribute(definition, kPanDegrees);
    const int32_t tiltDegrees = ReadRangeAttribute(definition, kTiltDegrees);
    converter.SetPanRange(static_cast<float>(panMaximum), static_cast<float>(panMinimum));
    converter.SetTiltRange(static_cast<float>(tiltMaximum), static_cast<float>(tiltMinimum));
    converter.SetZoomRange(static_cast<float>(zoomMaximum), static_cast<float>(zoomMinimum));
    // One zero keeps both degree ranges as they were, 360 and 90 unless set before, so that no
    // conversion loaded from here divides by 0.
    if (panDegrees != 0 && tiltDegrees != 0) {
        converter.SetDegreeRange(static_cast<float>(panDegrees), static_cast<float>(tiltDegrees));
    }
}

}  // namespace velandrix
