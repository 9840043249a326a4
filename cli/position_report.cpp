#include "position_report.h"

#include <cstdio>
#include <limits>
#include <ostream>

#include "definition/text_numbers.h"

namespace velandrix::cli {
namespace {

// Whether the definition gives an axis a unit range, read as the axis converter reads it.
bool HasRange(const velandrix::CProtocol& model, const char* maximumKey, const char* minimumKey) {
    std::string_view maximum;
    std::string_view minimum;
    model.GetAttribute(maximumKey, maximum);
    model.GetAttribute(minimumKey, minimum);
    return velandrix::ReadDecimal(maximum) != velandrix::ReadDecimal(minimum);
}

void WriteAxis(std::ostream& out, const char* axis, int32_t units, bool hasRange, float value,
               const char* measure) {
    out << axis << ' ' << units << " units";
    if (hasRange) {
        out << ' ' << Decimals(value) << ' ' << measure;
    }
    out << '\n';
}

}  // namespace

FoundUnits DecodeReply(CPTZInterface& handle, const Bytes& bytes) {
    // The library writes only the axes whose frames it found: two runs that start from
    // different values tell which those are.
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
    const auto count = static_cast<int32_t>(bytes.size());
    int32_t low[3] = {kLow, kLow, kLow};
    int32_t high[3] = {kHigh, kHigh, kHigh};
    handle.GetUnitsFromBuffer(bytes.data(), count, &low[0], &low[1], &low[2]);
    handle.GetUnitsFromBuffer(bytes.data(), count, &high[0], &high[1], &high[2]);
    FoundUnits found;
    std::optional<int32_t>* axes[3] = {&found.pan, &found.tilt, &found.zoom};
    for (int i = 0; i < 3; ++i) {
        if (low[i] == high[i]) {
            *axes[i] = low[i];
        }
    }
    return found;
}

void WriteFoundUnits(std::ostream& out, CPTZInterface& handle, const FoundUnits& units) {
    float pan = 0.0f;
    float tilt = 0.0f;
    float zoom = 0.0f;
    handle.UnitToDegree(units.pan.value_or(0), units.tilt.value_or(0), units.zoom.value_or(0), &pan,
                        &tilt, &zoom);
    const velandrix::CProtocol& model = handle.Definition();
    if (units.pan) {
        WriteAxis(out, "pan", *units.pan, HasRange(model, "PMAX", "PMIN"), pan, "degrees");
    }
    if (units.tilt) {
        WriteAxis(out, "tilt", *units.tilt, HasRange(model, "TMAX", "TMIN"), tilt, "degrees");
    }
    if (units.zoom) {
        WriteAxis(out, "zoom", *units.zoom, HasRange(model, "ZMAX", "ZMIN"), zoom, "percent");
    }
}

std::string NoFrameMessage(const CPTZInterface& handle, std::size_t count) {
    std::string message = "no pan, tilt or zoom frame in the " + std::to_string(count) + " bytes";
    std::string_view line;
    if (!handle.Definition().FindFirstLine("GETABSOLUTEPAN", line) &&
        !handle.Definition().FindFirstLine("GETABSOLUTETILT", line) &&
        !handle.Definition().FindFirstLine("GETABSOLUTEZOOM", line)) {
        message += " (the definition describes no position replies)";
    }
    return message;
}

std::string Decimals(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

}  // namespace velandrix::cli
