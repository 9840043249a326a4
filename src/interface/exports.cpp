// The C exports: the only place that knows caller buffers, lengths and null outputs. Each checks
// the handle, then runs one operation of the C++ interface behind a guard so that no exception
// crosses the C boundary, and copies the result out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "command/byte_store.h"
#include "definition/limits.h"
#include "interface/camera.h"
#include "interface/list_buffer.h"
#include "velandrix.h"
#include "velandrix_ext.h"

// The type the C header declares.
struct CPTZInterface {
    // The handle that callers hold is a pointer to this struct. The camera is held by value, so it
    // lives exactly as long as the handle.
    velandrix::Camera camera;
};

namespace {

using velandrix::Camera;
using velandrix::Frame;

std::string_view TextOrEmpty(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Runs `operation` on the camera of a non-null handle; a null handle or an exception gives 0.
// The calls a host makes per command mark their operation VELANDRIX_HOT, so that it is inlined
// into the export and its arguments stay in registers.
#define VELANDRIX_HOT __attribute__((always_inline))
template <class Operation>
[[gnu::always_inline]] inline uint8_t Guarded(CPTZInterface* h, Operation operation) noexcept {
    if (h == nullptr) {
        return 0;
    }
    try {
        return operation(h->camera) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Copies a frame out: its bytes, and for a text command its NUL too; `*length` counts the bytes
// of the frame without the NUL. A short frame is copied without a call, and the copy stays in
// the export that makes it.
[[gnu::always_inline]] inline bool WriteFrame(const std::optional<velandrix::FrameView>& frame,
                                              uint8_t* buffer, int32_t* length) {
    if (!frame) {
        return false;
    }
    velandrix::CopyCommandBytes(buffer, frame->data, frame->size + (frame->text ? 1 : 0));
    *length = static_cast<int32_t>(frame->size);
    return true;
}

// Writes the length of a command written into the caller's buffer.
[[gnu::always_inline]] inline bool WriteLength(std::optional<std::size_t> size, int32_t* length) {
    if (!size) {
        return false;
    }
    *length = static_cast<int32_t>(*size);
    return true;
}

// The command of a name that is no function's, or longer than any function's, read with its
// hash and looked up by name. Out of line, so that a function's name keeps the export short.
[[gnu::noinline]] bool WriteCommandOfName(CPTZInterface& h, const char* functionName,
                                          int32_t address, int32_t param1, uint8_t* buffer,
                                          int32_t* length) {
    // A longer name is refused without reading past its limit.
    velandrix::NameKey name("");
    return velandrix::NameKey::ReadTerminated(functionName, velandrix::kMaxFunctionNameLength,
                                              name) &&
           WriteFrame(h.camera.CommandView(name, address, param1), buffer, length);
}

// PTZGetCommandExt's guarded call, out of line with the export's own arguments so that the
// export's short path ends in a jump to it.
[[gnu::noinline]] uint8_t CommandOfName(CPTZInterface* h, const char* functionName, int32_t address,
                                        int32_t param1, int32_t /*param2*/, uint8_t* buffer,
                                        int32_t* length) {
    return Guarded(h, [&](Camera& c) VELANDRIX_HOT {
        if (functionName == nullptr || buffer == nullptr || length == nullptr) {
            return false;
        }
        velandrix::ShortName name;
        int32_t functionId;
        int32_t sharing;
        if (!velandrix::ReadShortName(functionName, name) ||
            !velandrix::FunctionIdsOf(name, functionId, sharing)) {
            return WriteCommandOfName(*h, functionName, address, param1, buffer, length);
        }
        return WriteFrame(c.CommandView(functionId, address, param1), buffer, length);
    });
}

// Copies `value` with its NUL when it names something.
bool WriteName(std::string_view value, char* name) {
    // An empty value means there is no name to give: the result is false and the caller's buffer
    // keeps its content.
    if (value.empty() || name == nullptr) {
        return false;
    }
    // A string_view need not end in a NUL, so the terminator is written separately. The caller
    // must provide at least size + 1 bytes.
    std::memcpy(name, value.data(), value.size());
    name[value.size()] = '\0';
    return true;
}

bool WriteList(const std::string& text, char* buffer, uint32_t* length) {
    // On entry `*length` must be non-zero. The null test on `length` has to come before it is
    // read.
    if (buffer == nullptr || length == nullptr || *length == 0) {
        return false;
    }
    velandrix::WriteListText(text, buffer, length);
    return true;
}

velandrix::AbsoluteOptions OptionsOf(int32_t param1, int32_t zoomMode, uint8_t counterClockwise) {
    // The two flags are read differently: only zoomMode 0 sets the second option, and only
    // counterClockwise 1 sets the third. A counterClockwise of 2 therefore counts as false.
    return velandrix::AbsoluteOptions{param1, zoomMode == 0, counterClockwise == 1};
}

// PTZGetAbsPTZCommandByUnit's guarded call, out of line with the export's own arguments so that
// the export's short path ends in a jump to it.
[[gnu::noinline]] uint8_t AbsoluteByUnits(CPTZInterface* h, const char* name, int32_t param1,
                                          int32_t zoomMode, uint8_t counterClockwise, int32_t pan,
                                          int32_t tilt, int32_t zoom, uint8_t* buffer,
                                          int32_t* length) {
    return Guarded(h, [&](Camera& c) VELANDRIX_HOT {
        return name != nullptr && buffer != nullptr && length != nullptr &&
               WriteLength(
                   c.AbsoluteByUnitsInto(name, {pan, tilt, zoom},
                                         OptionsOf(param1, zoomMode, counterClockwise), buffer),
                   length);
    });
}

static_assert(VELANDRIX_MOTION_FRAMES == velandrix::VelocityCommands::kMaxFrames &&
                  VELANDRIX_MOTION_BYTES >=
                      velandrix::VelocityCommands::kMaxFrames * velandrix::kMaxTextCommandLength,
              "the header's room is that of the frames of a motion");

}  // namespace

extern "C" {

CPTZInterface* PTZOpenInterface(void) {
    // When memory runs out the nothrow form gives a null handle, which the guarded functions
    // answer with 0.
    return new (std::nothrow) CPTZInterface();
}

void PTZCloseInterface(CPTZInterface* h) {
    // Deleting null does nothing, so a failed open may be closed too. Any other handle must come
    // from PTZOpenInterface and is invalid afterwards.
    delete h;
}

uint8_t PTZLoadProtocolRS(CPTZInterface* h, int32_t deviceAddress, const char* name) {
    return Guarded(h, [&](Camera& c) { return c.LoadBuiltIn(TextOrEmpty(name), deviceAddress); });
}

uint8_t PTZLoadProtocolFile(CPTZInterface* h, int32_t deviceAddress, const char* path) {
    return Guarded(h, [&](Camera& c) { return c.LoadFile(TextOrEmpty(path), deviceAddress); });
}

uint8_t PTZUnloadProtocol(CPTZInterface* h) {
    // Unlike the other exports, a null handle counts as success here, since there is nothing to
    // unload.
    return h == nullptr ? 1 : Guarded(h, [](Camera& c) {
        c.Unload();
        return true;
    });
}

uint8_t PTZGetCommand(CPTZInterface* h, int32_t functionId, int32_t address, int32_t param1,
                      int32_t /*param2*/, uint8_t* buffer, int32_t* length) {
    return Guarded(h, [&](Camera& c) VELANDRIX_HOT {
        return buffer != nullptr && length != nullptr &&
               WriteFrame(c.CommandView(functionId, address, param1), buffer, length);
    });
}

uint8_t PTZGetCommandExt(CPTZInterface* h, const char* functionName, int32_t address,
                         int32_t param1, int32_t param2, uint8_t* buffer, int32_t* length) {
    // A function's name read as two words is found in the table of their words; where the
    // camera keeps its command built for the address, the copy is a path that calls nothing and
    // throws nothing, so that it saves no registers. Any other goes on to the guarded call, with
    // the same arguments.
    velandrix::ShortName name;
    int32_t functionId;
    int32_t sharing;
    if (h != nullptr && functionName != nullptr && buffer != nullptr && length != nullptr &&
        velandrix::ReadShortName(functionName, name) &&
        velandrix::FunctionIdsOf(name, functionId, sharing)) {
        if (const auto frame = h->camera.KeptCommandView(functionId, address, param1)) {
            return WriteFrame(frame, buffer, length) ? 1 : 0;
        }
    }
    return CommandOfName(h, functionName, address, param1, param2, buffer, length);
}

uint8_t PTZGetCommandStr(CPTZInterface* h, int32_t functionId, char* name) {
    // The name comes from a free function, not from the camera, so no definition has to be loaded;
    // the handle must still be non-null.
    return Guarded(h,
                   [&](Camera&) { return WriteName(velandrix::FunctionName(functionId), name); });
}

uint8_t PTZEnumerateFunction(CPTZInterface* h, char* buffer, uint32_t* length) {
    return Guarded(h, [&](Camera& c) { return WriteList(c.GroupListText(), buffer, length); });
}

void PTZDegreeToUnit(CPTZInterface* h, float pan, float tilt, float zoom, int32_t* panUnit,
                     int32_t* tiltUnit, int32_t* zoomUnit) {
    // The guard's result is dropped because the function returns nothing: on a failure the caller
    // sees only that its outputs are unchanged.
    Guarded(h, [&](Camera& c) {
        if (panUnit == nullptr || tiltUnit == nullptr || zoomUnit == nullptr) {
            return false;
        }
        // The conversion finishes before the first output is written, so an exception in it leaves
        // all three as they were.
        const velandrix::Units units = c.ToUnits({pan, tilt, zoom});
        *panUnit = units.pan;
        *tiltUnit = units.tilt;
        *zoomUnit = units.zoom;
        return true;
    });
}

void PTZUnitToDegree(CPTZInterface* h, int32_t panUnit, int32_t tiltUnit, int32_t zoomUnit,
                     float* pan, float* tilt, float* zoom) {
    Guarded(h, [&](Camera& c) {
        if (pan == nullptr || tilt == nullptr || zoom == nullptr) {
            return false;
        }
        const velandrix::Degrees degrees = c.ToDegrees({panUnit, tiltUnit, zoomUnit});
        *pan = degrees.pan;
        *tilt = degrees.tilt;
        *zoom = degrees.zoom;
        return true;
    });
}

uint8_t PTZGetAbsPTZCommand(CPTZInterface* h, const char* name, int32_t param1, int32_t zoomMode,
                            uint8_t counterClockwise, float pan, float tilt, float zoom,
                            uint8_t* buffer, int32_t* length) {
    return Guarded(h, [&](Camera& c) VELANDRIX_HOT {
        return name != nullptr && buffer != nullptr && length != nullptr &&
               WriteLength(c.AbsoluteInto(name, {pan, tilt, zoom},
                                          OptionsOf(param1, zoomMode, counterClockwise), buffer),
                           length);
    });
}

uint8_t PTZGetAbsPTZCommandByUnit(CPTZInterface* h, const char* name, int32_t param1,
                                  int32_t zoomMode, uint8_t counterClockwise, int32_t pan,
                                  int32_t tilt, int32_t zoom, uint8_t* buffer, int32_t* length) {
    // A template compiled before whose commands are its fixed bytes and nibble runs is built on
    // a path that calls nothing and throws nothing, so that it saves no registers; any other
    // goes on to the guarded call, with the same arguments.
    if (h != nullptr && name != nullptr && buffer != nullptr && length != nullptr &&
        WriteLength(
            h->camera.KnownAbsoluteByUnitsInto(
                name, {pan, tilt, zoom}, OptionsOf(param1, zoomMode, counterClockwise), buffer),
            length)) {
        return 1;
    }
    return AbsoluteByUnits(h, name, param1, zoomMode, counterClockwise, pan, tilt, zoom, buffer,
                           length);
}

uint8_t PTZGetRequestAbsPTZCommand(CPTZInterface* h, int32_t param1, uint8_t* buffer,
                                   int32_t* length) {
    return Guarded(h, [&](Camera& c) VELANDRIX_HOT {
        return buffer != nullptr && length != nullptr &&
               WriteFrame(c.PositionRequestView(param1), buffer, length);
    });
}

uint8_t PTZGetUnitFromBuffer(CPTZInterface* h, const uint8_t* data, int32_t count, int32_t* pan,
                             int32_t* tilt, int32_t* zoom) {
    return Guarded(h, [&](Camera& c) VELANDRIX_HOT {
        // The least of the four pointers is null where any is: one test for them all.
        const uintptr_t least =
            std::min({reinterpret_cast<uintptr_t>(data), reinterpret_cast<uintptr_t>(pan),
                      reinterpret_cast<uintptr_t>(tilt), reinterpret_cast<uintptr_t>(zoom)});
        if (least == 0 || count <= 0) {
            return false;
        }
        return c.ReplyInto(data, static_cast<std::size_t>(count), pan, tilt, zoom);
    });
}

uint8_t PTZEnumerateVender(CPTZInterface* h, char* buffer, uint32_t* length) {
    return Guarded(h,
                   [&](Camera&) { return WriteList(velandrix::VendorListText(), buffer, length); });
}

uint8_t PTZEnumerateProtocol(CPTZInterface* h, const char* vendor, char* buffer, uint32_t* length) {
    return Guarded(h, [&](Camera&) {
        return vendor != nullptr && WriteList(velandrix::ProtocolListText(vendor), buffer, length);
    });
}

uint8_t PTZGetVenderStr(CPTZInterface* h, int32_t index, char* name) {
    return Guarded(h, [&](Camera&) { return WriteName(velandrix::VendorOfIndex(index), name); });
}

uint8_t PTZGetProtocolStr(CPTZInterface* h, int32_t index, char* name) {
    return Guarded(h, [&](Camera&) { return WriteName(velandrix::ProtocolOfIndex(index), name); });
}

uint8_t PTZGetVenderProtocolStr(CPTZInterface* h, int32_t index, char* name) {
    return Guarded(h,
                   [&](Camera&) { return WriteName(velandrix::DefinitionOfIndex(index), name); });
}

uint8_t velandrix_load_text(CPTZInterface* h, int32_t deviceAddress, const char* text,
                            uint32_t size) {
    return Guarded(h, [&](Camera& c) {
        // The size is explicit, so the text needs no terminating NUL and may contain NUL bytes. A
        // null text is taken as empty, whatever the size says.
        return c.LoadText(text == nullptr ? std::string_view() : std::string_view(text, size),
                          deviceAddress);
    });
}

uint8_t velandrix_last_load_error(CPTZInterface* h, uint32_t* line, char* reason,
                                  uint32_t* length) {
    return Guarded(h, [&](Camera& c) {
        const std::optional<velandrix::LoadError>& error = c.LastLoadError();
        if (!error || line == nullptr || !WriteList(error->reason, reason, length)) {
            return false;
        }
        *line = error->line;
        return true;
    });
}

uint8_t velandrix_functions(CPTZInterface* h, char* buffer, uint32_t* length) {
    return Guarded(h, [&](Camera& c) {
        return WriteList(velandrix::FunctionListText(c.Functions()), buffer, length);
    });
}

uint8_t velandrix_velocity(CPTZInterface* h, int32_t address, float pan, float tilt, float zoom,
                           uint8_t* buffer, int32_t* lengths, int32_t* count) {
    return Guarded(h, [&](Camera& c) {
        if (buffer == nullptr || lengths == nullptr || count == nullptr) {
            return false;
        }
        const velandrix::VelocityCommands::MotionView* motion =
            c.VelocityView(address, velandrix::Velocity{pan, tilt, zoom});
        if (motion == nullptr) {
            return false;
        }
        // The frames stand one after another, without terminators.
        for (std::size_t i = 0; i < motion->count; ++i) {
            const auto length = static_cast<std::size_t>(motion->lengths[i]);
            if (length <= velandrix::kByteStoreSize) {
                velandrix::CopyCommandBytes(buffer, motion->Frame(i), length);
            } else {
                std::memcpy(buffer, motion->Frame(i), length);  // a text command
            }
            buffer += length;
            lengths[i] = motion->lengths[i];
        }
        *count = static_cast<int32_t>(motion->count);
        return true;
    });
}

// It takes no handle, so it can be called before any interface is opened.
const char* velandrix_version(void) {
    return VELANDRIX_VERSION;
}

}  // extern "C"
