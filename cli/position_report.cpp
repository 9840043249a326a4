/*
 * Words the outcome of a decoded position reply: a line per axis found, or the message for bytes
 * that held none. RunReply asks AnyAxis first and then takes one of the two.
 */
#include "position_report.h"

#include <cstdio>
#include <ostream>

namespace velandrix::cli {
namespace {

void WriteAxis(std::ostream& out, const char* axis, int32_t units, bool hasRange, float value,
               const char* measure) {
    out << axis << ' ' << units << " units";
    // Without a range there is nothing to convert by, so only the units are printed.
    if (hasRange) {
        out << ' ' << Decimals(value) << ' ' << measure;
    }
    out << '\n';
}

}  // namespace

bool AnyAxis(const velandrix::ReplyUnits& units) {
    return units.pan || units.tilt || units.zoom;
}

void WriteFoundUnits(std::ostream& out, velandrix::Camera& camera,
                     const velandrix::ReplyUnits& units) {
    using velandrix::Axis;
    // All axes are converted in one call, with 0 for an absent one; its result is not printed,
    // because each line below tests its own axis.
    const velandrix::Degrees degrees =
        camera.ToDegrees({units.pan.value_or(0), units.tilt.value_or(0), units.zoom.value_or(0)});
    if (units.pan) {
        WriteAxis(out, "pan", *units.pan, camera.HasRange(Axis::kPan), degrees.pan, "degrees");
    }
    if (units.tilt) {
        WriteAxis(out, "tilt", *units.tilt, camera.HasRange(Axis::kTilt), degrees.tilt, "degrees");
    }
    // Takes precedence over a zoom value.
    if (units.zoomWithoutRow) {
        out << "zoom unknown\n";
    } else if (units.zoom) {
        WriteAxis(out, "zoom", *units.zoom, camera.HasRange(Axis::kZoom), degrees.zoom, "percent");
    }
}

std::string NoFrameMessage(const velandrix::Camera& camera, std::size_t count) {
    std::string message = "no pan, tilt or zoom frame in the " + std::to_string(count) + " bytes";
    if (!camera.HasReplies()) {
        message += " (the definition describes no position replies)";
    }
    return message;
}

std::string Decimals(float value) {
    // The longest float needs 44 bytes: sign, 39 digits, point, two decimals and NUL.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

}  // namespace velandrix::cli
