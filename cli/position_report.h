// Positions as velandrix prints them: device units, and degrees or a zoom percentage where the
// definition gives the axis a range.
#ifndef VELANDRIX_CLI_POSITION_REPORT_H
#define VELANDRIX_CLI_POSITION_REPORT_H

#include <cstddef>
#include <iosfwd>
#include <string>

#include "interface/camera.h"

namespace velandrix::cli {

bool AnyAxis(const velandrix::ReplyUnits& units);
// One line per found axis: "pan 801 units 180.00 degrees", "zoom 19 units 50.00 percent"; an
// axis without a range in the definition gets its units alone; zoom table bytes that no row holds
// give "zoom unknown".
void WriteFoundUnits(std::ostream& out, velandrix::Camera& camera,
                     const velandrix::ReplyUnits& units);
// "no pan, tilt or zoom frame in the 5 bytes", with a hint when the definition has no replies.
std::string NoFrameMessage(const velandrix::Camera& camera, std::size_t count);
// Degrees and percent as they are printed: two decimals.
std::string Decimals(float value);

}  // namespace velandrix::cli

#endif
