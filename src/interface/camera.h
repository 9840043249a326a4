// The C++ interface to the core: one loaded definition for one camera, and every service the
// library offers, with results as values. The C exports (exports.cpp) and every tool above the
// library use the core through this header only.
//
//     velandrix::Camera camera;
//     if (camera.LoadBuiltIn("Pelco_Pelco-D")) {
//         std::optional<velandrix::Frame> left = camera.Command("PANLEFT", 5, 1);
//     }                                                    // FF 05 00 04 0C 00 15
//
// A Camera shares nothing with another and may be used on its own thread; calls on one Camera
// must not overlap (conversions, absolute commands and reply decoding fill caches of the handle).
#ifndef VELANDRIX_INTERFACE_CAMERA_H
#define VELANDRIX_INTERFACE_CAMERA_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute_names.h"
#include "catalogue/vendor_catalogue.h"
#include "command/command_assembler.h"
#include "command/function_catalogue.h"
#include "command/move_table.h"
#include "command/velocity.h"
#include "definition/protocol.h"
#include "position/absolute_command.h"
#include "position/axis_converter.h"
#include "position/position_reply.h"
#include "velandrix_types.hpp"

// Degrees, Units, AbsoluteOptions and LoadError come from velandrix_types.hpp, which the hosts'
// wrapper (velandrix.hpp) shares: a file may include both.
namespace velandrix {

// The room of the longest command of any command type: a text command of a full definition line
// and its NUL.
constexpr std::size_t kMaxFrameBytes = kMaxTextCommandLength + 1;

// The bytes of one command, absolute command or position request; for a text command (command
// type 2) its characters, followed by a NUL that size() does not count.
class Frame {
  public:
    // The bytes are left unset: a frame is filled where it is made.
    Frame() noexcept {}

    const uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return size_; }
    const uint8_t* begin() const { return bytes_.data(); }
    const uint8_t* end() const { return bytes_.data() + size_; }
    uint8_t operator[](std::size_t i) const { return bytes_[i]; }
    bool IsText() const { return text_; }
    std::string_view Text() const {
        return std::string_view(reinterpret_cast<const char*>(bytes_.data()), size_);
    }
    std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(begin(), end()); }

    // For the code that fills a frame: the room, then the count written into it.
    uint8_t* Room() { return bytes_.data(); }
    void SetSize(std::size_t size, bool text) {
        size_ = static_cast<uint16_t>(size);
        text_ = text;
    }

  private:
    std::array<uint8_t, kMaxFrameBytes> bytes_;
    uint16_t size_ = 0;
    bool text_ = false;
};

// The frames that start a motion, to be sent in order: the pan-tilt frame and the zoom frame of
// the axes that move, or the stops.
struct Motion {
    // The frames are left unset: a motion is filled where it is made.
    Motion() noexcept {}

    std::array<Frame, VelocityCommands::kMaxFrames> frames;
    std::size_t count = 0;

    const Frame* begin() const { return frames.data(); }
    const Frame* end() const { return frames.data() + count; }
    std::size_t size() const { return count; }
    const Frame& operator[](std::size_t i) const { return frames[i]; }
};

// The bytes of a command as the camera holds them, valid until the next call on the camera;
// for a text command its characters, followed by a NUL that `size` does not count.
struct FrameView {
    const uint8_t* data;
    std::size_t size;
    bool text;
};

// A run of camera addresses, lowest to highest.
struct AddressSpan {
    int64_t lowest = 0;
    int64_t highest = 0;
};

// What a position reply held: the units of each axis whose frame was found.
using ReplyUnits = PositionUnits;

// What the lines of a function name give.
enum class FunctionKind {
    kCommand,    // relative commands, built by Command
    kTemplate,   // a line holds a placeholder: built by Absolute or PositionRequest, or a reply
    kZoomTable,  // ABSZOOM, the rows of the zoom table
    kVelocity,   // a line holds a speed placeholder (P_SP, T_SP, Z_SP): built by VelocityFrames
};

// One function of a definition: a name of its command sections (every section but ATTRIBUTES),
// with the function identifiers that name it (none for names outside the fixed set), the sections
// it stands in, the first parameters of its lines (ascending, each once) and its lines.
struct FunctionInfo {
    std::string name;
    std::vector<int32_t> ids;
    std::vector<std::string> groups;
    std::vector<int32_t> parameters;
    std::vector<LineId> lines;  // in text order
    FunctionKind kind = FunctionKind::kCommand;
};

