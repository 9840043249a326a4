/*
 * Tests a definition by building its kCommand functions with each listed parameter; the first
 * frame that is no VISCA packet settles the answer as false.
 */
#include "visca_definition.h"

#include <vector>

namespace velandrix::cli {
namespace {

bool IsViscaPacket(const velandrix::Frame& frame) {
    // The size is tested before the bytes, so no index runs past a short frame.
    return !frame.IsText() && frame.size() >= 3 && frame[0] >= 0x81 && frame[0] <= 0x88 &&
           frame[frame.size() - 1] == 0xFF;
}

}  // namespace

bool SpeaksVisca(velandrix::Camera& camera) {
    bool any = false;
    for (const velandrix::FunctionInfo& function : camera.Functions()) {
        if (function.kind != velandrix::FunctionKind::kCommand) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            const std::optional<velandrix::Frame> frame =
                camera.Command(function.name, 1, parameter);
            // A command that yields no frame counts neither way.
            if (!frame) {
                continue;
            }
            if (!IsViscaPacket(*frame)) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

}  // namespace velandrix::cli
