#include "actions/reopening_line.h"

namespace velandrix::actions {
namespace {

constexpr transport::Duration kWriteTimeout{1000};

// Errors that say nothing about the line itself: it stays open.
bool LeavesLineOpen(transport::ErrorKind kind) {
    return kind == transport::ErrorKind::kTimeout || kind == transport::ErrorKind::kInterrupted;
}

}  // namespace

ReopeningLine::ReopeningLine(std::unique_ptr<transport::Line> line, LineOpener opener)
    : line_(std::move(line)), opener_(std::move(opener)), name_(line_->Name()) {}

common::Result<void, std::string> ReopeningLine::Write(const Bytes& bytes) {
    if (Lost() && !(reopenOnWrite_ && Reopen())) {
        return *LostBecause();
    }
    // A write that timed out has closed the transport line, so every failure loses it.
    const transport::Result<void> written = line_->Write(bytes, kWriteTimeout);
    if (!written) {
        Lose(written.GetError().message);
        return *LostBecause();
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
        if (!LeavesLineOpen(read.GetError().kind)) {
            Lose(read.GetError().message);
        }
        return {};
    }
    return std::move(read).Value();
}

std::optional<std::string> ReopeningLine::LostBecause() const {
    if (!Lost()) {
        return std::nullopt;
    }
    return "line lost: " + Problem();
}

std::string ReopeningLine::Problem() const {
    std::lock_guard<std::mutex> hold(problemMutex_);
    return problem_;
}

bool ReopeningLine::Reopen() {
    if (!Lost()) {
        return true;
    }
    transport::Result<std::unique_ptr<transport::Line>> opened = opener_();
    if (!opened) {
        SetProblem(opened.GetError().message);
        return false;
    }
    line_ = std::move(opened).Value();
    SetProblem("");
    lost_.store(false);
    if (change_) {
        change_(false, "line back: " + name_);
    }
    return true;
}

void ReopeningLine::Lose(const std::string& reason) {
    line_.reset();
    SetProblem(reason);
    lost_.store(true);
    if (change_) {
        change_(true, *LostBecause());
    }
}

void ReopeningLine::SetProblem(const std::string& problem) {
    std::lock_guard<std::mutex> hold(problemMutex_);
    problem_ = problem;
}

}  // namespace velandrix::actions
