#include "command/command_assembler.h"

#include <cstring>

#include "command/byte_store.h"
#include "definition/limits.h"

namespace velandrix {
namespace {

template <class Bytes>
void WriteBytes(const Bytes& bytes, uint8_t* buffer, int32_t* length) {
    CopyCommandBytes(buffer, bytes.data, bytes.count);
    *length = static_cast<int32_t>(bytes.count);
}

// Writes `value` at store position `position` of the command in `buffer` when it lies inside.
void PutByte(uint8_t* buffer, std::size_t count, std::size_t position, uint8_t value) {
    if (position >= 1 && position <= count) {
        buffer[position - 1] = value;
    }
}

bool WriteText(std::string_view text, uint8_t* buffer, int32_t* length) {
    if (text.empty() || text.size() > kMaxTextCommandLength) {
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *length = static_cast<int32_t>(text.size());
    return true;
}

}  // namespace

void CommandAssembler::Prepare(const CProtocol& definition, const LoadedAttributes& attributes) {
    Clear();
    if (attributes.commandType == 2) {
        output_ = Output::kText;
    } else if (attributes.commandType == 1) {
        output_ = Output::kAsWritten;
    } else {
        output_ = PrepareAddressed(attributes);
    }
    // Beyond ADDRIDMAX a protocol carries no address; below it the address byte keeps the
    // arithmetic of its low 8 bits.
    addresses_ = AddressRange::Of(definition);
    table_.Build(definition);
}

// "$D" leaves out the check byte only: the address goes where the definition names its place.
CommandAssembler::Output CommandAssembler::PrepareAddressed(const LoadedAttributes& attributes) {
    const bool namesAddress =
        !attributes.addressPositionText.empty() && !attributes.addressStartText.empty();
    if (attributes.checksumText.find("$D") != std::string_view::npos) {
        if (!namesAddress) {
            return Output::kAsWritten;
        }
        return PrepareAddress(attributes) ? Output::kAddressOnly : Output::kNone;
    }
    if (attributes.checksumText.empty() || !namesAddress || !PrepareAddress(attributes)) {
        return Output::kNone;
    }
    checksum_.Compile(attributes.checksumText);
    if (checksum_.GetForm() == CompiledChecksum::Form::kRefused) {
        return Output::kNone;
    }
    folded_ = checksum_.Fold(static_cast<std::size_t>(address_.Position()));
    return folded_.IsUsable() ? Output::kFolded : Output::kAddressed;
}

// An address field that can be read, with its position inside the store.
bool CommandAssembler::PrepareAddress(const LoadedAttributes& attributes) {
    return AddressField::Read(attributes.addressPositionText, attributes.addressStartText,
                              address_) &&
           address_.Position() >= 0 && address_.Position() < static_cast<int32_t>(kByteStoreSize);
}

void CommandAssembler::Clear() {
    output_ = Output::kNone;
    addresses_ = AddressRange();
    folded_ = FoldedChecksum();
    table_.Clear();
    lastBytes_.count = 0;
}

bool CommandAssembler::AssembleRead(const CProtocol& definition, CommandTable::Entry& entry,
                                    int32_t address, uint8_t* buffer, int32_t* length) {
    if (entry.count == CommandTable::kUnread) {
        table_.Read(entry, definition, checksum_, folded_);
    }
    return entry.count != 0 && AssembleEntry(definition, entry, address, buffer, length);
}

bool CommandAssembler::AssembleEntry(const CProtocol& definition, CommandTable::Entry& entry,
                                     int32_t address, uint8_t* buffer, int32_t* length) const {
    if (buffer == nullptr || length == nullptr || !addresses_.Carries(address)) {
        return false;
    }
    const Bytes bytes{table_.BytesOf(entry), entry.count};
    switch (output_) {
        case Output::kFolded:
            AssembleFolded(bytes, entry.constants, address, buffer, length);
            KeepBuilt(entry, address, buffer);
            return true;
        case Output::kAsWritten:
            WriteBytes(bytes, buffer, length);
            KeepBuilt(entry, address, buffer);
            return true;
        case Output::kAddressOnly:
            AssembleAddressOnly(bytes, address, buffer, length);
            KeepBuilt(entry, address, buffer);
            return true;
        case Output::kAddressed:
            return AssembleAddressed(bytes, address, buffer, length);
        case Output::kText: {
            std::string_view text;
            return definition.CommandTextOf(entry.reference, text) &&
                   WriteText(text, buffer, length);
        }
        case Output::kNone:
            break;
    }
    return false;
}

// A command asked for twice in a row for one address byte is kept: the built bytes replace the
// held ones, the address byte and a folded check byte written over whatever stands at their
// places (the folded constants keep what the check byte needs; an unfolded checksum reads the
// bytes as the line writes them, and keeps them so). A host that sweeps its cameras is not made
// to copy every command back, which would chain each command to the one before through memory.
void CommandAssembler::KeepBuilt(CommandTable::Entry& entry, int32_t address,
                                 const uint8_t* built) const {
    if (entry.count > CommandTable::kHeldBytes) {
        return;
    }
    const uint8_t addressByte = address_.ByteFor(address);
    if (entry.reference == (CommandTable::kAsked | addressByte)) {
        CopyCommandBytes(entry.held, built, entry.count);
        entry.reference = CommandTable::kBuilt | addressByte;
    } else {
        entry.reference = CommandTable::kAsked | addressByte;
    }
}

bool CommandAssembler::IsLastBytes(Bytes bytes) const {
    // Held bytes are short: compared as words that may overlap, without a call.
    const auto text = [](const uint8_t* data, std::size_t count) {
        return std::string_view(reinterpret_cast<const char*>(data), count);
    };
    return bytes.count <= lastBytes_.bytes.size() &&
           SameName(text(bytes.data, bytes.count), text(lastBytes_.bytes.data(), lastBytes_.count));
}

void CommandAssembler::KeepLastBytes(Bytes bytes) {
    lastBytes_.count = 0;
    if (bytes.count <= lastBytes_.bytes.size()) {
        CopyCommandBytes(lastBytes_.bytes.data(), bytes.data, bytes.count);
        lastBytes_.count = bytes.count;
        lastBytes_.folded = false;
    }
}

bool CommandAssembler::AssembleLastBytes(Bytes bytes, int32_t address, uint8_t* buffer,
                                         int32_t* length) {
    if (!lastBytes_.folded) {
        checksum_.FoldConstants(bytes.data, bytes.count, folded_, lastBytes_.constants);
        lastBytes_.folded = true;
    }
    AssembleFolded(bytes, lastBytes_.constants, address, buffer, length);
    return true;
}

bool CommandAssembler::AssembleBytes(const uint8_t* data, std::size_t count, int32_t address,
                                     uint8_t* buffer, int32_t* length) {
    if (output_ != Output::kFolded) {
        return BuildBytes(data, count, address, buffer, length);
    }
    if (!Buildable(count, address)) {
        return false;
    }
    // Either way the call ends in a jump, so that this one saves no registers.
    const Bytes bytes{data, count};
    if (IsLastBytes(bytes)) {
        return AssembleLastBytes(bytes, address, buffer, length);
    }
    KeepLastBytes(bytes);
    return AssembleAddressed(bytes, address, buffer, length);
}

bool CommandAssembler::BuildBytes(const uint8_t* data, std::size_t count, int32_t address,
                                  uint8_t* buffer, int32_t* length) const {
    if (!Buildable(count, address)) {
        return false;
    }
    const Bytes bytes{data, count};
    switch (output_) {
        case Output::kFolded:
        case Output::kAddressed:
            return AssembleAddressed(bytes, address, buffer, length);
        case Output::kAsWritten:
            WriteBytes(bytes, buffer, length);
            return true;
        case Output::kAddressOnly:
            AssembleAddressOnly(bytes, address, buffer, length);
            return true;
        case Output::kText:
        case Output::kNone:
            break;
    }
    return false;
}

void CommandAssembler::AssembleAddressOnly(Bytes bytes, int32_t address, uint8_t* buffer,
                                           int32_t* length) const {
    WriteBytes(bytes, buffer, length);
    PutByte(buffer, bytes.count, static_cast<std::size_t>(address_.Position()),
            address_.ByteFor(address));
}

// The check byte is computed from the command with its address byte; it goes only into the
// output, so the expression reads the target byte as the definition has it. An address or check
// byte outside the command is computed but not sent. Nothing is written unless all succeeds.
bool CommandAssembler::AssembleAddressed(Bytes bytes, int32_t address, uint8_t* buffer,
                                         int32_t* length) const {
    const ByteStoreView source{bytes.data, bytes.count,
                               static_cast<std::size_t>(address_.Position()),
                               address_.ByteFor(address)};
    CheckByte check;
    if (!checksum_.Evaluate(source, check)) {
        return false;
    }
    WriteBytes(bytes, buffer, length);
    PutByte(buffer, bytes.count, source.addressPosition, source.addressByte);
    PutByte(buffer, bytes.count, check.position, check.value);
    return true;
}

inline void CommandAssembler::AssembleFolded(Bytes bytes,
                                             const FoldedChecksum::Constants& constants,
                                             int32_t address, uint8_t* buffer,
                                             int32_t* length) const {
    const uint8_t addressByte = address_.ByteFor(address);
    WriteBytes(bytes, buffer, length);
    PutByte(buffer, bytes.count, static_cast<std::size_t>(address_.Position()), addressByte);
    PutByte(buffer, bytes.count, folded_.Target(), folded_.CheckValue(constants, addressByte));
}

}  // namespace velandrix
