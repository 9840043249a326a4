// What the bytes of a line show that its cleaned text no longer does: the checker looks at each
// line's bytes as the reader hands them over.
#ifndef VELANDRIX_CHECK_LINE_BYTES_H
#define VELANDRIX_CHECK_LINE_BYTES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "check/definition_check.h"

namespace velandrix::check {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What the bytes of one line show that its cleaned text no longer does.
struct LineByteFacts {
    bool byteOrderMark = false;
    bool loneCarriageReturn = false;
    bool nulByte = false;
    bool spacedParameter = false;  // blanks between characters of the first parameter field
    std::string parameterField;    // that field as written (before a NUL), blank runs as one
};

// Looks at the bytes of each line as the reader hands them over, a line in one or more pieces.
class LineByteScan {
  public:
    void Take(std::string_view bytes);
    // The facts of the line whose bytes were taken; the next bytes begin another line.
    LineByteFacts EndLine();

  private:
    void TakeStartOfText(std::string_view bytes);
    void TakeCarriageReturns(std::string_view bytes);
    void TakeParameterField(std::string_view bytes);
    void TakeFieldCharacter(char c);

    LineByteFacts line_;
    std::size_t textBytes_ = 0;  // of the whole text, counted up to the byte order mark's length
    bool markSoFar_ = true;      // the text begins with the byte order mark's bytes so far
    bool carriageReturnLast_ = false;  // the last byte taken of the line was a carriage return
    int semicolons_ = 0;               // of the line before any NUL, counted up to two
    bool blankPending_ = false;        // blanks after the field's characters so far
};

// The hazard a refused line carries: the first of its byte facts, in the order of the kinds.
CheckFinding::Hazard FirstHazard(const LineByteFacts& bytes);

}  // namespace velandrix::check

#endif
