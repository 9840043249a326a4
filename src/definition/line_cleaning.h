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
    // A line feed ended the line.
    bool Complete() const { return complete_; }
    void Reset() {
        length_ = 0;
        rawLength_ = 0;
        ended_ = false;
        complete_ = false;
    }

  private:
    friend bool CleanLine(std::string_view& bytes, CleanedLine& line);

    std::array<char, kMaxLineLength + 8> text_;  // room for a whole word past the limit check
    std::size_t length_ = 0;
    std::size_t rawLength_ = 0;  // at most the characters but tabs and carriage returns so far
    bool ended_ = false;         // a NUL ended the text; the rest of the line is ignored
    bool complete_ = false;
};

// Takes bytes from the front of `bytes` into `line` up to and including the first line feed,
// which completes the line, or all of them. Blanks, tabs and carriage returns are dropped
// wherever they stand, and a NUL ends the line's text. Of a comment line ("#" first) only the
// "#" and what came with it are kept. False, with the line unusable, once the
// line holds more than kMaxLineLength characters other than tabs and carriage returns.
bool CleanLine(std::string_view& bytes, CleanedLine& line);

}  // namespace velandrix

#endif
