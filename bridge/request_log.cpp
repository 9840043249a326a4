/*
 * Builds the log's lines and hands them to a detached writer thread through a queue that both
 * sides share. Request and Note compose text, Line stamps and queues it, and Write takes lines out
 * and prints them one by one. The queue's mutex guards all of its fields, and its one condition
 * variable wakes the writer for new work and Flush for finished work.
 */
#include "request_log.h"

#include <algorithm>
#include <thread>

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
    // Line breaks become "?" as well, so one call cannot yield two lines.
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
    // Camera and result go in unchanged, so callers must pass text of their own there.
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

RequestLog::RequestLog(std::ostream& out, bool frames)
    : frames_(frames), queue_(std::make_shared<Queue>()) {
    // The thread holds the queue by shared pointer but the stream by reference, so the stream must
    // outlive the thread, not only the log.
    std::thread([queue = queue_, &out] { Write(queue, out); }).detach();
}

RequestLog::~RequestLog() {
    {
        std::lock_guard<std::mutex> hold(queue_->mutex);
        queue_->ending = true;
        queue_->changed.notify_all();
    }
    Flush();
}

bool RequestLog::Flush(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> hold(queue_->mutex);
    // An empty queue is not enough: the last line may have been taken out and still be on its way
    // to the stream.
    return queue_->changed.wait_for(hold, bound, [this] {
        return queue_->lines.empty() && queue_->dropped == 0 && !queue_->writing;
    });
}

void RequestLog::Write(std::shared_ptr<Queue> queue, std::ostream& out) {
    std::unique_lock<std::mutex> hold(queue->mutex);
    for (;;) {
        queue->changed.wait(
            hold, [&] { return !queue->lines.empty() || queue->dropped > 0 || queue->ending; });
        std::string line;
        if (!queue->lines.empty()) {
            line = std::move(queue->lines.front());
            queue->lines.pop_front();
        } else if (queue->dropped > 0) {
            // Where the dropped lines would have stood: after those that were queued.
            line = FormatDateTime(std::chrono::system_clock::now()) + " log " +
                   std::to_string(queue->dropped) +
                   " lines dropped: the log's reader is not keeping up\n";
            queue->dropped = 0;
        } else {
            // Reached only with nothing queued and no drops to report, so ending still lets the
            // backlog out.
            break;
        }
        queue->writing = true;
        // The lock is released while writing, so a stalled stream blocks this thread and not the
        // callers of Line.
        hold.unlock();
        out << line << std::flush;
        hold.lock();
        queue->writing = false;
        queue->changed.notify_all();
    }
}

void RequestLog::Line(const std::string& text) {
    std::string line = FormatDateTime(std::chrono::system_clock::now()) + " " + text + "\n";
    std::lock_guard<std::mutex> hold(queue_->mutex);
    // No wake-up is needed here, since a full queue already gives the writer work.
    if (queue_->lines.size() >= kMaxQueued) {
        ++queue_->dropped;
        return;
    }
    queue_->lines.push_back(std::move(line));
    queue_->changed.notify_all();
}

}  // namespace velandrix::bridge
