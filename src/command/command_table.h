// The commands of the definition's lines, each read at its first request into one entry that
// every later request of that line finds: the function identifiers look theirs up without hashing
// (for each identifier, the entry of each first parameter its lines carry, its line found at
// load), the other names through the line the lookup by name gives.
#ifndef VELANDRIX_COMMAND_COMMAND_TABLE_H
#define VELANDRIX_COMMAND_COMMAND_TABLE_H

#include <array>
#include <cstdint>
#include <vector>

#include "command/compiled_checksum.h"
#include "command/function_catalogue.h"
#include "definition/line_index.h"
#include "definition/protocol.h"

namespace velandrix {

// The bytes of a line's command under command types 0 and 1, read from its command text as a
// byte list into `bytes` (room for kMaxCommandBytes). False when it gives none: no command text,
// an empty one, more than kMaxCommandBytes items, or another command type.
bool ReadCommandBytes(const CProtocol& definition, LineId line, uint8_t* bytes, std::size_t& count);

class CommandTable {
  public:
    // The widest range of first parameters held for one name; the lines of a name whose first
    // parameters spread wider are left to the lookup by name.
    static constexpr uint32_t kMaxSpan = 256;

    enum class Lookup {
        kFound,   // the entry holds the command of the line the lookup by name would give
        kUnread,  // the entry knows that line, whose command Read must read first
        kNone,    // the definition has no such command
        kByName,  // not held here: look the line up by name
    };

    // One command in 32 bytes, so that a command reads a single cache line for it.
    struct alignas(32) Entry {
        uint8_t count;                        // bytes of the command; 0: none; kUnread
        uint8_t held[15];                     // the bytes of a command of up to 15 bytes
        FoldedChecksum::Constants constants;  // what the line gives to a folded checksum
        uint32_t reference;  // a longer command's offset in longBytes_; the line, until read, and
                             // a text command's line; for a held command once read, kBuilt and
                             // the address byte of the bytes built over `held`, or kAsked and
                             // the address byte last asked for
    };
    static constexpr std::size_t kHeldBytes = sizeof(Entry::held);
    static constexpr uint8_t kUnread = UINT8_MAX;
    // Lines and offsets stay below it: a text of 2^32 bytes holds fewer than 2^31 lines.
    static constexpr uint32_t kBuilt = uint32_t{1} << 31;
    static constexpr uint32_t kAsked = uint32_t{1} << 30;
    // Whether `entry` holds its command built for `addressByte`, ready to be copied.
    static bool IsBuiltFor(const Entry& entry, uint8_t addressByte) {
        return entry.count <= kHeldBytes && entry.reference == (kBuilt | addressByte);
    }

    // For every identifier's name, the first line of each first parameter, in text order as the
    // lookup by name takes it; identifiers of one name share their entries. Commands are read
    // from their lines when first asked for: a host asks for few of the hundreds a definition
    // holds.
    void Build(const CProtocol& definition);
    void Clear();

    // The entry of identifier `functionId` with first parameter `parameter`; kNone for an
    // identifier outside 2..40.
    Lookup Find(int32_t functionId, int32_t parameter, Entry*& entry) {
        if (functionId < kFirstFunctionId || functionId > kLastFunctionId) {
            return Lookup::kNone;
        }
        const Span& span = spans_[static_cast<std::size_t>(functionId - kFirstFunctionId)];
        // Below `lowest` the difference wraps around past any count.
        const uint32_t index =
            static_cast<uint32_t>(parameter) - static_cast<uint32_t>(span.lowest);
        if (index < span.count) {
            entry = &entries_[span.offset + index];
            return entry->count == 0         ? Lookup::kNone
                   : entry->count == kUnread ? Lookup::kUnread
                                             : Lookup::kFound;
        }
        return span.offset == kWide ? Lookup::kByName : Lookup::kNone;
    }
    // The entry of a line, kUnread until its command is read: an identifier's where the line is
    // one, otherwise one added at the line's first request (which allocates).
    Entry& EntryOfLine(LineId line);
    // Reads the command of an entry that Find or EntryOfLine gave as kUnread from its line; with
    // `folded` usable, the constants that line gives to it too. A line that gives no command leaves
    // a count of 0.
    void Read(Entry& entry, const CProtocol& definition, const CompiledChecksum& checksum,
              const FoldedChecksum& folded);
    // The bytes of an entry's command under command types 0 and 1.
    const uint8_t* BytesOf(const Entry& entry) const {
        return entry.count <= kHeldBytes ? entry.held : longBytes_.data() + entry.reference;
    }

  private:
    // The first parameters lowest..lowest + count - 1 of one identifier, at entries_[offset...];
    // without a count, offset kWide marks an identifier whose lines spread wider than kMaxSpan.
    struct Span {
        int32_t lowest = 0;
        uint16_t offset = 0;
        uint16_t count = 0;
    };
    static constexpr uint16_t kWide = UINT16_MAX;
    static_assert((kLastFunctionId - kFirstFunctionId + 1) * kMaxSpan < kWide,
                  "every offset fits beside the mark");

    // An attribute whose name is a function's, with its identifiers.
    struct FunctionAttribute {
        CAttribute attribute;
        int32_t firstId;
        int32_t idCount;
    };
    // The first parameters the lines of one identifier carry; empty while lowest > highest.
    struct Range {
        int64_t lowest = INT64_MAX;
        int64_t highest = INT64_MIN;
    };
    using Ranges = std::array<Range, kLastFunctionId - kFirstFunctionId + 1>;

    static std::vector<FunctionAttribute> FindFunctionAttributes(const CProtocol& definition,
                                                                 Ranges& ranges);
    void PlaceSpans(const Ranges& ranges);
    void FileLines(const CProtocol& definition, const FunctionAttribute& function);
    void MarkFiledLines();

    // The entries first: with the fields of the assembler before them, a command on the first
    // identifiers reads one cache line of the handle.
    std::vector<Entry> entries_;
    std::array<Span, kLastFunctionId - kFirstFunctionId + 1> spans_{};
    std::vector<uint8_t> longBytes_;
    // For each line, the index of its entry; kNoEntry before a line has one.
    std::vector<uint32_t> entryOfLine_;
    static constexpr uint32_t kNoEntry = UINT32_MAX;
};

}  // namespace velandrix

#endif
