// Commands as the subcommands ask for them, with the reason when the definition gives none.
#ifndef VELANDRIX_CLI_COMMAND_BUILDING_H
#define VELANDRIX_CLI_COMMAND_BUILDING_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"
#include "definition_choice.h"

namespace velandrix::cli {

// The function name that FUNCTION stands for: the name itself, or the name of an identifier
// (failing as "not done" for an identifier that names no function).
std::string FunctionNameOf(const std::string& function);
// The command of `function` (a function name, or a function identifier in decimal) for camera
// `address` and first parameter `parameter`; empty when the library builds none.
std::optional<Bytes> TryRelativeCommand(velandrix::Camera& camera, std::string_view function,
                                        int32_t address, int32_t parameter);
// The same, failing as "not done" with the reason when there is no command: no such identifier,
// a template with placeholders (naming the subcommand that builds it), or as FailWithoutCommand
// says.
Bytes RelativeCommand(const LoadedDefinition& loaded, const std::string& function, int32_t address,
                      int32_t parameter);
// Fails as "not done" with the reason why the definition gives no command for the line `name`
// and `parameter`: no such name (with the closest names), no line for the parameter (with the
// parameters there are), or a line from which no command is built.
[[noreturn]] void FailWithoutCommand(const LoadedDefinition& loaded, const std::string& name,
                                     int32_t parameter);
// The position request of the REQUESTABSOLUTEPTZ line `parameter`, for the device address the
// definition was loaded with; failing as "not done" with the reason when there is none.
Bytes PositionRequest(const LoadedDefinition& loaded, int32_t parameter);

// An absolute move (SETABSOLUTEPT, SETABSOLUTEPTZ, SETABSOLUTEZ) to degrees and zoom percent,
// or with `units` to device units; for a relative move (SETRELATIVE) degrees and percent to
// move, signed.
struct AbsolutePosition {
    std::string name;
    double pan = 0.0;
    double tilt = 0.0;
    double zoom = 0.0;
    bool units = false;
    velandrix::AbsoluteOptions how;
};
// The templates of relative moves (SETRELATIVE): their values are a move from where the camera
// stands, not a position.
bool IsRelativeMove(std::string_view name);
// Fails as usage for a zoom position outside 0 to 100 percent: the library would extrapolate.
void RequireZoomPercent(double zoom);
// The same for the zoom of a position in percent.
void RequireZoomPercent(const AbsolutePosition& position);
// The command of the template, failing as usage for units that are not whole numbers and as
// FailWithoutCommand says when the definition builds none.
Bytes AbsoluteCommand(const LoadedDefinition& loaded, const AbsolutePosition& position);

}  // namespace velandrix::cli

#endif
