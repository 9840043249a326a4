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
// skipped. A line longer than the limit stops the reading, and so does one the model refuses
// unless an observer watches the reading (see LineObserver).
class DefinitionReader {
  public:
    // The first line refused is recorded in `failure`; `observer` may be null.
    DefinitionReader(CProtocol& protocol, TextStore& text, ParseFailure& failure,
                     LineObserver* observer)
        : protocol_(protocol), text_(text), failure_(failure), observer_(observer) {}

    // False once the reading has stopped; later bytes are not looked at.
    bool Feed(const char* bytes, std::size_t count);
    // Handles the text after the last line feed; true when every line was taken.
    bool Finish();

  private:
    void HandleLine();
    void Refuse(std::string_view line, ParseFailure::Reason reason);

    CProtocol& protocol_;
    TextStore& text_;
    ParseFailure& failure_;
    LineObserver* observer_;
    LineProgress line_;
    std::size_t lineNumber_ = 1;  // of the line being read
    bool refused_ = false;        // a line was refused
    bool stopped_ = false;        // the reading has ended
};

}  // namespace velandrix

#endif
