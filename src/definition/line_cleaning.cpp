#include "definition/line_cleaning.h"

namespace velandrix {

std::string_view CleanLine(std::string_view raw, LineBuffer& destination) {
    std::size_t length = 0;
    for (char c : raw) {
        if (c == '\0' || c == '\n' || length == kMaxLineLength) {
            break;
        }
        if (c != ' ' && c != '\t' && c != '\r') {
            destination[length++] = c;
        }
    }
    destination[length] = '\0';
    return std::string_view(destination.data(), length);
}

}  // namespace velandrix
