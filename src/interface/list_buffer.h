// List texts ("3,PANTILT,ZOOM,FOCUS") and how they are written into a caller's buffer.
#ifndef VELANDRIX_INTERFACE_LIST_BUFFER_H
#define VELANDRIX_INTERFACE_LIST_BUFFER_H

#include <cstdint>
#include <string>
#include <string_view>

namespace velandrix {

// Appends ",name" to a list text that holds its count already.
void AppendListItem(std::string& list, std::string_view name);

// Writes `text` and a NUL into `buffer`, whose size is `*length` (at least 1): the whole text
// when it fits, otherwise its first size-1 characters. `*length` becomes the bytes written.
void WriteListText(std::string_view text, char* buffer, uint32_t* length);

}  // namespace velandrix

#endif
