// Conversion between device units and degrees (pan, tilt) or a zoom percentage.
#ifndef VELANDRIX_POSITION_AXIS_CONVERTER_H
#define VELANDRIX_POSITION_AXIS_CONVERTER_H

#include <cstdint>

namespace velandrix {

class CProtocol;

// The ranges of the three axes. 0 degrees (0 percent) is the unit minimum and the degree range
// (100 percent) the unit maximum, so degrees count from the lower end of the device's range.
// Every conversion is computed in double precision from the single-precision values and
// rounded to single precision before it is clamped and returned.
class CDegree2PTZunit {
  public:
    // True once a pan or a tilt unit range is not empty; then the ranges are no longer read.
    bool IsConfigured() const;

    void SetDegreeRange(float pan, float tilt);
    void SetPanRange(float maximum, float minimum);
    void SetTiltRange(float maximum, float minimum);
    void SetZoomRange(float maximum, float minimum);

    // Clamped to the axis's unit range (maximum tested first); a NaN passes unchanged.
    float PanDegreeToUnit(float angle) const;
    float TiltDegreeToUnit(float angle) const;
    // Not clamped: percentages outside 0..100 extrapolate.
    float ZoomPercentToUnit(float percent) const;

    // Clamped to 0..degree range; 0 for an empty unit range.
    float PanUnitToDegree(float unit) const;
    float TiltUnitToDegree(float unit) const;
    // Not clamped; 0 for an empty unit range.
    float ZoomUnitToPercent(float unit) const;

  private:
    float panMaximum_ = 0.0f;
    float panMinimum_ = 0.0f;
    float tiltMaximum_ = 0.0f;
    float tiltMinimum_ = 0.0f;
    float zoomMaximum_ = 0.0f;
    float zoomMinimum_ = 0.0f;
    float panDegrees_ = 360.0f;
    float tiltDegrees_ = 90.0f;
};

// A converted value as a whole device unit: the nearest integer, halves away from zero, so that
// both ends of a signed axis round alike (-8178.0 gives -8178, -2.6 gives -3). Values beyond
// the 32-bit range saturate; NaN gives 0.
int32_t RoundToUnit(float value);

// Fills an unconfigured converter from PMAX, PMIN, TMAX, TMIN, ZMAX and ZMIN (atoi readings, a
// missing attribute reads 0), and from PMAXDEGREE and TMAXDEGREE when both read non-zero. A
// configured converter is left as it is.
void LoadAxisRanges(CDegree2PTZunit& converter, const CProtocol& definition);

}  // namespace velandrix

#endif
