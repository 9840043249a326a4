#include "command/command_byte_cache.h"

#include <string_view>

#include "command/byte_list.h"
#include "definition/limits.h"

namespace velandrix {

void CommandByteCache::Build(const CProtocol& definition) {
    Clear();
    if (definition.CommandType() != 0 && definition.CommandType() != 1) {
        return;
    }
    for (const CCategory& section : definition.Sections()) {
        for (const CAttribute& attribute : section.Attributes()) {
            for (LineId line : attribute.Lines()) {
                AddLine(definition, line);
            }
        }
    }
}

void CommandByteCache::Clear() {
    entries_.clear();
    bytes_.clear();
}

void CommandByteCache::AddLine(const CProtocol& definition, LineId line) {
    if (line >= entries_.size()) {
        entries_.resize(line + 1, Entry{0, 0});
    }
    std::string_view text;
    if (!definition.CommandTextOf(line, text) || text.empty()) {
        return;
    }
    const std::size_t offset = bytes_.size();
    bytes_.resize(offset + kMaxCommandBytes);
    std::size_t count = 0;
    if (ParseByteList(text, bytes_.data() + offset, kMaxCommandBytes, count)) {
        entries_[line] = Entry{static_cast<uint32_t>(offset), static_cast<uint8_t>(count)};
    }
    bytes_.resize(offset + count);
}

}  // namespace velandrix
