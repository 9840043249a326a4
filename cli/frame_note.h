// The words identify and monitor add to a frame that no line of the definition builds and the
// fields of its protocol read: "PANLEFT speed 0x2A (not a line of the text)".
#ifndef VELANDRIX_CLI_FRAME_NOTE_H
#define VELANDRIX_CLI_FRAME_NOTE_H

#include <string>

#include "interface/frame_recogniser.h"

namespace velandrix::cli {

// The note of `origin`, one of the ways `recognition` gives its frame; empty for a frame that
// a line of the text builds.
std::string FieldsNote(const Recognition& recognition, const FrameOrigin& origin);

}  // namespace velandrix::cli

#endif
