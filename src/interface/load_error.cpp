/*
 * Turns the parser's failure record into the error a caller sees: the reason code becomes a
 * sentence, the line number is narrowed to 32 bits, and the offending text is passed on unchanged.
 */
#include "interface/load_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "definition/limits.h"

namespace velandrix {
namespace {

std::string ReasonText(const ParseFailure& failure) {
    switch (failure.reason) {
        case ParseFailure::Reason::kNone:
            return "no error";
        case ParseFailure::Reason::kEmptyName:
            return "no name or path given";
        case ParseFailure::Reason::kNotBuiltIn:
            return "no built-in definition of that name";
        case ParseFailure::Reason::kUnreadable:
            // The system's own words for the stored error number. They are copied into the
            // returned string at once, as a later strerror call may overwrite its buffer.
            return std::strerror(failure.systemError);
        case ParseFailure::Reason::kLineTooLong:
            return "the line is longer than " + std::to_string(kMaxLineLength) + " characters";
        case ParseFailure::Reason::kDataBeforeSection:
            return "a data line before the first section header";
        case ParseFailure::Reason::kNoSemicolon:
            return "the line is neither a section header nor holds \";\"";
        case ParseFailure::Reason::kHeaderNotClosed:
            return "the section header has no \"]\" after its \"[\"";
        case ParseFailure::Reason::kHeaderWithoutName:
            return "the section header names nothing";
    }
    // Reached only by a value outside the listed reasons. With no default case, a compiler can
    // warn when a new reason lacks its words.
    return "unknown error";
}

}  // namespace

LoadError LoadErrorOf(const ParseFailure& failure) {
    // Past 2^32 - 1 lines (a file of more than 4 GiB) the number stays at the last one it can hold.
    const auto line = static_cast<uint32_t>(
        std::min<std::size_t>(failure.line, std::numeric_limits<uint32_t>::max()));
    return LoadError{line, ReasonText(failure), failure.text};
}

}  // namespace velandrix
