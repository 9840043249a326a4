/*
 * Parses command texts into bytes ahead of use: Build makes one entry per line, and AddLine keeps
 * a short list in the entry itself and appends a longer one to a shared vector.
 */
#include "command/command_byte_cache.h"

#include <array>
#include <string_view>

#include "command/byte_list.h"
#include "definition/limits.h"

namespace velandrix {

void CommandByteCache::Build(const CProtocol& definition) {
    Clear();
    if (definition.CommandType() != 0 && definition.CommandType() != 1) {
        return;
    }
    // Zeroed entries have a count of 0, which Find reports as no command, so AddLine can return
    // early.
    entries_.assign(definition.LineCount(), Entry{});
    for (LineId line = 0; line < definition.LineCount(); ++line) {
        AddLine(definition, line);
    }
}

void CommandByteCache::Clear() {
    entries_.clear();
    longBytes_.clear();
}

void CommandByteCache::AddLine(const CProtocol& definition, LineId line) {
    std::string_view text;
    std::array<uint8_t, kMaxCommandBytes> bytes;
    std::size_t count = 0;
    if (!definition.CommandTextOf(line, text) || text.empty() ||
        !ParseByteList(text, bytes.data(), bytes.size(), count)) {
        return;
    }
    Entry& entry = entries_[line];
    entry.count = static_cast<uint8_t>(count);
    if (count <= kHeldBytes) {
        std::memcpy(entry.bytes, bytes.data(), count);
        return;
    }
    // Taken before the insert, and not a pointer because growth may move the bytes: with 20
    // stored, a 16-byte list gets offset 20 and leaves 36.
    const auto offset = static_cast<uint32_t>(longBytes_.size());
    std::memcpy(entry.bytes, &offset, sizeof offset);
    longBytes_.insert(longBytes_.end(), bytes.begin(), bytes.begin() + count);
}

}  // namespace velandrix
