#include "interface/visca.h"

#include <optional>

#include "interface/camera.h"

namespace velandrix {

bool SpeaksVisca(Camera& camera) {
    bool any = false;
    for (const FunctionInfo& function : camera.Functions()) {
        if (function.kind != FunctionKind::kCommand) {
            continue;
        }
        for (int32_t parameter : function.parameters) {
            const std::optional<Frame> frame = camera.Command(function.name, 1, parameter);
            if (!frame) {
                continue;
            }
            if (frame->IsText() || !visca::IsCommandPacket(frame->data(), frame->size())) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

}  // namespace velandrix
