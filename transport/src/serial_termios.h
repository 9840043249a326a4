// Serial settings as termios flags, and what a line did not take of them.
#ifndef VELANDRIX_TRANSPORT_SERIAL_TERMIOS_H
#define VELANDRIX_TRANSPORT_SERIAL_TERMIOS_H

#include <termios.h>

#include <optional>
#include <string>

#include "transport/serial_line.h"

namespace velandrix::transport {

// Why `settings` cannot be asked of any line; nothing when they can.
std::optional<std::string> SettingsProblem(const SerialSettings& settings);

// Raw bytes with the speed, parity, data bits and stop bits of `settings` (which have no
// problem); a read returns what is there once there is a byte.
void ApplySerialSettings(const SerialSettings& settings, termios& terminal);

// "9600 baud, 8 data bits, no parity, 1 stop bit".
std::string SettingsText(const SerialSettings& settings);

// What a line kept of its own after tcsetattr took `asked`, as "19200 baud", "7 data bits",
// "even parity" or "2 stop bits"; nothing when it took them all. A driver may accept the call
// and still keep some settings, and a camera would then read garbage.
std::optional<std::string> SettingNotTaken(const termios& asked, const termios& taken);

}  // namespace velandrix::transport

#endif
