// The cleaning that every definition line goes through before it is parsed.
#ifndef VELANDRIX_DEFINITION_LINE_CLEANING_H
#define VELANDRIX_DEFINITION_LINE_CLEANING_H

#include <array>
#include <cstddef>
#include <string_view>

#include "definition/limits.h"

namespace velandrix {

// One line as it is being cleaned; a line may arrive in several pieces.
class CleanedLine {
  public:
    std::string_view Text() const { return std::string_view(text_.data(), length_); }
    void Reset() {
        length_ = 0;
        rawLength_ = 0;
        ended_ = false;
    }

  private:
    friend bool CleanLine(std::string_view raw, CleanedLine& line);

    std::array<char, kMaxLineLength + 1> text_;  // one spare slot for the branch-free copy
    std::size_t length_ = 0;
    std::size_t rawLength_ = 0;  // characters but tabs and carriage returns, for the limit
    bool ended_ = false;         // a NUL ended the line; the rest of it is ignored
};

// Appends the piece `raw` of a line (it holds no line feed) to `line` without blanks, tabs and
// carriage returns, wherever they stand; a NUL ends the line. False, with the line unusable,
// once the line holds more than kMaxLineLength characters other than tabs and carriage returns.
bool CleanLine(std::string_view raw, CleanedLine& line);

}  // namespace velandrix

#endif
