#include "definition/definition_reader.h"

#include <string_view>

#include "definition/protocol.h"

namespace velandrix {

bool DefinitionReader::Feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && !failed_; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            failed_ = !HandleLine();
        } else if (c != '\t' && c != '\r') {
            if (length_ == kMaxLineLength) {
                failed_ = true;  // an over-long line would otherwise turn into other lines
            } else {
                raw_[length_++] = c;
            }
        }
    }
    return !failed_;
}

bool DefinitionReader::Finish() {
    if (!failed_ && length_ > 0) {
        failed_ = !HandleLine();
    }
    return !failed_;
}

bool DefinitionReader::HandleLine() {
    LineBuffer cleaned;
    const std::string_view line = CleanLine(std::string_view(raw_.data(), length_), cleaned);
    length_ = 0;
    if (line.empty() || line.front() == '#') {
        return true;
    }
    return protocol_.AddLine(line);
}

}  // namespace velandrix
