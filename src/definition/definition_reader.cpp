#include "definition/definition_reader.h"

#include <string_view>

#include "definition/protocol.h"

namespace velandrix {

bool DefinitionReader::Feed(const char* bytes, std::size_t count) {
    std::string_view rest(bytes, count);
    while (!failed_ && !rest.empty()) {
        if (!CleanLine(rest, line_)) {
            failed_ = true;  // an over-long line would otherwise turn into other lines
        } else if (line_.Complete()) {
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
    const std::string_view line = line_.Text();
    line_.Reset();
    if (line.empty() || line.front() == '#') {
        return true;
    }
    return protocol_.AddLine(line);
}

}  // namespace velandrix