class Camera {
  public:
    // Each load drops what was loaded before, also when it fails. `deviceAddress` is the camera
    // address that absolute commands and position requests carry. True when the whole
    // definition was read; otherwise LastLoadError() says why, and the lines before the one at
    // fault stay loaded, answering lookups.
    bool LoadBuiltIn(std::string_view name, int32_t deviceAddress = 1);
    bool LoadFile(std::string_view path, int32_t deviceAddress = 1);
    bool LoadText(std::string_view text, int32_t deviceAddress = 1);
    void Unload();
    // Empty after a successful load and before any load.
    const std::optional<LoadError>& LastLoadError() const { return loadError_; }
    // The name given to the last load: a built-in name as asked for, or the file's path.
    const std::string& Name() const { return definition_.Name(); }
    int32_t DeviceAddress() const { return deviceAddress_; }
    int32_t CommandType() const { return commandType_; }
    // The attribute texts that commands are built with, as cached at the last successful load
    // (empty after a failed load or an unload); valid until the next load or unload.
    std::string_view ChecksumText() const { return checksumText_; }
    std::string_view AddressPositionText() const { return addressPositionText_; }
    std::string_view AddressStartText() const { return addressStartText_; }

    // The relative command of a function identifier (2..40) or of a function name (as the
    // definition writes it, at most 127 characters) for camera `address` with first parameter
    // `parameter`; empty when the definition gives none.
    std::optional<Frame> Command(int32_t functionId, int32_t address, int32_t parameter) {
        std::optional<Frame> frame(std::in_place);
        int32_t length = 0;
        if (!commands_.AssembleFunction(definition_, functionId, address, parameter, frame->Room(),
                                        &length)) {
            frame.reset();
        } else {
            frame->SetSize(static_cast<std::size_t>(length), commandType_ == 2);
        }
        return frame;
    }
    std::optional<Frame> Command(std::string_view name, int32_t address, int32_t parameter);
    // The same as a view of the camera's own copy, which a command sent again to the same camera
    // takes without building it: for a caller that copies the bytes out at once.
    std::optional<FrameView> CommandView(int32_t functionId, int32_t address, int32_t parameter) {
        if (const std::optional<FrameView> kept = KeptCommandView(functionId, address, parameter)) {
            return kept;
        }
        return BuildCommandView(functionId, address, parameter);
    }
    // The same where the camera keeps the command built for the address, which calls nothing;
    // empty otherwise (CommandView then builds it).
    std::optional<FrameView> KeptCommandView(int32_t functionId, int32_t address,
                                             int32_t parameter) {
        if (const CommandTable::Entry* kept =
                commands_.KeptFunction(functionId, address, parameter)) {
            return FrameView{kept->held, kept->count, false};
        }
        return std::nullopt;
    }
    // The same by a function name, which a function identifier's name resolves to through the
    // identifier's table.
    std::optional<FrameView> CommandView(NameKey name, int32_t address, int32_t parameter) {
        int32_t functionId;
        int32_t sharing;
        if (name.Name().size() <= kMaxFunctionNameLength &&
            FunctionIdsOf(name, functionId, sharing)) {
            return CommandView(functionId, address, parameter);
        }
        return BuildCommandView(name, address, parameter);
    }

    // The frames that start the motion of `velocity` for camera `address`: for the pan-tilt
    // axes one of the eight directions, for zoom in or out, each from the direction's
    // variable-speed line (VPANLEFT ...) with each axis's speed in proportion to its component,
    // or where the definition has none from its line of the nearest fixed speed; pan-tilt first
    // (one frame of both where one stop ends every axis, as each frame then sets them all).
    // A velocity of 0 on every axis gives the stops of pan-tilt and of zoom. Empty for a
    // component outside -1..1 (or not a number), an address the definition does not carry, and
    // a motion whose frames the definition does not build.
    std::optional<Motion> VelocityFrames(int32_t address, const Velocity& velocity);
    // The same as a view of the camera's own copy, valid until the next call on the camera: for
    // a caller that copies the bytes out at once. The motion asked for last is kept, and asked
    // for again it is not built anew.
    const VelocityCommands::MotionView* VelocityView(int32_t address, const Velocity& velocity) {
        return velocities_.Assemble(definition_, commands_, address, velocity.pan, velocity.tilt,
                                    velocity.zoom);
    }

