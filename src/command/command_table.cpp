#include "command/command_table.h"

#include <algorithm>
#include <string_view>

#include "command/byte_list.h"
#include "command/byte_store.h"
#include "definition/limits.h"

namespace velandrix {
namespace {

std::size_t IndexOf(int32_t functionId) {
    return static_cast<std::size_t>(functionId - kFirstFunctionId);
}

}  // namespace

bool ReadCommandBytes(const CProtocol& definition, LineId line, uint8_t* bytes,
                      std::size_t& count) {
    std::string_view text;
    return (definition.CommandType() == 0 || definition.CommandType() == 1) &&
           definition.CommandTextOf(line, text) && !text.empty() &&
           ParseByteList(text, bytes, kMaxCommandBytes, count);
}

void CommandTable::Clear() {
    spans_.fill(Span{});
    entries_.clear();
    longBytes_.clear();
    entryOfLine_.clear();
}

void CommandTable::Build(const CProtocol& definition) {
    Clear();
    Ranges ranges;
    const std::vector<FunctionAttribute> functions = FindFunctionAttributes(definition, ranges);
    PlaceSpans(ranges);
    for (const FunctionAttribute& function : functions) {
        FileLines(definition, function);
    }
    entryOfLine_.assign(definition.LineCount(), kNoEntry);
    MarkFiledLines();
}

// The attributes that are functions', and the first parameters their lines carry.
std::vector<CommandTable::FunctionAttribute> CommandTable::FindFunctionAttributes(
    const CProtocol& definition, Ranges& ranges) {
    std::vector<FunctionAttribute> functions;
    functions.reserve(ranges.size());  // a text names each function about once
    for (const CCategory section : definition.Sections()) {
        for (const CAttribute attribute : section.Attributes()) {
            FunctionAttribute function{attribute, 0, 0};
            if (!FunctionIdsOf(NameKey(attribute.Name()), function.firstId, function.idCount)) {
                continue;
            }
            functions.push_back(function);
            Range lines;
            for (LineId line : attribute.Lines()) {
                int32_t parameter;
                if (definition.FirstParameter(line, parameter)) {
                    lines.lowest = std::min<int64_t>(lines.lowest, parameter);
                    lines.highest = std::max<int64_t>(lines.highest, parameter);
                }
            }
            for (int32_t id = function.firstId; id < function.firstId + function.idCount; ++id) {
                Range& range = ranges[IndexOf(id)];
                range.lowest = std::min(range.lowest, lines.lowest);
                range.highest = std::max(range.highest, lines.highest);
            }
        }
    }
    return functions;
}

// Gives each identifier its run of entries, empty until the lines are filed.
void CommandTable::PlaceSpans(const Ranges& ranges) {
    uint32_t count = 0;
    for (int32_t id = kFirstFunctionId; id <= kLastFunctionId; ++id) {
        const Range& range = ranges[IndexOf(id)];
        Span& span = spans_[IndexOf(id)];
        int32_t firstOfName;
        int32_t sharing;
        if (FunctionIdsOf(*FunctionNameKey(id), firstOfName, sharing) && firstOfName != id) {
            span = spans_[IndexOf(firstOfName)];  // the same name: the same lines and entries
            continue;
        }
        if (range.lowest > range.highest) {
            continue;  // no line with a first parameter: every lookup finds none
        }
        const int64_t width = range.highest - range.lowest + 1;
        if (width > kMaxSpan) {
            span.offset = kWide;
            continue;
        }
        span.lowest = static_cast<int32_t>(range.lowest);
        span.count = static_cast<uint16_t>(width);
        span.offset = static_cast<uint16_t>(count);
        count += span.count;
    }
    entries_.assign(count, Entry{});
}

// Lines are numbered in text order: the first line of a parameter, the lowest, is its entry's.
// The identifiers of one name share its span: filed once, under the first.
void CommandTable::FileLines(const CProtocol& definition, const FunctionAttribute& function) {
    const Span& span = spans_[IndexOf(function.firstId)];
    if (span.count == 0) {
        return;
    }
    for (LineId line : function.attribute.Lines()) {
        int32_t parameter;
        if (!definition.FirstParameter(line, parameter)) {
            continue;
        }
        Entry& entry = entries_[span.offset + static_cast<uint32_t>(parameter - span.lowest)];
        entry.reference = entry.count == kUnread ? std::min(entry.reference, line) : line;
        entry.count = kUnread;
    }
}

// Each filed entry is the entry of the line it holds, which the lookup by name gives too.
void CommandTable::MarkFiledLines() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].count == kUnread) {
            entryOfLine_[entries_[i].reference] = static_cast<uint32_t>(i);
        }
    }
}

CommandTable::Entry& CommandTable::EntryOfLine(LineId line) {
    if (line >= entryOfLine_.size()) {
        entryOfLine_.resize(line + std::size_t{1}, kNoEntry);  // a line added after the build
    }
    uint32_t& index = entryOfLine_[line];
    if (index == kNoEntry) {
        index = static_cast<uint32_t>(entries_.size());
        Entry entry{};
        entry.count = kUnread;
        entry.reference = line;
        entries_.push_back(entry);
    }
    return entries_[index];
}

void CommandTable::Read(Entry& entry, const CProtocol& definition, const CompiledChecksum& checksum,
                        const FoldedChecksum& folded) {
    entry.count = 0;
    if (definition.CommandType() == 2) {
        entry.count = 1;  // the text is read from the line when the command is built
        return;
    }
    std::array<uint8_t, kMaxCommandBytes> bytes;
    std::size_t count = 0;
    if (!ReadCommandBytes(definition, entry.reference, bytes.data(), count)) {
        return;
    }
    entry.count = static_cast<uint8_t>(count);
    if (count <= kHeldBytes) {
        CopyCommandBytes(entry.held, bytes.data(), count);
    } else {
        entry.reference = static_cast<uint32_t>(longBytes_.size());
        longBytes_.insert(longBytes_.end(), bytes.begin(), bytes.begin() + count);
    }
    if (folded.IsUsable()) {
        checksum.FoldConstants(bytes.data(), count, folded, entry.constants);
    }
}

}  // namespace velandrix
