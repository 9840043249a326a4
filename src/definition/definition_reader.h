// Cuts the bytes of a definition, from any source, into lines and hands them to the model.
#ifndef VELANDRIX_DEFINITION_DEFINITION_READER_H
#define VELANDRIX_DEFINITION_DEFINITION_READER_H

#include <cstddef>
#include <string_view>

#include "definition/line_cleaning.h"
#include "definition/protocol.h"

namespace velandrix {

class TextStore;

// A line feed ends a line; every line is cleaned as its bytes arrive, straight into the room
// after the model's stored text, and then parsed. Empty lines and comments ("#" first) are
// skipped. A line longer than the limit, or one the model refuses, stops the reading.
class DefinitionReader {
  public:
    // A line that stops the reading is recorded in `failure`.
    DefinitionReader(CProtocol& protocol, TextStore& text, ParseFailure& failure)
        : protocol_(protocol), text_(text), failure_(failure) {}

    // False once a line has failed; later bytes are not looked at.
    bool Feed(const char* bytes, std::size_t count);
    // Handles the text after the last line feed; true when every line was taken.
    bool Finish();

  private:
    bool HandleLine();
    void RecordFailure(std::string_view line, ParseFailure::Reason reason);

    CProtocol& protocol_;
    TextStore& text_;
    ParseFailure& failure_;
    LineProgress line_;
    std::size_t lineNumber_ = 1;  // of the line being read
    bool failed_ = false;
};

}  // namespace velandrix

#endif