    // The speeds the definition gives an axis (PSPEED, TSPEED, ZSPEED: lowest, highest and a
    // turbo byte), which VelocityFrames writes; empty for an axis without its range.
    std::optional<SpeedRange> SpeedsOf(SpeedAxis axis) const {
        return SpeedRangeOf(definition_, axis);
    }

    // Degrees and zoom percent to device units and back, by the ranges of the definition (read
    // at the first conversion after a load).
    Units ToUnits(const Degrees& degrees);
    Degrees ToDegrees(const Units& units);
    // Whether the definition gives the axis a unit range (without one, degrees mean nothing).
    bool HasRange(Axis axis) const;
    // A move by `move` degrees and zoom percent (a difference, not a position) in device units:
    // each axis's unit range per degree of its degree range (per percent of 100), signed and not
    // held inside the range; 0 for an axis without a range. For relative-move templates.
    Units MoveToUnits(const Degrees& move);

    // The absolute command `name` for a target in degrees and zoom percent, or in device units
    // (only their low 16 bits are sent); at most 128 bytes. Empty for no such line (in degrees
    // also an empty one) or a template that cannot be built.
    std::optional<Frame> Absolute(std::string_view name, const Degrees& target,
                                  const AbsoluteOptions& options);
    std::optional<Frame> AbsoluteByUnits(std::string_view name, const Units& target,
                                         const AbsoluteOptions& options) const;
    // The same written into `out`, for a NUL-terminated name (not null) and a caller that
    // gives room for the command's bytes (only they are written, nothing when there is no
    // command): its length. A template compiled before is found by the name's first bytes,
    // compared as words through its NUL.
    std::optional<std::size_t> AbsoluteInto(const char* name, const Degrees& target,
                                            const AbsoluteOptions& options, uint8_t* out) {
        const AbsoluteTemplate* compiled = TemplateOfText(name, options.parameter);
        if (compiled == nullptr || compiled->empty) {
            return std::nullopt;
        }
        return WriteAbsolute(compiled, RequestOf(ToUnits(target), options), out);
    }
    std::optional<std::size_t> AbsoluteByUnitsInto(const char* name, const Units& target,
                                                   const AbsoluteOptions& options, uint8_t* out) {
        return WriteAbsolute(TemplateOfText(name, options.parameter), RequestOf(target, options),
                             out);
    }
    // The same for a template compiled before whose commands BuildValueRuns builds straight
    // into `out` (see CompiledTemplate::WritesValueRunsOnly), found by the name's words: a path
    // that calls nothing, for the export. Empty where AbsoluteByUnitsInto has to build it.
    std::optional<std::size_t> KnownAbsoluteByUnitsInto(const char* name, const Units& target,
                                                        const AbsoluteOptions& options,
                                                        uint8_t* out) const {
        ShortName words;
        if (!ReadShortName(name, words)) {
            return std::nullopt;
        }
        for (const AbsoluteTemplate& known : templates_) {
            if (known.words == words && known.parameter == options.parameter) {
                if (!known.valueRunsInto) {
                    return std::nullopt;
                }
                return known.compiled.BuildValueRuns(RequestOf(target, options), out);
            }
        }
        return std::nullopt;
    }
    // The position request REQUESTABSOLUTEPTZ `parameter`.
    std::optional<Frame> PositionRequest(int32_t parameter) const;
    // The name of the position request's lines, and whether a name is that of a reply template
    // (GETABSOLUTEPAN, GETABSOLUTETILT, GETABSOLUTEZOOM), which Reply reads and nothing builds.
    static constexpr std::string_view kPositionRequest = names::kPositionRequest;
    static bool IsReplyTemplate(std::string_view name) {
        return name == names::kPanReply || name == names::kTiltReply || name == names::kZoomReply;
    }
    // The same as a view (see CommandView): a request whose bytes depend on nothing but the
    // device address is built once, at its first request after a load, and kept by its
    // parameter, so that a request after it is found without looking its line up.
    std::optional<FrameView> PositionRequestView(int32_t parameter) {
        const uint32_t index = static_cast<uint32_t>(parameter);
        if (index < keptRequests_.size() && keptRequests_[index].length != 0) {
            return FrameView{keptRequests_[index].bytes, keptRequests_[index].length, false};
        }
        return BuildPositionRequestView(parameter);
    }
    // The camera addresses the definition's commands carry as their own: those of its ADDRIDMAX
    // (beyond it Command and Absolute give nothing) and, where it names an address place, whose
    // address byte needs no wrap (the byte of a wrapping address is that of another camera).
    AddressSpan Addresses() const;
    // The units of each axis whose reply frame is in the `count` bytes at `data`; zoom table
    // bytes that no row holds give zoom 0 with `zoomWithoutRow` set.
    ReplyUnits Reply(const uint8_t* data, std::size_t count) {
        if (!replies_) {
            MakeReplyDecoder();
        }
        return replies_->Decode(definition_, deviceAddress_, data, count);
    }
    // The same written out: `*pan`, `*tilt` and `*zoom` take the units of the axes found and
    // keep their values otherwise; always true.
    bool ReplyInto(const uint8_t* data, std::size_t count, int32_t* pan, int32_t* tilt,
                   int32_t* zoom) {
        if (replies_ && replies_->IsCompiledFor(deviceAddress_)) {
            return replies_->DecodeCompiledInto(data, count, pan, tilt, zoom);
        }
        return UncompiledReplyInto(data, count, pan, tilt, zoom);
    }
    // Whether the definition describes any position reply.
    bool HasReplies() const;

