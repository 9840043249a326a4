// Cuts the bytes of a definition, from any source, into lines and hands them to the model.
#ifndef VELANDRIX_DEFINITION_DEFINITION_READER_H
#define VELANDRIX_DEFINITION_DEFINITION_READER_H

#include <cstddef>

#include "definition/line_cleaning.h"

namespace velandrix {

class CProtocol;

// A line feed ends a line; tabs and carriage returns are dropped as the bytes arrive, so they
// do not count towards the line limit, and every line is then cleaned and parsed. Empty lines
// and comments ("#" first) are skipped. A line longer than the limit, or one the model refuses,
// stops the reading.
class DefinitionReader {
  public:
    explicit DefinitionReader(CProtocol& protocol) : protocol_(protocol) {}

    // False once a line has failed; later bytes are not looked at.
    bool Feed(const char* bytes, std::size_t count);
    // Handles the text after the last line feed; true when every line was taken.
    bool Finish();

  private:
    bool HandleLine();

    CProtocol& protocol_;
    LineBuffer raw_{};
    std::size_t length_ = 0;
    bool failed_ = false;
};

}  // namespace velandrix

#endif
