/*
 * Implements the calls of CPTZInterface on one loaded definition. LoadDefinition drops the old
 * state, parses, and caches the attributes that building commands needs. Relative commands go to
 * commands_ with an address given in the call, while absolute commands and position requests meet
 * in WriteAbsoluteCommand and use the address given at load. Conversions between degrees and units
 * share axisConverter_, and replies are read by a decoder that stays until the interface goes.
 */
#include "interface/ptz_interface.h"

#include <cstring>

#include "catalogue/vendor_catalogue.h"
#include "command/address_field.h"
#include "command/function_catalogue.h"
#include "definition/limits.h"
#include "interface/list_buffer.h"

namespace {

// Built at compile time, so lookups of these names do not make a key at each call.
constexpr velandrix::NameKey kChecksumKey("CHECKSUM");
constexpr velandrix::NameKey kAddressPositionKey("ADDRIDPOS");
constexpr velandrix::NameKey kAddressStartKey("ADDRIDSTART");
constexpr velandrix::NameKey kPositionRequestKey("REQUESTABSOLUTEPTZ");

// Copies `value` with its NUL when it names something.
bool WriteName(std::string_view value, char* name) {
    if (value.empty() || name == nullptr) {
        return false;
    }
    // No size comes with the buffer: it must have room for the whole name and its NUL.
    std::memcpy(name, value.data(), value.size());
    name[value.size()] = '\0';
    return true;
}

bool WriteList(const std::string& text, char* buffer, uint32_t* length) {
    // A length of 0 is refused here because WriteListText needs at least the byte of the NUL.
    if (buffer == nullptr || length == nullptr || *length == 0) {
        return false;
    }
    velandrix::WriteListText(text, buffer, length);
    return true;
}

}  // namespace

bool CPTZInterface::LoadDefinition(Source source, int32_t deviceAddress,
                                   std::string_view nameOrPath) {
    deviceAddress_ = deviceAddress;
    // Comes before parsing, so a failed load leaves no definition at all rather than the previous
    // one. The new device address is kept even then.
    Unload();
    const bool parsed = source == Source::kBuiltIn ? definition_.ParseBuiltIn(nameOrPath)
                                                   : definition_.ParseFile(nameOrPath);
    if (parsed) {
        CacheAttributes();
    }
    return parsed;
}

// Clears whatever was derived from the definition together with it. The three attribute texts are
// views that own nothing, so they must not outlive what they were read from.
bool CPTZInterface::Unload() {
    definition_.Clear();
    commands_.Clear();
    // A new converter forgets the ranges of the old definition; the conversions load them again
    // when they need them.
    axisConverter_ = velandrix::CDegree2PTZunit();
    if (replies_) {
        replies_->Clear();
    }
    checksumText_ = {};
    addressPositionText_ = {};
    addressStartText_ = {};
    return true;
}

void CPTZInterface::CacheAttributes() {
    // Unload left them empty; a lookup that finds nothing leaves them so.
    definition_.GetAttribute(kChecksumKey, checksumText_);
    definition_.GetAttribute(kAddressPositionKey, addressPositionText_);
    definition_.GetAttribute(kAddressStartKey, addressStartText_);
    // A negative command type counts as 0.
    commandType_ = definition_.CommandType() < 0 ? 0 : definition_.CommandType();
    // Stands last because it takes the attributes cached above.
    commands_.Prepare(definition_,
                      velandrix::CommandAssembler::LoadedAttributes{
                          checksumText_, addressPositionText_, addressStartText_, commandType_});
}

