/*
 * Looks up the functions of a definition and renders their names, parameters and identifiers as
 * short texts for output. The helpers keep the order of their input and hold no state.
 */
#include "function_list.h"

namespace velandrix::cli {
namespace {

std::string RunText(int32_t first, int32_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

// The match is exact, letter case included, and the first one wins. The pointer refers into the
// given vector, so it is good only while that vector lives unchanged; null means no such name.
const velandrix::FunctionInfo* FindFunction(const std::vector<velandrix::FunctionInfo>& functions,
                                            std::string_view name) {
    for (const velandrix::FunctionInfo& entry : functions) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<std::string> FunctionNames(const std::vector<velandrix::FunctionInfo>& functions) {
    std::vector<std::string> names;
    for (const velandrix::FunctionInfo& entry : functions) {
        names.push_back(entry.name);
    }
    return names;
}

std::string FoldParameters(const std::vector<int32_t>& parameters) {
    if (parameters.empty()) {
        return "none";
    }
    std::string text;
    std::size_t start = 0;
    // Runs one step past the end so that the last run is closed too. For 0,2,3,4,5 the run 0 ends
    // at i = 1 and 2-5 at i = 5.
    for (std::size_t i = 1; i <= parameters.size(); ++i) {
        // The size test comes first to guard the element access, and the sum is 64-bit so that the
        // largest int32_t cannot overflow. A repeated value starts a new run.
        const bool runEnds = i == parameters.size() ||
                             static_cast<int64_t>(parameters[i]) != int64_t{parameters[i - 1]} + 1;
        if (runEnds) {
            text += (text.empty() ? "" : ",") + RunText(parameters[start], parameters[i - 1]);
            start = i;
        }
    }
    return text;
}

std::string IdsText(const std::vector<int32_t>& ids) {
    if (ids.empty()) {
        return "-";
    }
    std::string text;
    for (int32_t id : ids) {
        text += (text.empty() ? "" : ",") + std::to_string(id);
    }
    return text;
}

}  // namespace velandrix::cli
