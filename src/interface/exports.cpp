// The C exports: each checks the handle, then runs one operation of the handle behind a guard
// so that no exception crosses the C boundary.
#include <new>
#include <string_view>

#include "interface/ptz_interface.h"
#include "velandrix.h"

namespace {

std::string_view TextOrEmpty(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Runs `operation` on a non-null handle; a null handle or an exception gives 0.
template <class Operation>
uint8_t Guarded(CPTZInterface* h, Operation operation) noexcept {
    if (h == nullptr) {
        return 0;
    }
    try {
        return operation(*h) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

extern "C" {

CPTZInterface* PTZOpenInterface(void) {
    return new (std::nothrow) CPTZInterface();
}

void PTZCloseInterface(CPTZInterface* h) {
    delete h;
}

uint8_t PTZLoadProtocolRS(CPTZInterface* h, int32_t deviceAddress, const char* name) {
    return Guarded(h, [&](CPTZInterface& i) {
        return i.LoadDefinition(CPTZInterface::Source::kBuiltIn, deviceAddress, TextOrEmpty(name));
    });
}

uint8_t PTZLoadProtocolFile(CPTZInterface* h, int32_t deviceAddress, const char* path) {
    return Guarded(h, [&](CPTZInterface& i) {
        return i.LoadDefinition(CPTZInterface::Source::kFile, deviceAddress, TextOrEmpty(path));
    });
}

uint8_t PTZUnloadProtocol(CPTZInterface* h) {
    return h == nullptr ? 1 : Guarded(h, [](CPTZInterface& i) { return i.Unload(); });
}

uint8_t PTZGetCommand(CPTZInterface* h, int32_t functionId, int32_t address, int32_t param1,
                      int32_t param2, uint8_t* buffer, int32_t* length) {
    return Guarded(h, [&](CPTZInterface& i) {
        return i.GetCommand(functionId, address, param1, param2, buffer, length);
    });
}

uint8_t PTZGetCommandExt(CPTZInterface* h, const char* functionName, int32_t address,
                         int32_t param1, int32_t param2, uint8_t* buffer, int32_t* length) {
    return Guarded(h, [&](CPTZInterface& i) {
        return i.GetCommandByName(functionName, address, param1, param2, buffer, length);
    });
}

uint8_t PTZGetCommandStr(CPTZInterface* h, int32_t functionId, char* name) {
    return Guarded(h, [&](CPTZInterface& i) { return i.GetFunctionName(functionId, name); });
}

uint8_t PTZEnumerateFunction(CPTZInterface* h, char* buffer, uint32_t* length) {
    return Guarded(h, [&](CPTZInterface& i) { return i.EnumerateFunctions(buffer, length); });
}

void PTZDegreeToUnit(CPTZInterface* h, float pan, float tilt, float zoom, int32_t* panUnit,
                     int32_t* tiltUnit, int32_t* zoomUnit) {
    Guarded(h, [&](CPTZInterface& i) {
        i.DegreeToUnit(pan, tilt, zoom, panUnit, tiltUnit, zoomUnit);
        return true;
    });
}

void PTZUnitToDegree(CPTZInterface* h, int32_t panUnit, int32_t tiltUnit, int32_t zoomUnit,
                     float* pan, float* tilt, float* zoom) {
    Guarded(h, [&](CPTZInterface& i) {
        i.UnitToDegree(panUnit, tiltUnit, zoomUnit, pan, tilt, zoom);
        return true;
    });
}

uint8_t PTZGetAbsPTZCommand(CPTZInterface* h, const char* name, int32_t param1, int32_t zoomMode,
                            uint8_t counterClockwise, float pan, float tilt, float zoom,
                            uint8_t* buffer, int32_t* length) {
    return Guarded(h, [&](CPTZInterface& i) {
        return i.GetAbsoluteCommand(name, param1, zoomMode, counterClockwise, pan, tilt, zoom,
                                    buffer, length);
    });
}

uint8_t PTZGetAbsPTZCommandByUnit(CPTZInterface* h, const char* name, int32_t param1,
                                  int32_t zoomMode, uint8_t counterClockwise, int32_t pan,
                                  int32_t tilt, int32_t zoom, uint8_t* buffer, int32_t* length) {
    return Guarded(h, [&](CPTZInterface& i) {
        return i.GetAbsoluteCommandByUnit(name, param1, zoomMode, counterClockwise, pan, tilt, zoom,
                                          buffer, length);
    });
}

uint8_t PTZGetRequestAbsPTZCommand(CPTZInterface* h, int32_t param1, uint8_t* buffer,
                                   int32_t* length) {
    return Guarded(h,
                   [&](CPTZInterface& i) { return i.GetRequestCommand(param1, buffer, length); });
}

uint8_t PTZGetUnitFromBuffer(CPTZInterface* h, const uint8_t* data, int32_t count, int32_t* pan,
                             int32_t* tilt, int32_t* zoom) {
    return Guarded(
        h, [&](CPTZInterface& i) { return i.GetUnitsFromBuffer(data, count, pan, tilt, zoom); });
}

uint8_t PTZEnumerateVender(CPTZInterface* h, char* buffer, uint32_t* length) {
    return Guarded(h, [&](CPTZInterface& i) { return i.EnumerateVendors(buffer, length); });
}

uint8_t PTZEnumerateProtocol(CPTZInterface* h, const char* vendor, char* buffer, uint32_t* length) {
    return Guarded(h,
                   [&](CPTZInterface& i) { return i.EnumerateProtocols(vendor, buffer, length); });
}

uint8_t PTZGetVenderStr(CPTZInterface* h, int32_t index, char* name) {
    return Guarded(h, [&](CPTZInterface& i) { return i.GetVendorName(index, name); });
}

uint8_t PTZGetProtocolStr(CPTZInterface* h, int32_t index, char* name) {
    return Guarded(h, [&](CPTZInterface& i) { return i.GetProtocolName(index, name); });
}

uint8_t PTZGetVenderProtocolStr(CPTZInterface* h, int32_t index, char* name) {
    return Guarded(h, [&](CPTZInterface& i) { return i.GetDefinitionName(index, name); });
}

}  // extern "C"
