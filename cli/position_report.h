// Positions as velandrix prints them: device units, and degrees or a zoom percentage where the
// definition gives the axis a range.
#ifndef VELANDRIX_CLI_POSITION_REPORT_H
#define VELANDRIX_CLI_POSITION_REPORT_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "bytes.h"
#include "interface/ptz_interface.h"

namespace velandrix::cli {

struct FoundUnits {
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> zoom;

    bool Any() const { return pan || tilt || zoom; }
};

// The units of the axes whose reply frames are in `bytes` (not empty).
FoundUnits DecodeReply(CPTZInterface& handle, const Bytes& bytes);

// One line per found axis: "pan 801 units 180.00 degrees", "zoom 19 units 50.00 percent"; an
// axis without a range in the definition gets its units alone.
void WriteFoundUnits(std::ostream& out, CPTZInterface& handle, const FoundUnits& units);

// "no pan, tilt or zoom frame in the 5 bytes", with a hint when the definition has no replies.
std::string NoFrameMessage(const CPTZInterface& handle, std::size_t count);

// Degrees and percent as they are printed: two decimals.
std::string Decimals(float value);

}  // namespace velandrix::cli

#endif
