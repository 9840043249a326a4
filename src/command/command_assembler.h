// Relative commands: the bytes, or the text, that make a camera perform one function, taken
// from the loaded definition and from what was prepared from it when it was loaded.
#ifndef VELANDRIX_COMMAND_COMMAND_ASSEMBLER_H
#define VELANDRIX_COMMAND_COMMAND_ASSEMBLER_H

#include <array>
#include <cstdint>
#include <string_view>

#include "command/address_field.h"
#include "command/byte_store.h"
#include "command/command_table.h"
#include "command/compiled_checksum.h"
#include "command/function_catalogue.h"
#include "definition/limits.h"
#include "definition/line_index.h"
#include "definition/protocol.h"

namespace velandrix {

// The longest text command: a definition line holds a name of at least one character and three
// ";" before it.
constexpr std::size_t kMaxTextCommandLength = kMaxLineLength - 4;

class CommandAssembler {
  public:
    // What a successful load leaves for the commands.
    struct LoadedAttributes {
        std::string_view checksumText;         // CHECKSUM
        std::string_view addressPositionText;  // ADDRIDPOS
        std::string_view addressStartText;     // ADDRIDSTART
        int32_t commandType;
    };

    // Reads the address field and range, the checksum text and the commands of the function
    // identifiers once per load.
    void Prepare(const CProtocol& definition, const LoadedAttributes& attributes);
    // Nothing loaded: every command fails.
    void Clear();

    // The command of the line named `name` whose first parameter is `parameter`, for camera
    // `address`. Command types 0 and 1 write its bytes (at most kMaxCommandBytes) into `buffer`
    // and their count into `*length`; under type 0 the address byte and the check byte are
    // written in, only the address byte when the checksum text holds "$D" (none when the
    // definition names no address place). Command type 2 writes the text and a NUL (at most
    // kMaxTextCommandLength + 1 bytes) and the text's length. False, with nothing written, for a
    // null buffer or length, an address outside the definition's range, and whenever the
    // definition gives no such command.
    // The line is looked up by name; its command comes from the line's entry of the table, read
    // at the line's first request, which the function identifiers share.
    bool Assemble(const CProtocol& definition, NameKey name, int32_t address, int32_t parameter,
                  uint8_t* buffer, int32_t* length) {
        LineId line;
        return definition.FindLineId(name, parameter, line) &&
               AssembleRead(definition, table_.EntryOfLine(line), address, buffer, length);
    }
    // The same for the name of function identifier `functionId` (2..40); false for any other.
    // Its command comes from the table wherever it holds it; the lookup is inlined into the
    // caller, the rest is one call.
    bool AssembleFunction(const CProtocol& definition, int32_t functionId, int32_t address,
                          int32_t parameter, uint8_t* buffer, int32_t* length) {
        CommandTable::Entry* entry = nullptr;
        switch (table_.Find(functionId, parameter, entry)) {
            case CommandTable::Lookup::kUnread:
                return AssembleRead(definition, *entry, address, buffer, length);
            case CommandTable::Lookup::kFound:
                if (IsKeptFor(*entry, address) && buffer != nullptr && length != nullptr) {
                    CopyCommandBytes(buffer, entry->held, entry->count);
                    *length = entry->count;
                    return true;
                }
                return AssembleEntry(definition, *entry, address, buffer, length);
            case CommandTable::Lookup::kNone:
                return false;
            case CommandTable::Lookup::kByName:
                break;
        }
        return Assemble(definition, *FunctionNameKey(functionId), address, parameter, buffer,
                        length);
    }

    // The command of identifier `functionId` as an earlier request built and kept it, for the
    // same address byte; null when none is kept, and then AssembleFunction builds it. Inlined
    // into the caller: a host sends a few commands to one camera again and again.
    const CommandTable::Entry* KeptFunction(int32_t functionId, int32_t address,
                                            int32_t parameter) {
        CommandTable::Entry* entry = nullptr;
        return table_.Find(functionId, parameter, entry) == CommandTable::Lookup::kFound &&
                       IsKeptFor(*entry, address)
                   ? entry
                   : nullptr;
    }

