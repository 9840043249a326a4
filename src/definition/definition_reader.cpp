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
        return true;
    }
    return protocol_.AddLine(line, holdsBracket);
}

}  // namespace velandrix
