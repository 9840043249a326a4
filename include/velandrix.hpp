// velandrix.hpp: the C library of velandrix.h for C++17 hosts, header only.
//
// velandrix::Interface owns one interface handle and closes it when it goes; it can be moved, not
// copied. Commands come back as std::vector<uint8_t>, names and lists as std::string; where the
// library answers "not done" (result 0) a result is an empty std::optional. The wrapper calls
// only the C functions of velandrix.h and velandrix_ext.h, which throw nothing and call nothing
// back, so no exception crosses the C boundary; the wrapper's own code throws only what the
// standard library throws when memory runs out (std::bad_alloc).
//
//     velandrix::Interface camera;
//     if (camera.LoadBuiltIn("Pelco_Pelco-D")) {
//         auto bytes = camera.Command("PANLEFT", 5, 1);  // FF 05 00 04 0C 00 15
//     }
//
// The rules of velandrix.h hold: calls on one object must not overlap; objects share nothing
// and may be used on different threads at once.
#ifndef VELANDRIX_HPP
#define VELANDRIX_HPP

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velandrix.h"
#include "velandrix_ext.h"
#include "velandrix_types.hpp"

namespace velandrix {

using Bytes = std::vector<uint8_t>;

// What a position reply held, in device units; an axis without a frame in the reply is empty.
struct Position {
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> zoom;
};

// One function of the loaded definition: a name of its command sections, its first function
// identifier (2..40; 0 for a name without one), the first section it stands in, and the first
// parameters of its lines, ascending.
struct Function {
    std::string name;
    int32_t id = 0;
    std::string group;
    std::vector<int32_t> parameters;

    friend bool operator==(const Function& a, const Function& b) {
        return a.name == b.name && a.id == b.id && a.group == b.group &&
               a.parameters == b.parameters;
    }
    friend bool operator!=(const Function& a, const Function& b) { return !(a == b); }
};

class Interface {
  public:
    // Room for the longest command of any command type: a text command of a 1023-character line
    // and its NUL fit, and so do the 127 bytes of a relative and the 128 of an absolute command.
    static constexpr std::size_t kCommandRoom = 1024;

