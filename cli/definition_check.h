// The checks of velandrix check: what keeps a definition file from loading, what makes its
// commands come out wrong, and what loads but looks like a mistake.
#ifndef VELANDRIX_CLI_DEFINITION_CHECK_H
#define VELANDRIX_CLI_DEFINITION_CHECK_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velandrix::cli {

enum class Severity { kError, kWarning };

struct Problem {
    std::size_t line;  // 1-based; 0 for the file as a whole
    Severity severity;
    std::string message;
};

struct CheckReport {
    std::vector<Problem> problems;  // by line, the file as a whole first
    bool loads = false;             // whether the library loads the file

    std::size_t Count(Severity severity) const;
};

// Checks the definition text of the file at `path` (which must be readable).
CheckReport CheckDefinitionFile(const std::string& path);

}  // namespace velandrix::cli

#endif
