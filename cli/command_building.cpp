/*
 * Builds the bytes of relative commands, position requests and absolute moves from a loaded
 * definition, and turns a missing result into a failure that says why. RelativeCommand settles an
 * identifier into a name and refuses templates before it asks the camera; PositionRequest and
 * AbsoluteCommand ask the camera directly. When the camera gives nothing, the line is looked up in
 * the definition's function list, so the reason for an empty result is worked out only afterwards.
 * TryRelativeCommand is the quiet form and returns empty instead of failing.
 */
#include "command_building.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "failure.h"
#include "function_list.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

bool IsIdentifier(std::string_view function) {
    // At most nine digits keep std::stoi in range: 999999999 fits a 32-bit int, while some
    // ten-digit numbers do not. A longer run of digits is passed on as a name.
    return !function.empty() && function.size() <= 9 &&
           std::all_of(function.begin(), function.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Bytes> BytesOf(const std::optional<velandrix::Frame>& frame) {
    return frame ? std::optional<Bytes>(frame->ToVector()) : std::nullopt;
}

int32_t WholeUnits(double value, const char* option) {
    // The negated comparison also refuses NaN, which is unequal to itself; infinity equals its
    // floor and is stopped by the limits. The test has to precede the cast, because converting a
    // double outside the range of int32_t is undefined. So -3 passes, and 2.5, whose floor is 2,
    // does not.
    if (!(value == std::floor(value)) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        FailUsage(std::string(option) + " takes a whole number of device units with --units");
    }
    return static_cast<int32_t>(value);
}

}  // namespace

std::string FunctionNameOf(const std::string& function) {
    if (!IsIdentifier(function)) {
        return function;
    }
    const std::string_view name = velandrix::FunctionName(std::stoi(function));
    if (name.empty()) {
        FailNotDone("no function identifier " + function + " (identifiers run 2-40; velandrix " +
                    "functions DEF lists the names)");
    }
    return std::string(name);
}

namespace {

// Where a line with placeholders is built: as a relative command its placeholders would be sent
// as 0x00.
std::string TemplateNote(const std::string& name) {
    if (name == velandrix::Camera::kPositionRequest) {
        return name +
               " is the position request, a template with placeholders: velandrix request "
               "builds it";
    }
    if (velandrix::Camera::IsReplyTemplate(name)) {
        return name + " is a reply template, no command: velandrix reply decodes its frames";
    }
    return name + " is a template with placeholders, not a relative command: velandrix absolute " +
           "builds it";
}

void RefuseTemplate(const LoadedDefinition& loaded, const std::string& name) {
    const std::vector<velandrix::FunctionInfo> functions = loaded.camera->Functions();
    const velandrix::FunctionInfo* entry = FindFunction(functions, name);
    // An unknown name passes here without a failure; FailWithoutCommand reports it later with the
    // closest names.
    if (entry != nullptr && entry->kind == velandrix::FunctionKind::kTemplate) {
        FailNotDone(loaded.label + ": " + TemplateNote(name));
    }
}

}  // namespace

std::optional<Bytes> TryRelativeCommand(velandrix::Camera& camera, std::string_view function,
                                        int32_t address, int32_t parameter) {
    return BytesOf(IsIdentifier(function)
                       ? camera.Command(std::stoi(std::string(function)), address, parameter)
                       : camera.Command(function, address, parameter));
}

Bytes RelativeCommand(const LoadedDefinition& loaded, const std::string& function, int32_t address,
                      int32_t parameter) {
    const std::string name = FunctionNameOf(function);
    RefuseTemplate(loaded, name);
    // The word goes on as it was given, so an identifier reaches the camera's integer overload;
    // the name serves the template test and the messages.
    std::optional<Bytes> bytes = TryRelativeCommand(*loaded.camera, function, address, parameter);
    if (!bytes) {
        FailWithoutCommand(loaded, name, parameter);
    }
    return *bytes;
}

void FailWithoutCommand(const LoadedDefinition& loaded, const std::string& name,
                        int32_t parameter) {
    const std::vector<velandrix::FunctionInfo> functions = loaded.camera->Functions();
    const velandrix::FunctionInfo* entry = FindFunction(functions, name);
    if (entry == nullptr) {
        FailNotDone(loaded.label + " has no function " + name +
                    ClosestNamesNote(name, FunctionNames(functions)));
    }
    // The search needs the parameters in ascending order; in an unsorted list it could miss one
    // that is there and give the wrong reason.
    if (!std::binary_search(entry->parameters.begin(), entry->parameters.end(), parameter)) {
        FailNotDone(loaded.label + " has no " + name + " line for parameter " +
                    std::to_string(parameter) +
                    " (its parameters: " + FoldParameters(entry->parameters) + ")");
    }
    FailNotDone(loaded.label + " gives no command for " + name + " with parameter " +
                std::to_string(parameter) +
                ": the line is there, but no command is built from it (velandrix check shows why)");
}

Bytes PositionRequest(const LoadedDefinition& loaded, int32_t parameter) {
    const std::optional<Bytes> bytes = BytesOf(loaded.camera->PositionRequest(parameter));
    if (!bytes) {
        const std::string request(velandrix::Camera::kPositionRequest);
        if (FindFunction(loaded.camera->Functions(), request) == nullptr) {
            FailNotDone(loaded.label + " has no position request (no " + request + " line)");
        }
        FailWithoutCommand(loaded, request, parameter);
    }
    return *bytes;
}

bool IsRelativeMove(std::string_view name) {
    return name.find("RELATIVE") != std::string_view::npos;
}

void RequireZoomPercent(double zoom) {
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too; 0 and 100 themselves pass.
    if (!(zoom >= 0.0 && zoom <= 100.0)) {
        char given[32];
        std::snprintf(given, sizeof given, "%g", zoom);
        FailUsage(std::string("--zoom ") + given + " is outside 0 to 100 percent");
    }
}

void RequireZoomPercent(const AbsolutePosition& position) {
    // Device units are no percentage and a relative move may be negative, such as -10 percent, so
    // neither is held to this range.
    if (!position.units && !IsRelativeMove(position.name)) {
        RequireZoomPercent(position.zoom);
    }
}

Bytes AbsoluteCommand(const LoadedDefinition& loaded, const AbsolutePosition& position) {
    RequireZoomPercent(position);
    velandrix::Camera& camera = *loaded.camera;
    const velandrix::Degrees degrees{static_cast<float>(position.pan),
                                     static_cast<float>(position.tilt),
                                     static_cast<float>(position.zoom)};
    std::optional<velandrix::Frame> frame;
    // The units case comes first, so a relative move given in units goes out with its own whole
    // numbers; only one in degrees and percent passes through MoveToUnits. Other positions in
    // degrees are left to Absolute.
    if (position.units) {
        frame = camera.AbsoluteByUnits(
            position.name,
            {WholeUnits(position.pan, "--pan"), WholeUnits(position.tilt, "--tilt"),
             WholeUnits(position.zoom, "--zoom")},
            position.how);
    } else if (IsRelativeMove(position.name)) {
        frame = camera.AbsoluteByUnits(position.name, camera.MoveToUnits(degrees), position.how);
    } else {
        frame = camera.Absolute(position.name, degrees, position.how);
    }
    if (!frame) {
        FailWithoutCommand(loaded, position.name, position.how.parameter);
    }
    return frame->ToVector();
}

}  // namespace velandrix::cli