    // Opens a handle with nothing loaded. When no memory can be had the object holds no handle
    // (it tests false) and every call answers "not done", as a moved-from object does.
    Interface() noexcept : handle_(PTZOpenInterface()) {}
    ~Interface() { PTZCloseInterface(handle_); }

    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;
    Interface(Interface&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Interface& operator=(Interface&& other) noexcept {
        if (this != &other) {
            PTZCloseInterface(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }

    explicit operator bool() const noexcept { return handle_ != nullptr; }
    // The C handle, for the functions of velandrix.h and velandrix_ext.h; it stays owned by this
    // object.
    CPTZInterface* Native() const noexcept { return handle_; }

    // Loads a built-in definition by name (ASCII case ignored: "Pelco_Pelco-D") or a definition
    // file. deviceAddress is the camera address of absolute commands and position requests.
    // Whatever was loaded before is dropped first, also when the load fails.
    bool LoadBuiltIn(const std::string& name, int32_t deviceAddress = 1) noexcept {
        return PTZLoadProtocolRS(handle_, deviceAddress, name.c_str()) == 1;
    }
    bool LoadFile(const std::filesystem::path& path, int32_t deviceAddress = 1) {
        return PTZLoadProtocolFile(handle_, deviceAddress, path.string().c_str()) == 1;
    }
    // Loads a definition held in memory, as LoadFile loads a file; the text need not end with a
    // NUL. A text of 4 GiB or more is not read: what was loaded is dropped and the answer is
    // false.
    bool LoadText(std::string_view text, int32_t deviceAddress = 1) noexcept {
        if (text.size() > std::numeric_limits<uint32_t>::max()) {
            Unload();
            return false;
        }
        return velandrix_load_text(handle_, deviceAddress, text.data(),
                                   static_cast<uint32_t>(text.size())) == 1;
    }
    void Unload() noexcept { PTZUnloadProtocol(handle_); }

    // Why the last load failed: for a file that cannot be read line 0 and the system's reason
    // ("No such file or directory"), for a refused line its number and what is wrong with it.
    // Empty when the last load succeeded or nothing was loaded yet.
    std::optional<LoadError> LastLoadError() {
        LoadError error;
        std::optional<std::string> reason = ReadText([&](char* buffer, uint32_t* length) {
            return velandrix_last_load_error(handle_, &error.line, buffer, length);
        });
        if (!reason) {
            return std::nullopt;
        }
        error.reason = std::move(*reason);
        return error;
    }

    // The command of a function, by identifier (2..40) or by the name the definition gives it,
    // for camera `address` and first parameter `parameter`. For a definition of text commands
    // (command type 2) the bytes are the text's characters, without a terminator.
    std::optional<Bytes> Command(int32_t functionId, int32_t address, int32_t parameter) {
        return Built([&](uint8_t* buffer, int32_t* length) {
            return PTZGetCommand(handle_, functionId, address, parameter, 0, buffer, length);
        });
    }
    std::optional<Bytes> Command(const std::string& functionName, int32_t address,
                                 int32_t parameter) {
        return Built([&](uint8_t* buffer, int32_t* length) {
            return PTZGetCommandExt(handle_, functionName.c_str(), address, parameter, 0, buffer,
                                    length);
        });
    }

    // The frames that start the motion of `velocity` for camera `address`, to be sent in order:
    // the pan-tilt frame and the zoom frame of the axes that move, or for a velocity of 0 the
    // stops (see velandrix_velocity). A text command's frame is its characters.
    std::optional<std::vector<Bytes>> VelocityFrames(int32_t address, const Velocity& velocity) {
        std::vector<uint8_t> buffer(VELANDRIX_MOTION_BYTES);
        std::array<int32_t, VELANDRIX_MOTION_FRAMES> lengths{};
        int32_t count = 0;
        if (!velandrix_velocity(handle_, address, velocity.pan, velocity.tilt, velocity.zoom,
                                buffer.data(), lengths.data(), &count)) {
            return std::nullopt;
        }
        std::vector<Bytes> frames;
        std::size_t at = 0;
        for (int32_t i = 0; i < count; ++i) {
            const auto length = static_cast<std::size_t>(lengths[static_cast<std::size_t>(i)]);
            frames.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(at),
                                buffer.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        }
        return frames;
    }

    // The name of a function identifier (2..40), loaded definition or not.
    std::optional<std::string> FunctionName(int32_t functionId) {
        return ReadName([&](char* name) { return PTZGetCommandStr(handle_, functionId, name); });
    }

    // The function groups that the loaded definition declares (its PANEL attribute).
    std::vector<std::string> FunctionGroups() {
        return ReadList([&](char* buffer, uint32_t* length) {
            return PTZEnumerateFunction(handle_, buffer, length);
        });
    }

    // The functions of the loaded definition, in the order their names first stand in the text;
    // empty when nothing is loaded.
    std::vector<Function> Functions() {
        const std::optional<std::string> text = ReadText([&](char* buffer, uint32_t* length) {
            return velandrix_functions(handle_, buffer, length);
        });
        return text ? ParseFunctions(*text) : std::vector<Function>{};
    }

    // The version of the library ("1.0.0"), with or without a handle.
    static std::string_view Version() noexcept { return velandrix_version(); }

    // Conversions by the ranges of the loaded definition.
    Units DegreesToUnits(const Degrees& degrees) noexcept {
        Units units;
        PTZDegreeToUnit(handle_, degrees.pan, degrees.tilt, degrees.zoom, &units.pan, &units.tilt,
                        &units.zoom);
        return units;
    }
    Degrees UnitsToDegrees(const Units& units) noexcept {
        Degrees degrees;
        PTZUnitToDegree(handle_, units.pan, units.tilt, units.zoom, &degrees.pan, &degrees.tilt,
                        &degrees.zoom);
        return degrees;
    }

    // The absolute-position command `name` ("SETABSOLUTEPTZ") for a target in degrees and
    // percent, or in device units.
    std::optional<Bytes> Absolute(const std::string& name, const Degrees& target,
                                  const AbsoluteOptions& options = {}) {
        return Built([&](uint8_t* buffer, int32_t* length) {
            return PTZGetAbsPTZCommand(handle_, name.c_str(), options.parameter, ZoomMode(options),
                                       options.counterClockwise, target.pan, target.tilt,
                                       target.zoom, buffer, length);
        });
    }
    std::optional<Bytes> Absolute(const std::string& name, const Units& target,
                                  const AbsoluteOptions& options = {}) {
        return Built([&](uint8_t* buffer, int32_t* length) {
            return PTZGetAbsPTZCommandByUnit(handle_, name.c_str(), options.parameter,
                                             ZoomMode(options), options.counterClockwise,
                                             target.pan, target.tilt, target.zoom, buffer, length);
        });
    }

    // The position request (the REQUESTABSOLUTEPTZ line of first parameter `parameter`).
    std::optional<Bytes> Request(int32_t parameter = 0) {
        return Built([&](uint8_t* buffer, int32_t* length) {
            return PTZGetRequestAbsPTZCommand(handle_, parameter, buffer, length);
        });
    }

    // Decodes the position reply frames in the received bytes. Empty for no bytes at all (or
    // more than the library reads in one call, 2^31 - 1).
    std::optional<Position> Reply(const uint8_t* data, std::size_t count) noexcept {
        if (count > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
            return std::nullopt;
        }
        // The library writes only the axes whose frame it found. Two calls that start from
        // different values tell them apart: a written axis holds the same value after both.
        Units first{kUnwritten.first, kUnwritten.first, kUnwritten.first};
        Units second{kUnwritten.second, kUnwritten.second, kUnwritten.second};
        const auto n = static_cast<int32_t>(count);
        if (!PTZGetUnitFromBuffer(handle_, data, n, &first.pan, &first.tilt, &first.zoom) ||
            !PTZGetUnitFromBuffer(handle_, data, n, &second.pan, &second.tilt, &second.zoom)) {
            return std::nullopt;
        }
        return Position{Found(first.pan, second.pan), Found(first.tilt, second.tilt),
                        Found(first.zoom, second.zoom)};
    }
    std::optional<Position> Reply(const Bytes& data) noexcept {
        return Reply(data.data(), data.size());
    }

    // The catalogue: vendors, the protocols of the first vendor whose name begins with `vendor`
    // (case matters), and the names of the catalogue indexes.
    std::vector<std::string> Vendors() {
        return ReadList([&](char* buffer, uint32_t* length) {
            return PTZEnumerateVender(handle_, buffer, length);
        });
    }
    std::vector<std::string> Protocols(const std::string& vendor) {
        return ReadList([&](char* buffer, uint32_t* length) {
            return PTZEnumerateProtocol(handle_, vendor.c_str(), buffer, length);
        });
    }
    std::optional<std::string> VendorName(int32_t index) {
        return ReadName([&](char* name) { return PTZGetVenderStr(handle_, index, name); });
    }
    std::optional<std::string> ProtocolName(int32_t index) {
        return ReadName([&](char* name) { return PTZGetProtocolStr(handle_, index, name); });
    }
    std::optional<std::string> DefinitionName(int32_t index) {
        return ReadName([&](char* name) { return PTZGetVenderProtocolStr(handle_, index, name); });
    }

  private:
    static constexpr std::pair<int32_t, int32_t> kUnwritten{std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()};
    // Room for every name the library writes: function names need 14 bytes, catalogue names 20.
    static constexpr std::size_t kNameRoom = 32;
    static constexpr std::size_t kFirstListRoom = 256;

    static int32_t ZoomMode(const AbsoluteOptions& options) { return options.zoomTable ? 0 : 1; }

    static std::optional<int32_t> Found(int32_t first, int32_t second) {
        return first == second ? std::optional<int32_t>(first) : std::nullopt;
    }

    template <typename Call>
    static std::optional<Bytes> Built(Call call) {
        std::array<uint8_t, kCommandRoom> buffer;
        int32_t length = 0;
        if (!call(buffer.data(), &length)) {
            return std::nullopt;
        }
        return Bytes(buffer.begin(), buffer.begin() + length);
    }

    template <typename Call>
    static std::optional<std::string> ReadName(Call call) {
        std::array<char, kNameRoom> name{};
        if (!call(name.data())) {
            return std::nullopt;
        }
        return std::string(name.data());
    }

    // A text written by the list buffer rule. A text that filled the whole buffer may have been
    // cut, so it is read again with twice the room. Empty when the library answers "not done".
    template <typename Call>
    static std::optional<std::string> ReadText(Call call) {
        std::string text(kFirstListRoom, '\0');
        for (;;) {
            auto length = static_cast<uint32_t>(text.size());
            if (!call(text.data(), &length)) {
                return std::nullopt;
            }
            if (length < text.size()) {
                text.resize(length - 1);
                return text;
            }
            text.resize(text.size() * 2);
        }
    }

    // A list text ("3,PANTILT,ZOOM,FOCUS") as its items.
    template <typename Call>
    static std::vector<std::string> ReadList(Call call) {
        const std::optional<std::string> text = ReadText(call);
        std::vector<std::string> items;
        std::size_t start = text ? text->find(',') : std::string::npos;
        while (start != std::string::npos) {
            const std::size_t end = text->find(',', start + 1);
            items.push_back(text->substr(start + 1, end - (start + 1)));
            start = end;
        }
        return items;
    }

    // The items of a function list text ("2,PANLEFT;2;PANTILT;1 2 3,ZOOMSPEED;0;ZOOM;0"). Names
    // and groups may hold commas and groups semicolons, so an item's group ends at the first
    // semicolon followed by nothing but a run of parameters up to a comma or the end.
    static std::vector<Function> ParseFunctions(std::string_view text) {
        static constexpr std::string_view kParameterCharacters = "-0123456789 ";
        constexpr std::size_t kEnd = std::string_view::npos;
        std::vector<Function> functions;
        std::size_t at = text.find(',');
        while (at != kEnd) {
            const std::size_t nameEnd = text.find(';', at + 1);
            const std::size_t idEnd = nameEnd == kEnd ? kEnd : text.find(';', nameEnd + 1);
            std::size_t groupEnd = idEnd;
            std::size_t itemEnd = kEnd;
            do {
                groupEnd = groupEnd == kEnd ? kEnd : text.find(';', groupEnd + 1);
                if (groupEnd == kEnd) {
                    return functions;  // not a list text of velandrix_functions
                }
                itemEnd = text.find_first_not_of(kParameterCharacters, groupEnd + 1);
            } while (itemEnd != kEnd && text[itemEnd] != ',');
            Function function;
            function.name = std::string(Between(text, at, nameEnd));
            function.id = Number(Between(text, nameEnd, idEnd));
            function.group = std::string(Between(text, idEnd, groupEnd));
            function.parameters = Numbers(Between(text, groupEnd, itemEnd));
            functions.push_back(std::move(function));
            at = itemEnd;
        }
        return functions;
    }

    // The characters after the separator at `separator` up to `end` (npos: the end of the text).
    static std::string_view Between(std::string_view text, std::size_t separator, std::size_t end) {
        const std::size_t start = separator + 1;
        return text.substr(start, end == std::string_view::npos ? end : end - start);
    }

    // The decimal number of a text ("-3"); 0 for an empty one.
    static int32_t Number(std::string_view text) {
        int32_t number = 0;
        std::from_chars(text.data(), text.data() + text.size(), number);
        return number;
    }

    // The numbers of a text of decimal numbers separated by blanks ("1 2 -3").
    static std::vector<int32_t> Numbers(std::string_view text) {
        std::vector<int32_t> numbers;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t blank = std::min(text.find(' ', start), text.size());
            numbers.push_back(Number(text.substr(start, blank - start)));
            start = blank + 1;
        }
        return numbers;
    }

    CPTZInterface* handle_;
};

}  // namespace velandrix

#endif  // VELANDRIX_HPP
