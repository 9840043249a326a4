// The words of velandrix check: the core finds and classifies what is wrong with a definition
// text (check/definition_check.h), and this puts each finding into a message.
#ifndef VELANDRIX_CLI_DEFINITION_CHECK_H
#define VELANDRIX_CLI_DEFINITION_CHECK_H

#include <cstddef>
#include <string>
#include <vector>

#include "check/definition_check.h"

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

// The report of a check that read the whole text (none whose file could not be read).
CheckReport ReportOf(const velandrix::DefinitionCheck& check);

}  // namespace velandrix::cli

#endif
