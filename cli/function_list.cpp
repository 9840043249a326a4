#include "function_list.h"

#include <algorithm>
#include <array>

#include "command/function_catalogue.h"
#include "position/template_items.h"

namespace velandrix::cli {
namespace {

// The room PTZGetCommandStr asks for: the longest function name and its NUL.
constexpr std::size_t kFunctionNameRoom = 14;

FunctionEntry& EntryFor(std::vector<FunctionEntry>& functions, const std::string& name) {
    for (FunctionEntry& entry : functions) {
        if (entry.name == name) {
            return entry;
        }
    }
    functions.push_back(FunctionEntry{name, {}, {}});
    return functions.back();
}

void AddParameter(std::vector<int32_t>& parameters, int32_t parameter) {
    const auto at = std::lower_bound(parameters.begin(), parameters.end(), parameter);
    if (at == parameters.end() || *at != parameter) {
        parameters.insert(at, parameter);
    }
}

std::string RunText(int32_t first, int32_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

bool IsPlaceholder(std::string_view item) {
    const velandrix::TemplateItem kind = velandrix::ClassifyItem(item);
    return kind != velandrix::TemplateItem::kHexByte && kind != velandrix::TemplateItem::kOther;
}

bool IsTemplateLine(const velandrix::CProtocol& definition, velandrix::LineId line) {
    std::string_view text;
    bool placeholder = false;
    if (definition.CommandTextOf(line, text)) {
        velandrix::ForEachItem(text, [&](std::string_view item, std::size_t) {
            placeholder = placeholder || IsPlaceholder(item);
        });
    }
    return placeholder;
}

std::vector<FunctionEntry> FunctionsOf(const velandrix::CProtocol& definition) {
    std::vector<FunctionEntry> functions;
    for (const velandrix::CCategory& section : definition.Sections()) {
        if (section.Name() == kAttributesSection) {
            continue;
        }
        for (const velandrix::CAttribute& attribute : section.Attributes()) {
            FunctionEntry& entry = EntryFor(functions, std::string(attribute.Name()));
            for (velandrix::LineId line : attribute.Lines()) {
                entry.lines.push_back(line);
                int32_t parameter;
                if (definition.FirstParameter(line, parameter)) {
                    AddParameter(entry.parameters, parameter);
                }
            }
        }
    }
    for (FunctionEntry& entry : functions) {
        std::sort(entry.lines.begin(), entry.lines.end());
    }
    return functions;
}

const FunctionEntry* FindFunction(const std::vector<FunctionEntry>& functions,
                                  std::string_view name) {
    for (const FunctionEntry& entry : functions) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<std::string> FunctionNames(const std::vector<FunctionEntry>& functions) {
    std::vector<std::string> names;
    for (const FunctionEntry& entry : functions) {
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
    for (std::size_t i = 1; i <= parameters.size(); ++i) {
        const bool runEnds = i == parameters.size() ||
                             static_cast<int64_t>(parameters[i]) != int64_t{parameters[i - 1]} + 1;
        if (runEnds) {
            text += (text.empty() ? "" : ",") + RunText(parameters[start], parameters[i - 1]);
            start = i;
        }
    }
    return text;
}

std::vector<int32_t> FunctionIdsOf(const CPTZInterface& handle, std::string_view name) {
    std::vector<int32_t> ids;
    std::array<char, kFunctionNameRoom> buffer{};
    for (int32_t id = velandrix::kFirstFunctionId; id <= velandrix::kLastFunctionId; ++id) {
        if (handle.GetFunctionName(id, buffer.data()) && name == buffer.data()) {
            ids.push_back(id);
        }
    }
    return ids;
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
