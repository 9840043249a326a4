// The moves of a definition: each one that starts must have a stop.
#include "check/definition_checker.h"
#include "command/move_table.h"

namespace velandrix::check {

// A move that nothing stops keeps the camera moving: the core's table of moves finds no stop
// line and no parameter-0 line for it. A line builds where it has a command text.
void DefinitionChecker::CheckMoveStops() {
    const auto builds = [&](std::string_view name, int32_t parameter) {
        std::string_view text;
        return model_.GetCommandText(NameKey(name), parameter, text) && !text.empty();
    };
    for (const MoveFunction* move : MovesWithoutStop(model_, builds)) {
        LineId first = 0;
        model_.FindFirstLineId(NameKey(move->name), first);
        Report(Kind::kMoveWithoutStop, NumberOf(first)).name = std::string(move->name);
    }
}

}  // namespace velandrix::check
