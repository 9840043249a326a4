#include "definition/definition_reader.h"

#include <string_view>

#include "definition/protocol.h"
#include "definition/text_store.h"

namespace velandrix {

bool DefinitionReader::Feed(const char* bytes, std::size_t count) {
    if (stopped_) {
        return false;
    }
    // The cleaned lines of these bytes take at most their room, whatever of them is kept.
    text_.Reserve(line_.length, count);
    std::string_view rest(bytes, count);
    while (!stopped_ && !rest.empty()) {
        const std::string_view piece = rest;
        const bool withinLimit = CleanLineInto(rest, text_.End(), line_);
        if (observer_ != nullptr) {
            observer_->LineBytes(piece.substr(0, piece.size() - rest.size()));
        }
        if (!withinLimit) {
            const std::string_view line(text_.End(), line_.length);
            Refuse(line, ParseFailure::Reason::kLineTooLong);
            if (observer_ != nullptr) {
                observer_->LineRead(lineNumber_, line, ParseFailure::Reason::kLineTooLong);
            }
        } else if (line_.complete) {
            HandleLine();
        }
    }
    return !stopped_;
}

bool DefinitionReader::Finish() {
    if (!stopped_) {
        HandleLine();
    }
    return !refused_;
}

void DefinitionReader::HandleLine() {
    const std::string_view line(text_.End(), line_.length);
    const bool holdsBracket = line_.holdsBracket;
    line_ = LineProgress();
    ParseFailure::Reason refusal = ParseFailure::Reason::kNone;
    if (!line.empty() && line.front() != '#' && !protocol_.AddLine(line, holdsBracket)) {
        refusal = protocol_.RefusalOf(line, holdsBracket);
        Refuse(line, refusal);
    }
    if (observer_ != nullptr) {
        observer_->LineRead(lineNumber_, line, refusal);
    }
    ++lineNumber_;
}

void DefinitionReader::Refuse(std::string_view line, ParseFailure::Reason reason) {
    // An over-long line would otherwise turn into other lines; other refusals end the reading
    // only when no observer wants the lines after them.
    stopped_ = stopped_ || observer_ == nullptr || reason == ParseFailure::Reason::kLineTooLong;
    if (refused_) {
        return;
    }
    refused_ = true;
    // The line stands in the room after the stored text, which later lines reuse: it is copied.
    failure_.reason = reason;
    failure_.line = lineNumber_;
    failure_.text.assign(line.data(), line.size());
}

}  // namespace velandrix
