#include "actions/reopening_line.h"

namespace velandrix::actions {
namespace {

constexpr transport::Duration kWriteTimeout{1000};

// Errors that say nothing about the line itself: it stays open.
bool LeavesLineOpen(transport::ErrorKind kind) {
    return kind == transport::ErrorKind::kTimeout || kind == transport::ErrorKind::kInterrupted;
}

}  // namespace

// The name is copied from line_, which is declared before it and so already set; it stays readable
// while the line is lost.
ReopeningLine::ReopeningLine(std::unique_ptr<transport::Line> line, LineOpener opener)
    : line_(std::move(line)), opener_(std::move(opener)), name_(line_->Name()) {}

common::Result<void, std::string> ReopeningLine::Write(const Bytes& bytes) {
    if (Lost()) {
        return "line lost: " + problem_;
    }
    // A write that timed out has closed the transport line, so every failure loses it.
    const transport::Result<void> written = line_->Write(bytes, kWriteTimeout);
    if (!written) {
        Lose(written.GetError().message);
        return "line lost: " + problem_;
    }
    ++writes_;
    return {};
}

Bytes ReopeningLine::Read(Milliseconds timeout) {
    if (Lost()) {
        return {};
    }
    transport::Result<Bytes> read = line_->Read(timeout);
    if (!read) {
        // A read that merely times out is normal, so it returns nothing and keeps the line.
        if (!LeavesLineOpen(read.GetError().kind)) {
            Lose(read.GetError().message);
        }
        return {};
    }
    return std::move(read).Value();
}

bool ReopeningLine::Reopen() {
    if (!Lost()) {
        return true;
    }
    transport::Result<std::unique_ptr<transport::Line>> opened = opener_();
    if (!opened) {
        // The newer reason replaces the old one, and the line stays lost until a later try
        // succeeds.
        problem_ = opened.GetError().message;
        return false;
    }
    line_ = std::move(opened).Value();
    problem_.clear();
    return true;
}

void ReopeningLine::Lose(const std::string& reason) {
    line_.reset();
    problem_ = reason;
}

}  // namespace velandrix::actions