    // The command of the `count` bytes at `bytes` (1..kMaxCommandBytes) as if a line of this
    // definition gave them: under command type 0 with the address byte and the check byte
    // computed over them, as for a line's bytes. False, with nothing written, under command type
    // 2, for an address outside the definition's range, and where the checksum cannot be applied.
    // Where the checksum folds, bytes given twice in a row are folded and their constants kept,
    // so that the same bytes for other cameras (one velocity to cameras in turn) take the folded
    // check byte; bytes that change from call to call are not folded, which costs more than the
    // check byte computed over them.
    bool AssembleBytes(const uint8_t* bytes, std::size_t count, int32_t address, uint8_t* buffer,
                       int32_t* length);
    // The same command, keeping nothing: for bytes built once each (a frame read back).
    bool BuildBytes(const uint8_t* bytes, std::size_t count, int32_t address, uint8_t* buffer,
                    int32_t* length) const;

  private:
    bool Buildable(std::size_t count, int32_t address) const {
        return count != 0 && count <= kMaxCommandBytes && addresses_.Carries(address);
    }

    // How a line becomes its command, by the command type and the checksum text.
    enum class Output : uint8_t {
        kNone,         // type 0 whose address field or checksum text cannot be applied
        kText,         // type 2: the command text and its NUL
        kAsWritten,    // type 1, or type 0 with "$D" and no address place: the bytes as written
        kAddressOnly,  // type 0 with "$D": the bytes with the address byte
        kAddressed,    // type 0: the bytes with the address byte and the check byte
        kFolded,       // kAddressed, the check byte from the folded checksum and the entry
    };

    // A command's bytes, wherever they are held.
    struct Bytes {
        const uint8_t* data;
        std::size_t count;  // 1..kMaxCommandBytes
    };

    // The output of a definition of command type 0, reading its address field and checksum.
    Output PrepareAddressed(const LoadedAttributes& attributes);
    bool PrepareAddress(const LoadedAttributes& attributes);
    // The command of a table entry, read first if it is unread (whatever the request then
    // gives); false for an entry whose line gives none.
    bool AssembleRead(const CProtocol& definition, CommandTable::Entry& entry, int32_t address,
                      uint8_t* buffer, int32_t* length);
    // The command of a read table entry; false for a null buffer or length. A held command whose
    // bytes depend on nothing but the address byte is kept built for the last address byte
    // asked for, so that the next command of that camera is a copy.
    bool AssembleEntry(const CProtocol& definition, CommandTable::Entry& entry, int32_t address,
                       uint8_t* buffer, int32_t* length) const;
    // Whether a read entry holds its command built for `address`, a camera the range carries.
    bool IsKeptFor(const CommandTable::Entry& entry, int32_t address) const {
        return CommandTable::IsBuiltFor(entry, address_.ByteFor(address)) &&
               addresses_.Carries(address);
    }
    // Keeps the held command of `entry` as `built` for `address`.
    void KeepBuilt(CommandTable::Entry& entry, int32_t address, const uint8_t* built) const;
    // The bytes with the address byte written in.
    void AssembleAddressOnly(Bytes bytes, int32_t address, uint8_t* buffer, int32_t* length) const;
    // The address byte and the check byte written into the bytes, the check byte computed by the
    // steps or the text.
    bool AssembleAddressed(Bytes bytes, int32_t address, uint8_t* buffer, int32_t* length) const;
    // The same with the check byte from the folded checksum and the line's constants.
    void AssembleFolded(Bytes bytes, const FoldedChecksum::Constants& constants, int32_t address,
                        uint8_t* buffer, int32_t* length) const;

    // The bytes AssembleBytes was given last where the checksum folds, and once they came twice
    // in a row their constants; a count of 0 for none.
    struct LastBytes {
        std::array<uint8_t, CommandTable::kHeldBytes> bytes;  // longer ones are not kept
        std::size_t count = 0;
        bool folded = false;
        FoldedChecksum::Constants constants;
    };
    // Whether `bytes` are the last bytes given, which then stay; the last bytes become `bytes`.
    inline bool IsLastBytes(Bytes bytes) const;
    inline void KeepLastBytes(Bytes bytes);
    // The command of the last bytes given, with the folded check byte: their constants folded
    // at the first call. Always true, so that AssembleBytes ends in a jump to it.
    [[gnu::noinline]] bool AssembleLastBytes(Bytes bytes, int32_t address, uint8_t* buffer,
                                             int32_t* length);

    // In the order a command reads them, so that it touches few cache lines.
    Output output_ = Output::kNone;
    AddressRange addresses_;
    AddressField address_;
    FoldedChecksum folded_;
    CommandTable table_;
    CompiledChecksum checksum_;
    LastBytes lastBytes_;
};

}  // namespace velandrix

#endif