// The fourth number is accepted but has no effect on the command.
bool CPTZInterface::GetCommandByName(const char* name, int32_t address, int32_t param1, int32_t,
                                     uint8_t* buffer, int32_t* length) {
    if (name == nullptr) {
        return false;
    }
    // A longer name is refused without a lookup, and without reading past its limit: memchr
    // stops at the first NUL.
    const void* nul = std::memchr(name, '\0', velandrix::kMaxFunctionNameLength + 1);
    if (nul == nullptr) {
        return false;
    }
    const auto size = static_cast<std::size_t>(static_cast<const char*>(nul) - name);
    // A function's name takes the identifier's table, which gives what the lookup by name gives.
    const velandrix::NameKey key(std::string_view(name, size));
    int32_t functionId;
    int32_t sharing;
    // Names without an identifier go on to the lookup by key below, so a definition can hold
    // functions that the catalogue does not know. The sharing value is only needed to make the
    // call.
    if (velandrix::FunctionIdsOf(key, functionId, sharing)) {
        return commands_.AssembleFunction(definition_, functionId, address, param1, buffer, length);
    }
    return commands_.Assemble(definition_, key, address, param1, buffer, length);
}

bool CPTZInterface::GetFunctionName(int32_t functionId, char* name) const {
    // A null key means that the identifier is unknown; the name is then left untouched.
    const velandrix::NameKey* key = velandrix::FunctionNameKey(functionId);
    return key != nullptr && WriteName(key->Name(), name);
}

// Gives the text of PanelListText, not the fuller one that FunctionListText makes.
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

// Where VendorOfIndex gives an empty text, WriteName returns false and leaves the buffer as it
// was. The protocol and definition names below work the same way.
bool CPTZInterface::GetVendorName(int32_t index, char* name) const {
    return WriteName(velandrix::VendorOfIndex(index), name);
}

bool CPTZInterface::GetProtocolName(int32_t index, char* name) const {
    return WriteName(velandrix::ProtocolOfIndex(index), name);
}

bool CPTZInterface::GetDefinitionName(int32_t index, char* name) const {
    return WriteName(velandrix::DefinitionOfIndex(index), name);
}

void CPTZInterface::DegreeToUnit(float pan, float tilt, float zoom, int32_t* panUnit,
                                 int32_t* tiltUnit, int32_t* zoomUnit) {
    // All three results are needed, even by a caller interested in one axis; otherwise none is
    // written.
    if (panUnit == nullptr || tiltUnit == nullptr || zoomUnit == nullptr) {
        return;
    }
    // Loaded at each conversion, because Unload puts in a converter that does not know the ranges
    // of the definition.
    velandrix::LoadAxisRanges(axisConverter_, definition_);
    *panUnit = velandrix::RoundToUnit(axisConverter_.PanDegreeToUnit(pan));
    *tiltUnit = velandrix::RoundToUnit(axisConverter_.TiltDegreeToUnit(tilt));
    *zoomUnit = velandrix::RoundToUnit(axisConverter_.ZoomPercentToUnit(zoom));
}

void CPTZInterface::UnitToDegree(int32_t panUnit, int32_t tiltUnit, int32_t zoomUnit, float* pan,
                                 float* tilt, float* zoom) {
    if (pan == nullptr || tilt == nullptr || zoom == nullptr) {
        return;
    }
    velandrix::LoadAxisRanges(axisConverter_, definition_);
    *pan = axisConverter_.PanUnitToDegree(static_cast<float>(panUnit));
    *tilt = axisConverter_.TiltUnitToDegree(static_cast<float>(tiltUnit));
    *zoom = axisConverter_.ZoomUnitToPercent(static_cast<float>(zoomUnit));
}

bool CPTZInterface::GetAbsoluteCommand(const char* name, int32_t param1, int32_t zoomMode,
                                       uint8_t counterClockwise, float pan, float tilt, float zoom,
                                       uint8_t* buffer, int32_t* length) {
    std::string_view text;
    // The pointers are tested first, since the key is made from the name and the conditions run
    // from left to right. A template found but empty is refused before any conversion.
    if (name == nullptr || buffer == nullptr || length == nullptr ||
        !definition_.GetCommandText(velandrix::NameKey(name), param1, text) || text.empty()) {
        return false;
    }
    // The converter learns its ranges only once a template is known to exist.
    velandrix::LoadAxisRanges(axisConverter_, definition_);
    // Rounds each axis to a whole unit, after which the path is the same as for
    // GetAbsoluteCommandByUnit. Zoom mode and direction are passed on unchanged.
    const velandrix::AbsoluteRequest request{
        velandrix::RoundToUnit(axisConverter_.PanDegreeToUnit(pan)),
        velandrix::RoundToUnit(axisConverter_.TiltDegreeToUnit(tilt)),
        velandrix::RoundToUnit(axisConverter_.ZoomPercentToUnit(zoom)), zoomMode, counterClockwise};
    return WriteAbsoluteCommand(text, request, buffer, length);
}

