// Cuts the bytes of a definition, from any source, into lines and hands them to the model.
#ifndef VELANDRIX_DEFINITION_DEFINITION_READER_H
#define VELANDRIX_DEFINITION_DEFINITION_READER_H

#include <cstddef>

#include "definition/line_cleaning.h"

namespace velandrix {

class CProtocol;
class TextStore;

// A line feed ends a line; every line is cleaned as its bytes arrive, straight into the room
// after the model's stored text, and then parsed. Empty lines and comments ("#" first) are
// skipped. A line longer than the limit, or one the model refuses, stops the reading.
class DefinitionReader {
  public:
    DefinitionReader(CProtocol& protocol, TextStore& text) : protocol_(protocol), text_(text) {}

    // False once a line has failed; later bytes are not looked at.
    bool Feed(const char* bytes, std::size_t count);
    // Handles the text after the last line feed; true when every line was taken.
    bool Finish();

  private:
    bool HandleLine();

    CProtocol& protocol_;
    TextStore& text_;
    LineProgress line_;
    bool failed_ = false;
};

}  // namespace velandrix

#endif
