// The C ABI as a host calls it, for the tests of the built-in protocols: a handle that closes
// itself, and each call's bytes, or none when it answers 0.
#ifndef VELANDRIX_TESTS_PROTOCOLS_C_HANDLE_H
#define VELANDRIX_TESTS_PROTOCOLS_C_HANDLE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velandrix.h"

namespace velandrix::protocol_test {

using Bytes = std::vector<uint8_t>;
// The bytes a call wrote; none when it answered 0.
using Answer = std::optional<Bytes>;

struct HandleCloser {
    void operator()(CPTZInterface* h) const { PTZCloseInterface(h); }
};
using Handle = std::unique_ptr<CPTZInterface, HandleCloser>;

// A handle with the built-in text `name` loaded for `deviceAddress`; null when it does not load.
inline Handle BuiltIn(const std::string& name, int32_t deviceAddress = 1) {
    Handle h(PTZOpenInterface());
    if (h && PTZLoadProtocolRS(h.get(), deviceAddress, name.c_str()) != 1) {
        h.reset();
    }
    return h;
}

// Runs `call(buffer, &length)` on a buffer of room for any command.
template <class Call>
Answer Written(Call call) {
    uint8_t buffer[2048];
    int32_t length = -1;
    if (call(buffer, &length) != 1) {
        return std::nullopt;
    }
    return Bytes(buffer, buffer + length);
}

inline Answer Command(CPTZInterface* h, const std::string& name, int32_t address,
                      int32_t parameter) {
    return Written([&](uint8_t* buffer, int32_t* length) {
        return PTZGetCommandExt(h, name.c_str(), address, parameter, 0, buffer, length);
    });
}

inline Answer CommandById(CPTZInterface* h, int32_t functionId, int32_t address,
                          int32_t parameter) {
    return Written([&](uint8_t* buffer, int32_t* length) {
        return PTZGetCommand(h, functionId, address, parameter, 0, buffer, length);
    });
}

inline Answer AbsoluteByUnit(CPTZInterface* h, const std::string& name, int32_t parameter,
                             int32_t pan, int32_t tilt, int32_t zoom) {
    return Written([&](uint8_t* buffer, int32_t* length) {
        return PTZGetAbsPTZCommandByUnit(h, name.c_str(), parameter, 0, 0, pan, tilt, zoom, buffer,
                                         length);
    });
}

inline Answer Request(CPTZInterface* h, int32_t parameter) {
    return Written([&](uint8_t* buffer, int32_t* length) {
        return PTZGetRequestAbsPTZCommand(h, parameter, buffer, length);
    });
}

// "FF 01 00 04 0C 00 11" for the bytes; "-" for none.
inline std::string HexText(const Answer& answer) {
    if (!answer) {
        return "-";
    }
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : *answer) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

}  // namespace velandrix::protocol_test

#endif
