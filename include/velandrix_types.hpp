// velandrix_types.hpp: the value types of the C++ interfaces, header only.
//
// One definition of each, shared by the hosts' wrapper (velandrix.hpp) and the library's own C++
// interface, so that a program may include both and every type means the same in each. The
// header needs the standard library only.
#ifndef VELANDRIX_TYPES_HPP
#define VELANDRIX_TYPES_HPP

#include <cstdint>
#include <string>

namespace velandrix {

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

// A velocity of pan, tilt and zoom, each -1..1: pan 1 right at full speed, tilt 1 up, zoom 1 in
// (tele); 0 holds an axis still.
struct Velocity {
    float pan = 0.0f;
    float tilt = 0.0f;
    float zoom = 0.0f;
};

// How an absolute command is built from its template.
struct AbsoluteOptions {
    int32_t parameter = 0;          // the first parameter: selects the template line
    bool zoomTable = true;          // false sends 0x00 for both zoom bytes
    bool counterClockwise = false;  // ORs the definition's PANCOUNTERCLOCK mask into the pan value
};

// Why a load failed: the line at fault (counted from 1; 0 when no line is at fault, as for a
// file that cannot be read or a name that is not built in), the reason in words, and the line as
// the parser read it, without blanks, tabs and carriage returns. The C functions carry the line
// and the reason only, so through velandrix.hpp `text` stays empty.
struct LoadError {
    uint32_t line = 0;
    std::string reason;
    // Initialised, so that hosts' `LoadError{line, reason}` leaves it out without a warning.
    std::string text{};

    friend bool operator==(const LoadError& a, const LoadError& b) {
        return a.line == b.line && a.reason == b.reason && a.text == b.text;
    }
    friend bool operator!=(const LoadError& a, const LoadError& b) { return !(a == b); }
};

}  // namespace velandrix

#endif
