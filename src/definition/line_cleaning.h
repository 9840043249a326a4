// The cleaning that every definition line goes through before it is parsed.
#ifndef VELANDRIX_DEFINITION_LINE_CLEANING_H
#define VELANDRIX_DEFINITION_LINE_CLEANING_H

#include <array>
#include <cstddef>
#include <string_view>

#include "definition/limits.h"

namespace velandrix {

// How far the cleaning of one line has come; a line may arrive in several pieces.
struct LineProgress {
    std::size_t length = 0;     // characters kept
    std::size_t counted = 0;    // characters but tabs and carriage returns, against the limit
    bool skipping = false;      // a NUL, or a "#" first, came: the rest is only counted
    bool complete = false;      // a line feed ended the line
    bool holdsBracket = false;  // a "[" was kept: the line is a section header
};

// Takes bytes from the front of `bytes` up to and including the first line feed, which completes
// the line, or all of them, and writes the characters kept after the `progress.length` ones at
// `text`. Blanks, tabs and carriage returns are dropped wherever they stand, and a NUL ends the
// line's text. Of a comment line ("#" first) only the "#" is kept. `text` needs room for
// `bytes.size()` more characters, or for kMaxLineLength + 1 in all. False, with the line
// unusable, once the line holds more than kMaxLineLength characters other than tabs and
// carriage returns.
bool CleanLineInto(std::string_view& bytes, char* text, LineProgress& progress);

// One line as it is being cleaned, in a buffer of its own.
class CleanedLine {
  public:
    std::string_view Text() const { return std::string_view(text_.data(), progress_.length); }
    // A line feed ended the line.
    bool Complete() const { return progress_.complete; }
    void Reset() { progress_ = LineProgress(); }

  private:
    friend bool CleanLine(std::string_view& bytes, CleanedLine& line);

    std::array<char, kMaxLineLength + 1> text_;
    LineProgress progress_;
};

// CleanLineInto for a line in a buffer of its own.
bool CleanLine(std::string_view& bytes, CleanedLine& line);

}  // namespace velandrix

#endif