// Takes device units as they are, without the converter and without a range check at this point.
bool CPTZInterface::GetAbsoluteCommandByUnit(const char* name, int32_t param1, int32_t zoomMode,
                                             uint8_t counterClockwise, int32_t pan, int32_t tilt,
                                             int32_t zoom, uint8_t* buffer, int32_t* length) const {
    std::string_view text;
    if (name == nullptr || buffer == nullptr || length == nullptr ||
        !definition_.GetCommandText(velandrix::NameKey(name), param1, text)) {
        return false;
    }
    return WriteAbsoluteCommand(text, {pan, tilt, zoom, zoomMode, counterClockwise}, buffer,
                                length);
}

bool CPTZInterface::GetRequestCommand(int32_t param1, uint8_t* buffer, int32_t* length) const {
    std::string_view text;
    if (buffer == nullptr || length == nullptr ||
        !definition_.GetCommandText(kPositionRequestKey, param1, text)) {
        return false;
    }
    // A request carries no position, so a default AbsoluteRequest is enough.
    return WriteAbsoluteCommand(text, velandrix::AbsoluteRequest{}, buffer, length);
}

bool CPTZInterface::WriteAbsoluteCommand(std::string_view templateText,
                                         const velandrix::AbsoluteRequest& request, uint8_t* buffer,
                                         int32_t* length) const {
    velandrix::AddressField address;
    velandrix::AbsoluteCommand command;
    // The order matters: Read fills the address field that the next two conditions use, and an
    // address that the definition cannot carry is refused before ByteFor turns it into a byte.
    if (!velandrix::AddressField::Read(addressPositionText_, addressStartText_, address) ||
        !velandrix::AddressesOf(definition_, address).Carries(deviceAddress_) ||
        !velandrix::BuildAbsoluteCommand(
            definition_, templateText, request,
            velandrix::AddressByte{address.Position(), address.ByteFor(deviceAddress_)}, command)) {
        return false;
    }
    // Reached only after the whole command was built, so a failure leaves buffer and length
    // untouched. The length is only written, never read as a capacity: the buffer must have room
    // for the longest command.
    std::memcpy(buffer, command.bytes.data(), command.count);
    *length = static_cast<int32_t>(command.count);
    return true;
}

// True says that the arguments could be used, not that a reply was found. An axis that the data
// does not give keeps the caller's value, so a caller can preset values to see which ones arrived.
bool CPTZInterface::GetUnitsFromBuffer(const uint8_t* data, int32_t count, int32_t* pan,
                                       int32_t* tilt, int32_t* zoom) {
    if (data == nullptr || count == 0 || pan == nullptr || tilt == nullptr || zoom == nullptr) {
        return false;
    }
    // A negative count holds no frame.
    const std::size_t size = count < 0 ? 0 : static_cast<std::size_t>(count);
    // Made at the first call and then kept; Unload clears it but does not release it.
    if (!replies_) {
        replies_ = std::make_unique<velandrix::PositionReplyDecoder>();
    }
    const velandrix::PositionUnits units =
        replies_->Decode(definition_, deviceAddress_, data, size);
    if (units.pan) {
        *pan = *units.pan;
    }
    if (units.tilt) {
        *tilt = *units.tilt;
    }
    if (units.zoom) {
        *zoom = *units.zoom;
    }
    return true;
}
