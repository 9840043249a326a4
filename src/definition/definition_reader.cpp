#include "definition/definition_reader.h"

#include <string_view>

#include "definition/protocol.h"
#include "definition/text_store.h"

namespace velandrix {

bool DefinitionReader::Feed(const char* bytes, std::size_t count) {
    if (failed_) {
        return false;
    }
    // The cleaned lines of these bytes take at most their room, whatever of them is kept.
    text_.Reserve(line_.length, count);
    std::string_view rest(bytes, count);
    while (!failed_ && !rest.empty()) {
        if (!CleanLineInto(rest, text_.End(), line_)) {
            failed_ = true;  // an over-long line would otherwise turn into other lines
            RecordFailure(std::string_view(text_.End(), line_.length),
                          ParseFailure::Reason::kLineTooLong);
        } else if (line_.complete) {
            failed_ = !HandleLine();
        }
    }
    return !failed_;
}

bool DefinitionReader::Finish() {
    if (!failed_) {
        failed_ = !HandleLine();
    }
    return !failed_;
}

bool DefinitionReader::HandleLine() {
    const std::string_view line(text_.End(), line_.length);
    const bool holdsBracket = line_.holdsBracket;
    line_ = LineProgress();
    if (line.empty() || line.front() == '#') {
        ++lineNumber_;
        return true;
    }
    if (!protocol_.AddLine(line, holdsBracket)) {
        RecordFailure(line, protocol_.RefusalOf(line, holdsBracket));
        return false;
    }
    ++lineNumber_;
    return true;
}

void DefinitionReader::RecordFailure(std::string_view line, ParseFailure::Reason reason) {
    // The line stands in the room after the stored text, which later lines reuse: it is copied.
    failure_.reason = reason;
    failure_.line = lineNumber_;
    failure_.text.assign(line.data(), line.size());
}

}  // namespace velandrix
