// The byte lists of a loaded definition's command lines, read once when the definition is
// loaded, so that a command is a copy of bytes already read.
#ifndef VELANDRIX_COMMAND_COMMAND_BYTE_CACHE_H
#define VELANDRIX_COMMAND_COMMAND_BYTE_CACHE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "definition/line_index.h"
#include "definition/protocol.h"

namespace velandrix {

class CommandByteCache {
  public:
    struct Bytes {
        const uint8_t* data;
        std::size_t count;  // 1..kMaxCommandBytes
    };

    // Reads the command text of every line of `definition` as a byte list, by the definition's
    // own command type. Lines give no bytes under command type 2 (text commands) and before a
    // parse has completed.
    void Build(const CProtocol& definition);
    void Clear();

    // The bytes of `line`'s command. False when the line gives no command as bytes: it has no
    // command text, an empty one under command type 1, or more than kMaxCommandBytes items.
    bool Find(LineId line, Bytes& bytes) const {
        if (line >= entries_.size() || entries_[line].count == 0) {
            return false;
        }
        const Entry& entry = entries_[line];
        bytes = Bytes{entry.count <= kHeldBytes ? entry.bytes : longBytes_.data() + OffsetOf(entry),
                      entry.count};
        return true;
    }

  private:
    // A line's command, 16 bytes: up to kHeldBytes bytes held in the entry itself, so that a
    // command reads one cache line for them; a longer one in longBytes_, from the offset held in
    // the entry's first four bytes. A count of 0: no command.
    static constexpr std::size_t kHeldBytes = 15;
    struct Entry {
        uint8_t count;
        uint8_t bytes[kHeldBytes];
    };

    static uint32_t OffsetOf(const Entry& entry) {
        uint32_t offset;
        std::memcpy(&offset, entry.bytes, sizeof offset);
        return offset;
    }
    void AddLine(const CProtocol& definition, LineId line);

    std::vector<Entry> entries_;  // by line
    std::vector<uint8_t> longBytes_;
};

}  // namespace velandrix

#endif
