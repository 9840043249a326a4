// The functions and groups of the loaded definition, as listings show them.
#include <algorithm>

#include "base/attribute_names.h"
#include "command/function_catalogue.h"
#include "command/speed_fields.h"
#include "interface/camera.h"
#include "position/template_items.h"

namespace velandrix {
namespace {

// The listing keeps the order in which names first appear, because a new name goes to the end. The
// returned reference points into the vector, so the next call, which may grow it, can leave it
// dangling.
FunctionInfo& EntryFor(std::vector<FunctionInfo>& functions, std::string_view name) {
    for (FunctionInfo& entry : functions) {
        if (entry.name == name) {
            return entry;
        }
    }
    functions.push_back(FunctionInfo{std::string(name), FunctionIds(name), {}, {}, {}, {}});
    return functions.back();
}

// Needs the vector ascending and keeps it so without duplicates: with 0 1 4 held, adding 4 changes
// nothing and adding 2 gives 0 1 2 4.
void AddOnce(std::vector<int32_t>& parameters, int32_t parameter) {
    const auto at = std::lower_bound(parameters.begin(), parameters.end(), parameter);
    if (at == parameters.end() || *at != parameter) {
        parameters.insert(at, parameter);
    }
}

bool IsPlaceholder(std::string_view item) {
    const TemplateItem kind = ClassifyItem(item);
    return kind != TemplateItem::kHexByte && kind != TemplateItem::kOther;
}

// Whether a line's command text holds an item that `holds` finds.
template <class Holds>
bool HoldsItem(const CProtocol& definition, LineId line, Holds holds) {
    std::string_view text;
    bool found = false;
    if (definition.CommandTextOf(line, text)) {
        // The callback cannot stop the walk, but after the first hit the short circuit keeps
        // `holds` from being called again.
        ForEachItem(text,
                    [&](std::string_view item, std::size_t) { found = found || holds(item); });
    }
    return found;
}

// The order of the tests decides: the zoom table is known by its name before any line is read, and
// one speed item in any line outranks placeholders in the others.
FunctionKind KindOf(const CProtocol& definition, const FunctionInfo& entry) {
    if (entry.name == names::kZoomTable) {
        return FunctionKind::kZoomTable;
    }
    const auto anyLineHolds = [&](auto holds) {
        return std::any_of(entry.lines.begin(), entry.lines.end(),
                           [&](LineId line) { return HoldsItem(definition, line, holds); });
    };
    if (anyLineHolds([](std::string_view item) { return ReadSpeedItem(item).has_value(); })) {
        return FunctionKind::kVelocity;
    }
    return anyLineHolds(IsPlaceholder) ? FunctionKind::kTemplate : FunctionKind::kCommand;
}

}  // namespace

std::vector<FunctionInfo> Camera::Functions() const {
    std::vector<FunctionInfo> functions;
    for (const CCategory section : definition_.Sections()) {
        if (section.Name() == names::kAttributesSection) {
            continue;
        }
        for (const CAttribute attribute : section.Attributes()) {
            FunctionInfo& entry = EntryFor(functions, attribute.Name());
            // A name that stands in two sections gets one entry with both groups, in section
            // order.
            entry.groups.emplace_back(section.Name());
            for (LineId line : attribute.Lines()) {
                entry.lines.push_back(line);
                int32_t parameter;
                // `parameter` is uninitialised until this call succeeds, so it must not be read on
                // the other path.
                if (definition_.FirstParameter(line, parameter)) {
                    AddOnce(entry.parameters, parameter);
                }
            }
        }
    }
    // Kinds wait until all sections are read, since a later section can still add lines to an
    // earlier entry.
    for (FunctionInfo& entry : functions) {
        std::sort(entry.lines.begin(), entry.lines.end());
        entry.kind = KindOf(definition_, entry);
    }
    return functions;
}

std::vector<std::string> Camera::Groups() const {
    // The list text's items after its count; an empty PANEL holds no group.
    const std::string list = GroupListText();
    std::vector<std::string> groups;
    const std::size_t first = list.find(',');
    if (first == std::string::npos) {
        return groups;
    }
    std::size_t start = first + 1;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // For "2,PANTILT,ZOOM" the first pass starts at 2, finds the comma at 9 and takes 7
        // characters; the second starts at 10, finds none and takes the rest.
        groups.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return groups;
        }
        start = comma + 1;
    }
}

}  // namespace velandrix
