#include "interface/list_buffer.h"

#include <algorithm>
#include <cstring>

namespace velandrix {

void AppendListItem(std::string& list, std::string_view name) {
    list.push_back(',');
    list.append(name);
}

void WriteListText(std::string_view text, char* buffer, uint32_t* length) {
    const std::size_t room = *length;
    const std::size_t copied = std::min(text.size(), room - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    *length = static_cast<uint32_t>(copied + 1);
}

}  // namespace velandrix
