// A serial port (RS-232, or RS-485 with the direction driven by RTS), opened as a Line with
// raw bytes: no echo, no line editing, no translation, no flow control; input that waited from
// before the open is dropped, so that what a read returns is the camera's answer.
//
// Errors of OpenSerialLine, one line each:
//   cannot open /dev/ttyUSB0: no such file or directory      (kSystem)
//   /tmp/file is not a terminal device                       (kNotTerminal)
//   14400 baud is not a speed a serial line can be set to    (kSettings)
//   /dev/pts/3 does not take even parity                     (kSettings: the driver kept its
//                                                             own; a pseudo-terminal keeps
//                                                             8 data bits without parity)
//   /dev/pts/3 does not take 9600 baud, 7 data bits, no parity, 1 stop bit
//                                                            (kSettings: the driver refused
//                                                             them all at once)
//   cannot drive RTS on /dev/pts/3: inappropriate ioctl ...  (kSettings)
// Writes wait for the bytes to leave the port (tcdrain) within the write's timeout; with
// rtsWhileWriting, RTS is raised before and dropped once they have left.
#ifndef VELANDRIX_TRANSPORT_SERIAL_LINE_H
#define VELANDRIX_TRANSPORT_SERIAL_LINE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transport/line.h"

namespace velandrix::transport {

enum class Parity { kNone, kEven, kOdd };

struct SerialSettings {
    int baud = 9600;
    Parity parity = Parity::kNone;
    int dataBits = 8;  // 5 to 8
    int stopBits = 1;  // 1 or 2
    // RS-485 half duplex: RTS high while the bytes go out, low to receive.
    bool rtsWhileWriting = false;
};

// The speeds a serial line can be set to, slowest first.
const std::vector<int>& SerialSpeeds();

// "none", "even", "odd".
std::string_view ParityName(Parity parity);

Result<std::unique_ptr<Line>> OpenSerialLine(const std::string& path,
                                             const SerialSettings& settings);

}  // namespace velandrix::transport

#endif
