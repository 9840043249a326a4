// The line options of send and monitor: which line (a serial device, a TCP or UDP peer, a TCP
// or UDP address to listen on), the serial settings, VISCA over IP, and how the transport
// layer's errors end the tool.
#ifndef VELANDRIX_CLI_LINE_OPTIONS_H
#define VELANDRIX_CLI_LINE_OPTIONS_H

#include <memory>
#include <string>
#include <vector>

#include "transport/line.h"
#include "transport/open_line.h"

namespace CLI {
class App;
}

namespace velandrix::cli {

// One option that names a line: its flag as the help shows it, the text given for it and the
// kind of line it opens.
struct LineOption {
    const char* flag;  // "--tcp"
    const std::string* text;
    transport::LineKind kind;
};

// Adds --baud, --parity, --data-bits, --stop-bits and --rts.
void AddSerialOptions(CLI::App& app, transport::SerialSettings& serial);

// The line that exactly one of `options` asks for, with `serial` for a serial device and VISCA
// over IP framing when `viscaIp`. Usage failures: no line ("give the line to ...: " and
// `missing`), two lines ("give one line: --port, --tcp or --udp, not both"), --visca-ip on a
// line that is not UDP, an endpoint text that cannot be one ("port 99999 is out of range
// 1-65535").
transport::LineSettings SettleLine(const std::vector<LineOption>& options,
                                   const transport::SerialSettings& serial, bool viscaIp,
                                   const std::string& missing);

// Opens the line, failing with the transport layer's one line: usage for an endpoint that
// cannot be one, "not done" for any other error.
std::unique_ptr<transport::Line> OpenLineOrFail(const transport::LineSettings& settings);

[[noreturn]] void FailLine(const transport::Error& error);

}  // namespace velandrix::cli

#endif
