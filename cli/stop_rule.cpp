/*
 * Finds and builds the command that ends a motion, so that a held function can be stopped. StopOf
 * fetches the camera's function list once and tries candidates in turn: the stop of each section
 * the function is in, the stop its name points to, and last its own line for parameter 0. Built
 * checks a candidate against the list and turns it into bytes; an empty result means that the
 * search goes on. No state is kept between calls.
 */
#include "stop_rule.h"

#include <array>
#include <string_view>
#include <vector>

#include "command_building.h"
#include "function_list.h"

namespace velandrix::cli {
namespace {

struct NameRule {
    std::string_view prefix;
    std::string_view stop;
};

// The motions that run until they are stopped, by the start of their function names.
constexpr std::array<NameRule, 6> kMotionNames = {{
    {"PAN", "PANTILTSTOP"},
    {"TILT", "PANTILTSTOP"},
    {"MOVE", "PANTILTSTOP"},
    {"ZOOM", "ZOOMSTOP"},
    {"FOCUS", "FOCUSSTOP"},
    {"IRIS", "IRISSTOP"},
}};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string StopOfSection(const std::string& section) {
    return section == "PANTILT" || section == "MOVE" ? "PANTILTSTOP" : section + "STOP";
}

std::optional<std::string> StopByName(const std::string& name) {
    for (const NameRule& rule : kMotionNames) {
        if (StartsWith(name, rule.prefix)) {
            return std::string(rule.stop);
        }
    }
    return std::nullopt;
}

// The lowest parameter's command of `function`, when the definition has one.
std::optional<StopCommand> Built(velandrix::Camera& camera,
                                 const std::vector<velandrix::FunctionInfo>& functions,
                                 const std::string& function, int32_t address) {
    const velandrix::FunctionInfo* entry = FindFunction(functions, function);
    if (entry == nullptr || entry->parameters.empty()) {
        return std::nullopt;
    }
    // front() is the lowest parameter as long as the list is in ascending order.
    const int32_t parameter = entry->parameters.front();
    std::optional<Bytes> bytes = TryRelativeCommand(camera, function, address, parameter);
    if (!bytes) {
        return std::nullopt;
    }
    return StopCommand{function, parameter, std::move(*bytes)};
}

}  // namespace

std::optional<StopCommand> StopOf(velandrix::Camera& camera, const std::string& name,
                                  int32_t parameter, int32_t address) {
    const std::vector<velandrix::FunctionInfo> functions = camera.Functions();
    const velandrix::FunctionInfo* entry = FindFunction(functions, name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    for (const std::string& section : entry->groups) {
        if (std::optional<StopCommand> stop =
                Built(camera, functions, StopOfSection(section), address)) {
            return stop;
        }
    }
    const std::optional<std::string> byName = StopByName(name);
    // A name outside the table ends the search here, so the parameter-0 line of a function that is
    // not a listed motion is not sent as if it were a stop.
    if (!byName) {
        return std::nullopt;
    }
    if (std::optional<StopCommand> stop = Built(camera, functions, *byName, address)) {
        return stop;
    }
    // After parameter 0 the same line would only repeat the command that was sent.
    if (parameter != 0) {
        if (std::optional<Bytes> bytes = TryRelativeCommand(camera, name, address, 0)) {
            return StopCommand{name, 0, std::move(*bytes)};
        }
    }
    return std::nullopt;
}

}  // namespace velandrix::cli
