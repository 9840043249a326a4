// The lines of the function identifiers, looked up without hashing: for each identifier, the
// line of each first parameter, read from the definition once per load.
#ifndef VELANDRIX_COMMAND_FUNCTION_LINE_TABLE_H
#define VELANDRIX_COMMAND_FUNCTION_LINE_TABLE_H

#include <array>
#include <cstdint>
#include <vector>

#include "command/function_catalogue.h"
#include "definition/line_index.h"
#include "definition/protocol.h"

namespace velandrix {

class FunctionLineTable {
  public:
    // The widest range of first parameters held for one name; the lines of a name whose first
    // parameters spread wider are left to the lookup by name.
    static constexpr uint32_t kMaxSpan = 256;

    enum class Lookup {
        kFound,   // `line` is the line the lookup by name and parameter gives
        kNone,    // the definition has no such line
        kByName,  // not held here: look the line up by name
    };

    // For every identifier's name, the first parameters its lines carry and the first line of
    // each, in text order as the lookup by name takes it.
    void Build(const CProtocol& definition);
    void Clear();

    // The line of identifier `functionId` with first parameter `parameter`; kNone for an
    // identifier outside 2..40.
    Lookup Find(int32_t functionId, int32_t parameter, LineId& line) const {
        if (functionId < kFirstFunctionId || functionId > kLastFunctionId) {
            return Lookup::kNone;
        }
        const Span& span = spans_[static_cast<std::size_t>(functionId - kFirstFunctionId)];
        // Below `lowest` the difference wraps around past any count.
        const uint32_t index =
            static_cast<uint32_t>(parameter) - static_cast<uint32_t>(span.lowest);
        if (index < span.count) {
            line = lines_[span.offset + index];
            return line == kNoLine ? Lookup::kNone : Lookup::kFound;
        }
        return span.offset == kWide ? Lookup::kByName : Lookup::kNone;
    }

  private:
    static constexpr LineId kNoLine = UINT32_MAX;

    // The first parameters lowest..lowest + count - 1 of one identifier, at lines_[offset...];
    // without a count, offset kWide marks an identifier whose lines spread wider than kMaxSpan.
    struct Span {
        int32_t lowest = 0;
        uint16_t offset = 0;
        uint16_t count = 0;
    };
    static constexpr uint16_t kWide = UINT16_MAX;
    static_assert((kLastFunctionId - kFirstFunctionId + 1) * kMaxSpan < kWide,
                  "every offset fits beside the mark");

    // The lines of one name in one section, and the identifiers of that name.
    struct NamedLines {
        const std::vector<LineId>* lines;
        int32_t firstId;
        int32_t idCount;
    };
    // The first parameters the lines of one name carry; empty while lowest > highest.
    struct Range {
        int64_t lowest = INT64_MAX;
        int64_t highest = INT64_MIN;
    };
    using Ranges = std::array<Range, kLastFunctionId - kFirstFunctionId + 1>;

    static std::vector<NamedLines> FindFunctionLines(const CProtocol& definition, Ranges& ranges);
    void PlaceSpans(const Ranges& ranges);

    std::vector<LineId> lines_;
    std::array<Span, kLastFunctionId - kFirstFunctionId + 1> spans_{};
};

}  // namespace velandrix

#endif
