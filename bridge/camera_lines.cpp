/*
 * Turns the line settings of the configuration into open transport lines, so that cameras on one
 * device share one. LineFor looks a line up by kind and place, refuses a second use with other
 * settings, and opens it through OpenLine at its first use. OpenLine wraps the opened line in a
 * ReopeningLine, which keeps the means to open it again.
 */
#include "camera_lines.h"

#include "actions/reopening_line.h"
#include "transport/open_line.h"

namespace velandrix::bridge {
namespace {

transport::LineSettings TransportSettings(const LineConfig& line) {
    transport::LineSettings settings;
    settings.kind = line.kind == LineConfig::Kind::kSerial ? transport::LineKind::kSerial
                    : line.kind == LineConfig::Kind::kTcp  ? transport::LineKind::kTcp
                                                           : transport::LineKind::kUdp;
    settings.path = line.where;
    settings.endpoint = line.where;
    settings.serial.baud = line.serial.baud;
    // Parity comes as the first letter of the configured word, so 'e' and 'o' are matched and any
    // other letter gives none.
    settings.serial.parity = line.serial.parity == 'e'   ? transport::Parity::kEven
                             : line.serial.parity == 'o' ? transport::Parity::kOdd
                                                         : transport::Parity::kNone;
    settings.serial.dataBits = line.serial.dataBits;
    settings.serial.stopBits = line.serial.stopBits;
    settings.viscaIp = line.viscaIp;
    return settings;
}

// Kind and place are left out because LineFor compares entries found under the same key, which
// holds both.
bool SameSettings(const LineConfig& a, const LineConfig& b) {
    return a.serial.baud == b.serial.baud && a.serial.parity == b.serial.parity &&
           a.serial.dataBits == b.serial.dataBits && a.serial.stopBits == b.serial.stopBits &&
           a.viscaIp == b.viscaIp;
}

}  // namespace

Checked<std::unique_ptr<actions::FrameLine>> OpenLine(const LineConfig& line) {
    const transport::LineSettings settings = TransportSettings(line);
    transport::Result<std::unique_ptr<transport::Line>> opened = transport::OpenLine(settings);
    if (!opened) {
        return opened.GetError().message;
    }
    // The settings are captured by copy, since the reopening function outlives this call.
    return std::unique_ptr<actions::FrameLine>(std::make_unique<actions::ReopeningLine>(
        std::move(opened).Value(), [settings] { return transport::OpenLine(settings); }));
}

Checked<std::shared_ptr<actions::SharedLine>> CameraLines::LineFor(const LineConfig& line) {
    const std::string key = std::to_string(static_cast<int>(line.kind)) + " " + line.where;
    const auto found = lines_.find(key);
    if (found != lines_.end()) {
        if (!SameSettings(found->second.config, line)) {
            return line.where + " is given twice with different line settings";
        }
        return found->second.line;
    }
    // A failed opening stores nothing, so a later call for the same line tries again.
    Checked<std::unique_ptr<actions::FrameLine>> opened = OpenLine(line);
    if (!opened) {
        return opened.GetError();
    }
    auto shared = std::make_shared<actions::SharedLine>(std::move(opened).Value());
    lines_[key] = Opened{line, shared};
    return shared;
}

}  // namespace velandrix::bridge
