// The stops of moves for the loaded definition: the core's move table over its commands.
#include "interface/camera.h"

namespace velandrix {

std::optional<MoveStop> Camera::StopOf(std::string_view name, int32_t parameter, int32_t address) {
    return FindMoveStop(definition_, name, parameter,
                        [&](std::string_view function, int32_t value) {
                            return Command(function, address, value).has_value();
                        });
}

}  // namespace velandrix
