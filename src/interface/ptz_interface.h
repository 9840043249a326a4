// The interface handle: one loaded definition and everything derived from it between calls.
#ifndef VELANDRIX_INTERFACE_PTZ_INTERFACE_H
#define VELANDRIX_INTERFACE_PTZ_INTERFACE_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "command/command_assembler.h"
#include "definition/protocol.h"
#include "position/absolute_command.h"
#include "position/axis_converter.h"
#include "position/position_reply.h"

// The type the C header declares; every export works through one of its operations. Handles
// share nothing; the operations of one handle must not run at the same time.
struct CPTZInterface {
  public:
    enum class Source { kBuiltIn, kFile };

    // Stores the device address, unloads, then parses the built-in text or file. True when the
    // whole definition was read; then its attributes are cached.
    bool LoadDefinition(Source source, int32_t deviceAddress, std::string_view nameOrPath);
    // Empties the definition and the cached attribute texts. Always true.
    bool Unload();

    // The relative command of a function identifier (2..40) or of a function name (at most 127
    // characters, as the definition writes it) for camera `address`, first parameter `param1`;
    // the second parameter changes nothing. Bytes, or a text with its NUL, into `buffer` and
    // their count into `*length`; false with nothing written when there is no such command.
    bool GetCommand(int32_t functionId, int32_t address, int32_t param1, int32_t /*param2*/,
                    uint8_t* buffer, int32_t* length) {
        return commands_.AssembleFunction(definition_, functionId, address, param1, buffer, length);
    }
    bool GetCommandByName(const char* name, int32_t address, int32_t param1, int32_t param2,
                          uint8_t* buffer, int32_t* length);

    // Absolute positioning. The axis converter and the reply patterns belong to the loaded
    // definition: they are filled lazily from it and put back to their opening state by Unload.
    // A null output pointer makes a conversion write nothing.
    void DegreeToUnit(float pan, float tilt, float zoom, int32_t* panUnit, int32_t* tiltUnit,
                      int32_t* zoomUnit);
    void UnitToDegree(int32_t panUnit, int32_t tiltUnit, int32_t zoomUnit, float* pan, float* tilt,
                      float* zoom);
    // The absolute command `name` (first parameter `param1`) for a target in degrees and zoom
    // percent, or in device units; at most 128 bytes into `buffer`, their count into `*length`.
    // False with nothing written for a null pointer, no such line (or, in degrees, an empty
    // one), or a command the 128-byte buffer cannot hold.
    bool GetAbsoluteCommand(const char* name, int32_t param1, int32_t zoomMode,
                            uint8_t counterClockwise, float pan, float tilt, float zoom,
                            uint8_t* buffer, int32_t* length);
    bool GetAbsoluteCommandByUnit(const char* name, int32_t param1, int32_t zoomMode,
                                  uint8_t counterClockwise, int32_t pan, int32_t tilt, int32_t zoom,
                                  uint8_t* buffer, int32_t* length) const;
    // The position request of REQUESTABSOLUTEPTZ `param1`, as GetAbsoluteCommandByUnit.
    bool GetRequestCommand(int32_t param1, uint8_t* buffer, int32_t* length) const;
    // Writes the units of each axis whose reply frame is in the `count` bytes at `data`. False
    // for null pointers or a count of 0; otherwise true, whether or not a frame was found.
    bool GetUnitsFromBuffer(const uint8_t* data, int32_t count, int32_t* pan, int32_t* tilt,
                            int32_t* zoom);

    // The name of a function identifier (2..40) with its NUL; reads no handle state.
    bool GetFunctionName(int32_t functionId, char* name) const;
    // The PANEL groups of the loaded definition by the list buffer rule ("0" for none).
    bool EnumerateFunctions(char* buffer, uint32_t* length) const;

    // Catalogue of vendors and protocols; independent of the loaded definition. Lists follow
    // the list buffer rule; a null buffer or length, or a length of 0, gives false.
    bool EnumerateVendors(char* buffer, uint32_t* length) const;
    bool EnumerateProtocols(const char* vendor, char* buffer, uint32_t* length) const;
    bool GetVendorName(int32_t index, char* name) const;
    bool GetProtocolName(int32_t index, char* name) const;
    bool GetDefinitionName(int32_t index, char* name) const;

    const velandrix::CProtocol& Definition() const { return definition_; }
    // Texts of the loaded definition, valid until the next load or unload.
    std::string_view ChecksumText() const { return checksumText_; }
    std::string_view AddressPositionText() const { return addressPositionText_; }
    std::string_view AddressStartText() const { return addressStartText_; }
    int32_t CommandType() const { return commandType_; }
    int32_t DeviceAddress() const { return deviceAddress_; }

  private:
    void CacheAttributes();
    bool WriteAbsoluteCommand(std::string_view templateText,
                              const velandrix::AbsoluteRequest& request, uint8_t* buffer,
                              int32_t* length) const;

    // Relative commands, prepared from the definition and the texts below at each load; first,
    // as commands are the calls a host makes most.
    velandrix::CommandAssembler commands_;
    velandrix::CProtocol definition_;
    std::string_view checksumText_;         // CHECKSUM at the last successful load
    std::string_view addressPositionText_;  // ADDRIDPOS
    std::string_view addressStartText_;     // ADDRIDSTART
    int32_t commandType_ = 0;               // of the last successful load
    int32_t deviceAddress_ = 0;             // given to the last load, for absolute commands
    // Absolute positioning, emptied with the definition.
    velandrix::CDegree2PTZunit axisConverter_;
    // The three reply patterns and the two lengths, made by the first decode: most hosts never
    // decode a reply on most handles.
    std::unique_ptr<velandrix::PositionReplyDecoder> replies_;
};

#endif
