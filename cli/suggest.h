// Closest-name suggestions for misspelt definition, function, vendor and attribute names.
#ifndef VELANDRIX_CLI_SUGGEST_H
#define VELANDRIX_CLI_SUGGEST_H

#include <string>
#include <string_view>
#include <vector>

namespace velandrix::cli {

// The names nearest to `word` by edit distance, ignoring ASCII letter case: all names at the
// smallest distance (at most three), and none when even the nearest is too far to be a typo.
std::vector<std::string> ClosestNames(std::string_view word, const std::vector<std::string>& names);

// "; closest: A, B" for the closest names, or an empty text when there are none.
std::string ClosestNamesNote(std::string_view word, const std::vector<std::string>& names);

}  // namespace velandrix::cli

#endif
