// List texts ("3,PANTILT,ZOOM,FOCUS") and how they are written into a caller's buffer.
#ifndef VELANDRIX_INTERFACE_LIST_BUFFER_H
#define VELANDRIX_INTERFACE_LIST_BUFFER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velandrix {

struct FunctionInfo;

// The list text of a definition's functions: the count, then one item a function,
// "NAME;IDENTIFIER;GROUP;PARAMETERS" with the first identifier or 0, the first section the name
// stands in, and the first parameters separated by blanks ("2,PANLEFT;2;PANTILT;0 1 2,ZOOM...").
std::string FunctionListText(const std::vector<FunctionInfo>& functions);

// Writes `text` and a NUL into `buffer`, whose size is `*length` (at least 1): the whole text
// when it fits, otherwise its first size-1 characters. `*length` becomes the bytes written.
void WriteListText(std::string_view text, char* buffer, uint32_t* length);

}  // namespace velandrix

#endif
