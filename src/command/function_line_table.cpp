/*
 * Builds a table that leads from a function identifier and a first parameter to a line of the
 * definition. All identifiers share one flat array of lines, in which each has a span covering its
 * lowest to highest parameter. Build works in passes: it collects the ranges, lays out the spans
 * from them, then fills the slots, so no pass can move ahead of the one before.
 */
#include "command/function_line_table.h"

#include <algorithm>

namespace velandrix {
namespace {

std::size_t IndexOf(int32_t functionId) {
    return static_cast<std::size_t>(functionId - kFirstFunctionId);
}

}  // namespace

void FunctionLineTable::Clear() {
    spans_.fill(Span{});
    lines_.clear();
}

void FunctionLineTable::Build(const CProtocol& definition) {
    Clear();
    Ranges ranges;
    const std::vector<NamedLines> named = FindFunctionLines(definition, ranges);
    PlaceSpans(ranges);
    // Lines are numbered in text order, so the first line of a parameter is the smallest.
    for (const NamedLines& entry : named) {
        for (int32_t id = entry.firstId; id < entry.firstId + entry.idCount; ++id) {
            const Span& span = spans_[IndexOf(id)];
            // Both identifiers without parameters and those too wide for slots have count 0 and
            // own nothing to write to.
            if (span.count == 0) {
                continue;
            }
            for (LineId line : *entry.lines) {
                int32_t parameter;
                if (definition.FirstParameter(line, parameter)) {
                    // With lowest 1, parameter 3 lands two slots after the span's offset.
                    LineId& slot =
                        lines_[span.offset + static_cast<uint32_t>(parameter - span.lowest)];
                    // An unfilled slot holds kNoLine, so this needs kNoLine to order above every
                    // real line.
                    slot = std::min(slot, line);
                }
            }
        }
    }
}

// The lines of every name that is a function's, with the range of first parameters they carry.
std::vector<FunctionLineTable::NamedLines> FunctionLineTable::FindFunctionLines(
    const CProtocol& definition, Ranges& ranges) {
    std::size_t attributes = 0;
    for (const CCategory& section : definition.Sections()) {
        attributes += section.Attributes().size();
    }
    // The pointers kept in the entries refer to the definition's own line lists, so it must stay
    // unchanged until Build is done.
    std::vector<NamedLines> named;
    named.reserve(attributes);
    for (const CCategory& section : definition.Sections()) {
        for (const CAttribute& attribute : section.Attributes()) {
            NamedLines entry{&attribute.Lines(), 0, 0};
            if (!FunctionIdsOf(NameKey(attribute.Name()), entry.firstId, entry.idCount)) {
                continue;
            }
            named.push_back(entry);
            for (LineId line : attribute.Lines()) {
                int32_t parameter;
                if (!definition.FirstParameter(line, parameter)) {
                    continue;
                }
                // Identifiers sharing a name get the same range, and a name repeated in several
                // sections widens it.
                for (int32_t id = entry.firstId; id < entry.firstId + entry.idCount; ++id) {
                    Range& range = ranges[IndexOf(id)];
                    range.lowest = std::min<int64_t>(range.lowest, parameter);
                    range.highest = std::max<int64_t>(range.highest, parameter);
                }
            }
        }
    }
    return named;
}

// Gives each identifier its run of slots, empty until the lines are placed.
void FunctionLineTable::PlaceSpans(const Ranges& ranges) {
    uint32_t slots = 0;
    for (int32_t id = kFirstFunctionId; id <= kLastFunctionId; ++id) {
        const Range& range = ranges[IndexOf(id)];
        Span& span = spans_[IndexOf(id)];
        if (range.lowest > range.highest) {
            continue;  // no line with a first parameter: every lookup finds none
        }
        // Taken in 64 bits, as parameters at both ends of int32_t would overflow a 32-bit
        // difference.
        const int64_t count = range.highest - range.lowest + 1;
        // A wide identifier takes no slots and keeps count 0; the kWide offset marks it.
        if (count > kMaxSpan) {
            span.offset = kWide;
            continue;
        }
        span.lowest = static_cast<int32_t>(range.lowest);
        span.count = static_cast<uint16_t>(count);
        // Spans are packed in identifier order: ranges 1..4 and 0..1 get offsets 0 and 4, six
        // slots in all.
        span.offset = static_cast<uint16_t>(slots);
        slots += span.count;
    }
    // Parameters inside a range that no line carries keep kNoLine.
    lines_.assign(slots, kNoLine);
}

}  // namespace velandrix
