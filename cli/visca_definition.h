// Whether a definition speaks VISCA, so that send reads a camera's answers as VISCA replies.
#ifndef VELANDRIX_CLI_VISCA_DEFINITION_H
#define VELANDRIX_CLI_VISCA_DEFINITION_H

#include "interface/camera.h"

namespace velandrix::cli {

// True when every relative command the definition builds for camera 1 is a VISCA packet: its
// first byte 81 to 88 (a header 8x), its last FF, at least three bytes, and there is at least
// one. The bytes decide, not the definition's name, so that a file of one's own counts as well.
bool SpeaksVisca(velandrix::Camera& camera);

}  // namespace velandrix::cli

#endif
