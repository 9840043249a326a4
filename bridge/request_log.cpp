#include "request_log.h"

#include <algorithm>

#include "common/bytes.h"
#include "ws_security.h"

namespace velandrix::bridge {

std::vector<actions::SentFrame> FramesSince(const actions::CameraActions& actions,
                                            std::chrono::system_clock::time_point start) {
    std::vector<actions::SentFrame> frames = actions.LastFrames();
    frames.erase(
        std::remove_if(frames.begin(), frames.end(),
                       [start](const actions::SentFrame& frame) { return frame.time < start; }),
        frames.end());
    return frames;
}

std::string Printable(const std::string& text) {
    std::string printable = text.substr(0, 120);
    for (char& c : printable) {
        if (c <= ' ' || c > '~') {
            c = '?';
        }
    }
    return printable.empty() ? "-" : printable;
}

void RequestLog::Request(const std::string& camera, const std::string& operation,
                         const std::string& user, const std::string& result,
                         const std::vector<actions::SentFrame>& frames) {
    std::string line = camera + " " + Printable(operation) + " " + Printable(user) + " " + result;
    if (frames_) {
        for (const actions::SentFrame& frame : frames) {
            line += " [" + frame.function + (frame.bytes.empty() ? "" : " ") +
                    common::HexText(frame.bytes) + "]";
        }
    }
    Line(line);
}

void RequestLog::Note(const std::string& camera, const std::string& text) {
    Line(camera + " " + text);
}

void RequestLog::Line(const std::string& text) {
    const std::string line = FormatDateTime(std::chrono::system_clock::now()) + " " + text + "\n";
    std::lock_guard<std::mutex> hold(mutex_);
    out_ << line << std::flush;
}

}  // namespace velandrix::bridge
