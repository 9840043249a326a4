// velandrix.hpp: the C library of velandrix.h for C++17 hosts, header only.
//
// velandrix::Interface owns one interface handle and closes it when it goes; it can be moved, not
// copied. Commands come back as std::vector<uint8_t>, names and lists as std::string; where the
// library answers "not done" (result 0) a result is an empty std::optional. The wrapper calls
// only the twenty C functions, which throw nothing and call nothing back, so no exception crosses
// the C boundary; the wrapper's own code throws only what the standard library throws when
// memory runs out (std::bad_alloc).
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velandrix.h"

namespace velandrix {

using Bytes = std::vector<uint8_t>;

// Pan and tilt in degrees from the lower end of the device's range, zoom in percent.
struct Degrees {
    float pan = 0.0f;
    float tilt = 0.0f;
    float zoom = 0.0f;
};

// Pan, tilt and zoom in device units.
struct Units {
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 0;
};

// What a position reply held, in device units; an axis without a frame in the reply is empty.
struct Position {
    std::optional<int32_t> pan;
    std::optional<int32_t> tilt;
    std::optional<int32_t> zoom;
};

// How an absolute command is built from its template.
struct AbsoluteOptions {
    int32_t parameter = 0;          // the first parameter: selects the template line
    bool zoomTable = true;          // false sends 0x00 for both zoom bytes
    bool counterClockwise = false;  // ORs the definition's PANCOUNTERCLOCK mask into the pan value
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
    // The C handle, for the functions of velandrix.h; it stays owned by this object.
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
    void Unload() noexcept { PTZUnloadProtocol(handle_); }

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

    // A list text ("3,PANTILT,ZOOM,FOCUS") as its items. A text that filled the whole buffer may
    // have been cut, so it is read again with twice the room.
    template <typename Call>
    static std::vector<std::string> ReadList(Call call) {
        std::string text(kFirstListRoom, '\0');
        for (;;) {
            auto length = static_cast<uint32_t>(text.size());
            if (!call(text.data(), &length)) {
                return {};
            }
            if (length < text.size()) {
                text.resize(length - 1);
                break;
            }
            text.resize(text.size() * 2);
        }
        std::vector<std::string> items;
        std::size_t start = text.find(',');
        while (start != std::string::npos) {
            const std::size_t end = text.find(',', start + 1);
            items.push_back(text.substr(start + 1, end - (start + 1)));
            start = end;
        }
        return items;
    }

    CPTZInterface* handle_;
};

}  // namespace velandrix

#endif  // VELANDRIX_HPP