    // The command that stops what function `name` sent with `parameter` starts, built for
    // camera `address`: the rule of command/move_table (FindMoveStop) over the commands this
    // definition builds. Empty when the definition has no way to stop it.
    std::optional<MoveStop> StopOf(std::string_view name, int32_t parameter, int32_t address);

    // The definition's function groups (its PANEL list), and their list text ("8,PANTILT,...",
    // "0" for none).
    std::vector<std::string> Groups() const;
    std::string GroupListText() const;
    // Every function name of the definition's command sections, in the order the names first
    // stand in the text.
    std::vector<FunctionInfo> Functions() const;

    // The parsed model, for the lookups of the core's own layers (the checker, the frame
    // identifier); valid until the next load or unload.
    const CProtocol& Definition() const { return definition_; }

  private:
    // The command built into lastFrame_, out of line so that the path of a kept command stays
    // short.
    std::optional<FrameView> BuildCommandView(int32_t functionId, int32_t address,
                                              int32_t parameter);
    std::optional<FrameView> BuildCommandView(NameKey name, int32_t address, int32_t parameter);
    // The frame lastFrame_ holds, as a view.
    std::optional<FrameView> LastFrameView() const;
    bool Load(bool parsed, int32_t deviceAddress);
    void CacheAttributes();
    // The relative command of a function name into a frame's room.
    bool AssembleNamed(std::string_view name, int32_t address, int32_t parameter, uint8_t* buffer,
                       int32_t* length);
    // A template line compiled at its first use, found again by its name and first parameter.
    struct AbsoluteTemplate {
        std::string_view name;  // the line's, in the definition's text
        int32_t parameter;
        ShortName words;  // kNoShortName for a name of more than kMaxShortNameLength characters
        bool empty;       // the line has no command text (a command in degrees needs one)
        bool usable;      // compiled with the load's address byte
        // Usable, and built by BuildValueRuns straight into the caller's room.
        bool valueRunsInto;
        CompiledTemplate compiled;
    };
    // The template `name` `parameter`, compiled at its first request; null when the definition
    // has no such line. The templates compiled before are looked at inline.
    const AbsoluteTemplate* TemplateOf(std::string_view name, int32_t parameter) const {
        for (const AbsoluteTemplate& known : templates_) {
            if (known.parameter == parameter && SameName(known.name, name)) {
                return &known;
            }
        }
        return CompileTemplate(name, parameter);
    }
    const AbsoluteTemplate* CompileTemplate(std::string_view name, int32_t parameter) const;
    // The same for a NUL-terminated name: a template compiled before is found by the name's
    // words (see ReadShortName).
    const AbsoluteTemplate* TemplateOfText(const char* name, int32_t parameter) const {
        ShortName words;
        if (ReadShortName(name, words)) {
            for (const AbsoluteTemplate& known : templates_) {
                if (known.words == words && known.parameter == parameter) {
                    return &known;
                }
            }
        }
        return TemplateOf(std::string_view(name), parameter);
    }
    static AbsoluteRequest RequestOf(const Units& target, const AbsoluteOptions& options) {
        return AbsoluteRequest{target.pan, target.tilt, target.zoom, options.zoomTable ? 0 : 1,
                               static_cast<uint8_t>(options.counterClockwise ? 1 : 0)};
    }
    // The command of a template (none for none, or one that cannot be built) into `out`: built
    // there when the template writes only its items, otherwise into lastFrame_ and copied.
    std::optional<std::size_t> WriteAbsolute(const AbsoluteTemplate* compiled,
                                             const AbsoluteRequest& request, uint8_t* out) {
        if (compiled == nullptr || !compiled->usable) {
            return std::nullopt;
        }
        const CompiledTemplate& plan = compiled->compiled;
        if (plan.WritesOnlyItsItems()) {
            return plan.Build(definition_, zoomRows_, request, out);
        }
        lastFrame_.emplace();
        const std::size_t size = plan.Build(definition_, zoomRows_, request, lastFrame_->Room());
        std::memcpy(out, lastFrame_->data(), size);
        return size;
    }

