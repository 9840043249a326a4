#include "command_building.h"

#include <algorithm>
#include <array>

#include "failure.h"
#include "function_list.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

// Room for the longest command: a text command of a 1023-character line and its NUL.
constexpr std::size_t kCommandRoom = 1024;
constexpr std::size_t kFunctionNameRoom = 14;
constexpr const char* kRequestName = "REQUESTABSOLUTEPTZ";

bool IsIdentifier(std::string_view function) {
    return !function.empty() && function.size() <= 9 &&
           std::all_of(function.begin(), function.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The function name that FUNCTION stands for: the name itself, or the name of an identifier.
std::string FunctionName(const CPTZInterface& handle, const std::string& function) {
    if (!IsIdentifier(function)) {
        return function;
    }
    std::array<char, kFunctionNameRoom> name{};
    if (!handle.GetFunctionName(std::stoi(function), name.data())) {
        FailNotDone("no function identifier " + function + " (identifiers run 2-40; velandrix " +
                    "functions DEF lists the names)");
    }
    return name.data();
}

}  // namespace

bool TryRelativeCommand(CPTZInterface& handle, std::string_view function, int32_t address,
                        int32_t parameter, Bytes& bytes) {
    std::array<uint8_t, kCommandRoom> buffer{};
    int32_t length = 0;
    const std::string text(function);
    const bool built =
        IsIdentifier(text)
            ? handle.GetCommand(std::stoi(text), address, parameter, 0, buffer.data(), &length)
            : handle.GetCommandByName(text.c_str(), address, parameter, 0, buffer.data(), &length);
    if (built) {
        bytes.assign(buffer.begin(), buffer.begin() + length);
    }
    return built;
}

Bytes RelativeCommand(const LoadedDefinition& loaded, const std::string& function, int32_t address,
                      int32_t parameter) {
    Bytes bytes;
    if (!TryRelativeCommand(*loaded.handle, function, address, parameter, bytes)) {
        FailWithoutCommand(loaded, FunctionName(*loaded.handle, function), parameter);
    }
    return bytes;
}

void FailWithoutCommand(const LoadedDefinition& loaded, const std::string& name,
                        int32_t parameter) {
    const std::vector<FunctionEntry> functions = FunctionsOf(loaded.Model());
    const FunctionEntry* entry = FindFunction(functions, name);
    if (entry == nullptr) {
        FailNotDone(loaded.label + " has no function " + name +
                    ClosestNamesNote(name, FunctionNames(functions)));
    }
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
    std::array<uint8_t, kAbsoluteRoom> buffer{};
    int32_t length = 0;
    if (!loaded.handle->GetRequestCommand(parameter, buffer.data(), &length)) {
        std::string_view line;
        if (!loaded.Model().FindFirstLine(kRequestName, line)) {
            FailNotDone(loaded.label + " has no position request (no " + kRequestName + " line)");
        }
        FailWithoutCommand(loaded, kRequestName, parameter);
    }
    return Bytes(buffer.begin(), buffer.begin() + length);
}

}  // namespace velandrix::cli
