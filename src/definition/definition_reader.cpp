#include "definition/definition_reader.h"

#include <cstring>
#include <string_view>

#include "definition/protocol.h"

namespace velandrix {

bool DefinitionReader::Feed(const char* bytes, std::size_t count) {
    const char* p = bytes;
    const char* const end = bytes + count;
    while (!failed_ && p < end) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = found ? static_cast<const char*>(found) : end;
        if (!CleanLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)), line_)) {
            failed_ = true;  // an over-long line would otherwise turn into other lines
        } else if (found) {
            failed_ = !HandleLine();
        }
        p = lineEnd + 1;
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
