/*
 * Joins function descriptions into one list text, and copies such texts into a caller's buffer,
 * cut to its size.
 */
#include "interface/list_buffer.h"

#include <algorithm>
#include <cstring>

#include "interface/camera.h"

namespace velandrix {

std::string FunctionListText(const std::vector<FunctionInfo>& functions) {
    std::string list = std::to_string(functions.size());
    for (const FunctionInfo& function : functions) {
        list += ',' + function.name + ';';
        list += std::to_string(function.ids.empty() ? 0 : function.ids.front()) + ';';
        list += (function.groups.empty() ? std::string() : function.groups.front()) + ';';
        for (std::size_t i = 0; i < function.parameters.size(); ++i) {
            list += (i == 0 ? "" : " ") + std::to_string(function.parameters[i]);
        }
    }
    return list;
}

void WriteListText(std::string_view text, char* buffer, uint32_t* length) {
    const std::size_t room = *length;
    // One byte is kept for the NUL: "2,PAN" in a buffer of 4 becomes "2,P" and a length of 4. A
    // size of 0 would wrap round here, which is why callers have to rule it out first.
    const std::size_t copied = std::min(text.size(), room - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    *length = static_cast<uint32_t>(copied + 1);
}

}  // namespace velandrix