    // The address byte of absolute commands at this load; none when the definition cannot carry
    // the device address.
    std::optional<AddressByte> AbsoluteAddress() const;
    std::optional<Frame> BuildAbsolute(const AbsoluteTemplate* compiled,
                                       const AbsoluteRequest& request) const;
    // The request `parameter` built or copied from its compiled template, and kept when it is
    // constant.
    std::optional<FrameView> BuildPositionRequestView(int32_t parameter);
    // Made at the first decode: most hosts never decode a reply on most handles.
    void MakeReplyDecoder();
    // ReplyInto before the decoder's scan is compiled (the first call, which makes the decoder)
    // or where its patterns do not compile; out of line, so that the compiled scan's callers
    // keep nothing of their own.
    [[gnu::noinline]] bool UncompiledReplyInto(const uint8_t* data, std::size_t count, int32_t* pan,
                                               int32_t* tilt, int32_t* zoom);

    // Relative commands, prepared from the definition at each load; first, as commands are the
    // calls a host makes most.
    CommandAssembler commands_;
    CProtocol definition_;
    // What the variable-speed lines and fixed speeds give, read at the first velocity.
    VelocityCommands velocities_;
    std::string_view checksumText_;         // CHECKSUM at the last successful load
    std::string_view addressPositionText_;  // ADDRIDPOS
    std::string_view addressStartText_;     // ADDRIDSTART
    int32_t commandType_ = 0;               // of the last successful load
    int32_t deviceAddress_ = 0;             // given to the last load, for absolute commands
    std::optional<LoadError> loadError_;
    // Absolute positioning, emptied with the definition: the templates compiled so far (few: a
    // definition holds a handful) and the zoom rows they read, filled at their first use.
    CDegree2PTZunit axisConverter_;
    std::optional<AddressByte> absoluteAddress_;
    mutable std::vector<AbsoluteTemplate> templates_;
    mutable ZoomRowTable zoomRows_;
    // The reply patterns, made by the first decode: most hosts never decode a reply on most
    // handles.
    std::unique_ptr<PositionReplyDecoder> replies_;
    // The frame a view was last made of.
    std::optional<Frame> lastFrame_;
    // The constant position requests of the first parameters, copied at their first request;
    // a length of 0 until then.
    struct KeptRequest {
        uint8_t bytes[15];
        uint8_t length;
    };
    std::array<KeptRequest, 4> keptRequests_{};
};

// The name of a function identifier (2..40); empty for any other.
std::string_view FunctionName(int32_t functionId);
// The identifiers of a function name, ascending (two for BLC, DAYNIGHT and DAYNIGHTAUTO).
std::vector<int32_t> FunctionIds(std::string_view name);

// The catalogue of vendors, protocols and built-in definitions, independent of any Camera, adds
// these to the list texts and index names of catalogue/vendor_catalogue.h.
std::vector<std::string_view> Vendors();
// The protocols of the first vendor whose name begins with `prefix` (case matters).
std::vector<std::string_view> ProtocolsOf(std::string_view vendorPrefix);
// The stored names of the built-in definitions ("PELCO_PELCO-D"), sorted.
std::vector<std::string_view> BuiltInNames();
// The stored name ("PELCO_PELCO-D") of the built-in definition `name` (ASCII case ignored);
// empty when there is none.
std::optional<std::string_view> BuiltInStoredName(std::string_view name);
// The stored text of a built-in definition (ASCII case ignored); empty when there is none.
std::optional<std::string_view> BuiltInDefinitionText(std::string_view name);

// The version of the library, "1.0.0".
std::string_view LibraryVersion();

}  // namespace velandrix

#endif
