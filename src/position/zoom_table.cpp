#include "position/zoom_table.h"

#include <string_view>

#include "definition/protocol.h"
#include "position/hex_scan.h"

namespace velandrix {
namespace {

constexpr NameKey kZoomRow("ABSZOOM");

// Whether the line `row` is the one the lookup finds for its unit and holds exactly `bytes`.
bool RowHolds(const CProtocol& definition, LineId row, int32_t unit, ZoomBytes bytes) {
    LineId found;
    std::string_view text;
    uint32_t low = 0;
    uint32_t high = 0;
    return definition.FindLineId(kZoomRow, unit, found) && found == row &&
           definition.CommandTextOf(row, text) && ScanHexPair(text, low, high) == 2 &&
           static_cast<uint8_t>(low) == bytes.low && static_cast<uint8_t>(high) == bytes.high;
}

}  // namespace

ZoomBytes ZoomBytesOfUnit(const CProtocol& definition, int32_t unit) {
    std::string_view text;
    uint32_t low = 0;
    uint32_t high = 0;
    if (definition.GetCommandText(kZoomRow, unit, text)) {
        ScanHexPair(text, low, high);
    }
    return ZoomBytes{static_cast<uint8_t>(low), static_cast<uint8_t>(high)};
}

std::optional<int32_t> FindZoomUnit(const CProtocol& definition, ZoomBytes bytes, int32_t minimum,
                                    int32_t maximum) {
    std::optional<int32_t> best;
    for (const CCategory& section : definition.Sections()) {
        for (const CAttribute& attribute : section.Attributes()) {
            if (attribute.Name() != kZoomRow.Name()) {
                continue;
            }
            for (LineId row : attribute.Lines()) {
                int32_t unit;
                if (definition.FirstParameter(row, unit) && unit >= minimum && unit <= maximum &&
                    (!best || unit < *best) && RowHolds(definition, row, unit, bytes)) {
                    best = unit;
                }
            }
        }
    }
    return best;
}

}  // namespace velandrix
