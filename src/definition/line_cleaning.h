// The cleaning that every definition line goes through before it is parsed.
#ifndef VELANDRIX_DEFINITION_LINE_CLEANING_H
#define VELANDRIX_DEFINITION_LINE_CLEANING_H

#include <array>
#include <string_view>

#include "definition/limits.h"

namespace velandrix {

using LineBuffer = std::array<char, kMaxLineLength + 1>;

// Copies `raw` up to its first NUL or line feed into `destination` without blanks, tabs and
// carriage returns, wherever they stand, and NUL-terminates it. At most kMaxLineLength
// characters are kept. Returns the cleaned line, which lives in `destination`.
std::string_view CleanLine(std::string_view raw, LineBuffer& destination);

}  // namespace velandrix

#endif
