// The words of a failed load.
#ifndef VELANDRIX_INTERFACE_LOAD_ERROR_H
#define VELANDRIX_INTERFACE_LOAD_ERROR_H

#include "definition/protocol.h"
#include "interface/camera.h"

namespace velandrix {

// The load error of a parse failure: its line, its text and the reason in words.
LoadError LoadErrorOf(const ParseFailure& failure);

}  // namespace velandrix

#endif
