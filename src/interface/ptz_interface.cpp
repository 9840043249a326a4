#include "interface/ptz_interface.h"

#include <cstring>

#include "catalogue/vendor_catalogue.h"
#include "command/function_catalogue.h"
#include "interface/list_buffer.h"

namespace {

constexpr velandrix::NameKey kChecksumKey("CHECKSUM");
constexpr velandrix::NameKey kAddressPositionKey("ADDRIDPOS");
constexpr velandrix::NameKey kAddressStartKey("ADDRIDSTART");

// Copies `value` with its NUL when it names something.
bool WriteName(std::string_view value, char* name) {
    if (value.empty() || name == nullptr) {
        return false;
    }
    std::memcpy(name, value.data(), value.size());
    name[value.size()] = '\0';
    return true;
}

bool WriteList(const std::string& text, char* buffer, uint32_t* length) {
    if (buffer == nullptr || length == nullptr || *length == 0) {
        return false;
    }
    velandrix::WriteListText(text, buffer, length);
    return true;
}

void AssignAttribute(const velandrix::CProtocol& definition, velandrix::NameKey key,
                     std::string& text) {
    std::string_view value;
    if (definition.GetAttribute(key, value)) {
        text.assign(value);
    }
}

}  // namespace

bool CPTZInterface::LoadDefinition(Source source, int32_t deviceAddress,
                                   std::string_view nameOrPath) {
    deviceAddress_ = deviceAddress;
    Unload();
    const bool parsed = source == Source::kBuiltIn ? definition_.ParseBuiltIn(nameOrPath)
                                                   : definition_.ParseFile(nameOrPath);
    if (parsed) {
        CacheAttributes();
    }
    return parsed;
}

bool CPTZInterface::Unload() {
    definition_.Clear();
    checksumText_.clear();
    addressPositionText_.clear();
    addressStartText_.clear();
    return true;
}

void CPTZInterface::CacheAttributes() {
    AssignAttribute(definition_, kChecksumKey, checksumText_);
    AssignAttribute(definition_, kAddressPositionKey, addressPositionText_);
    AssignAttribute(definition_, kAddressStartKey, addressStartText_);
    commandType_ = definition_.CommandType() < 0 ? 0 : definition_.CommandType();
}

bool CPTZInterface::GetFunctionName(int32_t functionId, char* name) const {
    const velandrix::NameKey* key = velandrix::FunctionNameKey(functionId);
    return key != nullptr && WriteName(key->Name(), name);
}

bool CPTZInterface::EnumerateFunctions(char* buffer, uint32_t* length) const {
    return WriteList(velandrix::PanelListText(definition_), buffer, length);
}

bool CPTZInterface::EnumerateVendors(char* buffer, uint32_t* length) const {
    return WriteList(velandrix::VendorListText(), buffer, length);
}

bool CPTZInterface::EnumerateProtocols(const char* vendor, char* buffer, uint32_t* length) const {
    if (vendor == nullptr) {
        return false;
    }
    return WriteList(velandrix::ProtocolListText(vendor), buffer, length);
}

bool CPTZInterface::GetVendorName(int32_t index, char* name) const {
    return WriteName(velandrix::VendorOfIndex(index), name);
}

bool CPTZInterface::GetProtocolName(int32_t index, char* name) const {
    return WriteName(velandrix::ProtocolOfIndex(index), name);
}

bool CPTZInterface::GetDefinitionName(int32_t index, char* name) const {
    return WriteName(velandrix::DefinitionOfIndex(index), name);
}
