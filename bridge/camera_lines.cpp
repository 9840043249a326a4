#include "camera_lines.h"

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
    settings.serial.parity = line.serial.parity == 'e'   ? transport::Parity::kEven
                             : line.serial.parity == 'o' ? transport::Parity::kOdd
                                                         : transport::Parity::kNone;
    settings.serial.dataBits = line.serial.dataBits;
    settings.serial.stopBits = line.serial.stopBits;
    settings.viscaIp = line.viscaIp;
    return settings;
}

bool SameSettings(const LineConfig& a, const LineConfig& b) {
    return a.serial.baud == b.serial.baud && a.serial.parity == b.serial.parity &&
           a.serial.dataBits == b.serial.dataBits && a.serial.stopBits == b.serial.stopBits &&
           a.viscaIp == b.viscaIp;
}

// Opens one line: a serial device (or pseudo-terminal) set to raw bytes with its settings, a TCP
// connection, or a UDP socket (with VISCA over IP framing when asked).
Checked<std::unique_ptr<actions::ReopeningLine>> OpenLine(const LineConfig& line) {
    const transport::LineSettings settings = TransportSettings(line);
    transport::Result<std::unique_ptr<transport::Line>> opened = transport::OpenLine(settings);
    if (!opened) {
        return opened.GetError().message;
    }
    auto reopening = std::make_unique<actions::ReopeningLine>(
        std::move(opened).Value(), [settings] { return transport::OpenLine(settings); });
    reopening->ReopenOnWrite();
    return reopening;
}

}  // namespace

CameraLines::~CameraLines() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watch_.joinable()) {
        watch_.join();
    }
}

Checked<std::shared_ptr<actions::SharedLine>> CameraLines::LineFor(const LineConfig& line,
                                                                   const std::string& camera) {
    const std::string key = std::to_string(static_cast<int>(line.kind)) + " " + line.where;
    const auto found = lines_.find(key);
    if (found != lines_.end()) {
        if (!SameSettings(found->second.config, line)) {
            return line.where + " is given twice with different line settings";
        }
        found->second.cameras += "," + camera;
        return found->second.line;
    }
    Checked<std::unique_ptr<actions::ReopeningLine>> opened = OpenLine(line);
    if (!opened) {
        return opened.GetError();
    }
    actions::ReopeningLine* reopening = opened.Value().get();
    auto shared = std::make_shared<actions::SharedLine>(std::move(opened).Value());
    Opened& added = lines_[key] = Opened{line, shared, reopening, camera};
    // The names are complete before any other thread runs; the map's nodes stay where they are.
    reopening->OnChange(
        [this, cameras = &added.cameras](bool, const std::string& text) { note_(*cameras, text); });
    return shared;
}

void CameraLines::Watch() {
    watch_ = std::thread([this] { WatchLines(); });
}

void CameraLines::WatchLines() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (!wake_.wait_for(hold, kRetryEvery, [this] { return stopping_; })) {
        hold.unlock();
        for (auto& [key, opened] : lines_) {
            Check(opened);
        }
        hold.lock();
    }
}

// A lost line is opened again; an open one that nobody uses is read, which finds a closed
// connection or a device gone (what it reads, nobody waits for).
void CameraLines::Check(Opened& opened) {
    if (opened.reopening->Lost()) {
        const std::unique_lock<std::mutex> line = opened.line->Lock();
        opened.reopening->Reopen();
        return;
    }
    if (const std::unique_lock<std::mutex> line = opened.line->TryLock()) {
        while (!opened.line->Line().Read(actions::Milliseconds(0)).empty()) {
        }
    }
}

}  // namespace velandrix::bridge
