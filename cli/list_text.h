// The list texts of the library ("3,PANTILT,ZOOM,FOCUS") taken apart.
#ifndef VELANDRIX_CLI_LIST_TEXT_H
#define VELANDRIX_CLI_LIST_TEXT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velandrix::cli {

// Calls `write` (an operation that writes a list text by the list buffer rule) with buffers
// growing until the whole text fits, and returns the names after the count. False when the
// operation reports that it was not done.
bool ListNames(const std::function<bool(char*, uint32_t*)>& write, std::vector<std::string>& names);

}  // namespace velandrix::cli

#endif
