/*
 * Answers which of the fixed move functions fits a name or a direction, and which command of a
 * definition ends what a function starts. The lookups scan small constant tables. The stop search
 * also walks the definition's sections and asks the caller's `builds` whether a candidate line
 * really gives a command. MovesWithoutStop runs that same search over the move table, so that the
 * moves it reports are judged by the rule that also finds the stops. The only state is the move
 * table, made at its first use and constant from then on.
 */
#include "command/move_table.h"

#include <algorithm>
#include <array>

#include "base/attribute_names.h"

namespace velandrix {
namespace {

struct AxisNames {
    MoveAxis axis;
    std::string_view stop;
};
constexpr std::array<AxisNames, 4> kStops = {{
    {MoveAxis::kPanTilt, "PANTILTSTOP"},
    {MoveAxis::kZoom, "ZOOMSTOP"},
    {MoveAxis::kFocus, "FOCUSSTOP"},
    {MoveAxis::kIris, "IRISSTOP"},
}};

// The motions that run until they are stopped, by the start of their function names (every
// move function's name starts with its axis's).
struct NameStart {
    std::string_view prefix;
    MoveAxis axis;
};
constexpr std::array<NameStart, 6> kMotionNames = {{
    {"PAN", MoveAxis::kPanTilt},
    {"TILT", MoveAxis::kPanTilt},
    {"MOVE", MoveAxis::kPanTilt},
    {"ZOOM", MoveAxis::kZoom},
    {"FOCUS", MoveAxis::kFocus},
    {"IRIS", MoveAxis::kIris},
}};

// The sections whose functions stop with PANTILTSTOP; any other section S stops with SSTOP.
constexpr std::array<std::string_view, 2> kPanTiltSections = {"PANTILT", "MOVE"};
constexpr std::string_view kSectionStopSuffix = "STOP";

// Only the direction counts here, so 0.3 becomes 1 and matches a table entry. NaN fails both
// comparisons and gives 0.
int8_t Sign(float value) {
    return static_cast<int8_t>(value > 0 ? 1 : value < 0 ? -1 : 0);
}

// No prefix in the table starts another one, so the order of the entries does not matter. A name
// shorter than a prefix yields a shorter substr and does not match.
std::optional<MoveAxis> AxisByName(std::string_view name) {
    for (const NameStart& start : kMotionNames) {
        if (name.substr(0, start.prefix.size()) == start.prefix) {
            return start.axis;
        }
    }
    return std::nullopt;
}

// The name is only composed here: a section LENS gives LENSSTOP whether or not the definition has
// such a line. Built sorts out the ones that do not exist.
std::string StopOfSection(const std::string& section) {
    if (std::find(kPanTiltSections.begin(), kPanTiltSections.end(), section) !=
        kPanTiltSections.end()) {
        return std::string(StopFunctionOf(MoveAxis::kPanTilt));
    }
    return section + std::string(kSectionStopSuffix);
}

// The sections `name` stands in, and the first parameters of its lines, ascending.
struct NameLines {
    std::vector<std::string> sections;
    std::vector<int32_t> parameters;
};

NameLines LinesOf(const CProtocol& definition, std::string_view name) {
    NameLines found;
    for (const CCategory section : definition.Sections()) {
        // An entry of the same name in the attributes section is not a line of the function and
        // must not count as one.
        if (section.Name() == names::kAttributesSection) {
            continue;
        }
        for (const CAttribute attribute : section.Attributes()) {
            if (attribute.Name() != name) {
                continue;
            }
            // The section is kept even when none of its lines has a first parameter, so `sections`
            // can be filled while `parameters` is empty.
            found.sections.push_back(section.Name());
            for (LineId line : attribute.Lines()) {
                int32_t parameter;
                if (definition.FirstParameter(line, parameter)) {
                    found.parameters.push_back(parameter);
                }
            }
        }
    }
    // Callers rely on the ascending order: Built takes the front as the lowest, and
    // MovesWithoutStop meets the slowest speed first.
    std::sort(found.parameters.begin(), found.parameters.end());
    return found;
}

// The lowest parameter's command of `function`, when the definition builds it.
std::optional<MoveStop> Built(const CProtocol& definition, const std::string& function,
                              const BuildsCommand& builds) {
    const NameLines lines = LinesOf(definition, function);
    // The test for empty comes first because front() needs an element. With lines for 0 and 5,
    // only 0 is asked about.
    if (lines.parameters.empty() || !builds(function, lines.parameters.front())) {
        return std::nullopt;
    }
    return MoveStop{function, lines.parameters.front()};
}

}  // namespace

const std::vector<MoveFunction>& MoveFunctions() {
    // Other code keeps positions in this vector and pointers to its entries, so it must stay one
    // unchanging vector for as long as the program runs.
    static const std::vector<MoveFunction> moves = {
        {"PANLEFT", MoveAxis::kPanTilt, -1, 0, 0},
        {"PANRIGHT", MoveAxis::kPanTilt, 1, 0, 0},
        {"TILTUP", MoveAxis::kPanTilt, 0, 1, 0},
        {"TILTDOWN", MoveAxis::kPanTilt, 0, -1, 0},
        {"MOVEUPLEFT", MoveAxis::kPanTilt, -1, 1, 0},
        {"MOVEUPRIGHT", MoveAxis::kPanTilt, 1, 1, 0},
        {"MOVEDOWNLEFT", MoveAxis::kPanTilt, -1, -1, 0},
        {"MOVEDOWNRIGHT", MoveAxis::kPanTilt, 1, -1, 0},
        {"ZOOMIN", MoveAxis::kZoom, 0, 0, 1},
        {"ZOOMOUT", MoveAxis::kZoom, 0, 0, -1},
        {"FOCUSOUT", MoveAxis::kFocus, 0, 0, 1},
        {"FOCUSIN", MoveAxis::kFocus, 0, 0, -1},
        {"IRISOPEN", MoveAxis::kIris, 0, 0, 1},
        {"IRISCLOSE", MoveAxis::kIris, 0, 0, -1},
    };
    return moves;
}

const MoveFunction* FindMove(std::string_view name) {
    for (const MoveFunction& move : MoveFunctions()) {
        if (move.name == name) {
            return &move;
        }
    }
    return nullptr;
}

const MoveFunction* PanTiltMove(float pan, float tilt) {
    for (const MoveFunction& move : MoveFunctions()) {
        // A pan of 0.2 with a tilt of -0.7 has the signs 1 and -1 and finds MOVEDOWNRIGHT. No
        // entry has both at 0, so standing still gives null.
        if (move.axis == MoveAxis::kPanTilt && move.pan == Sign(pan) && move.tilt == Sign(tilt)) {
            return &move;
        }
    }
    return nullptr;
}

const MoveFunction* LensMove(MoveAxis axis, float lens) {
    for (const MoveFunction& move : MoveFunctions()) {
        // Without the first test, the pan-tilt axis with a lens of 0 would match PANLEFT, since
        // every pan-tilt entry carries lens 0.
        if (axis != MoveAxis::kPanTilt && move.axis == axis && move.lens == Sign(lens)) {
            return &move;
        }
    }
    return nullptr;
}

std::string_view StopFunctionOf(MoveAxis axis) {
    for (const AxisNames& names : kStops) {
        if (names.axis == axis) {
            return names.stop;
        }
    }
    return {};
}

std::optional<MoveAxis> AxisStoppedBy(std::string_view name) {
    for (const AxisNames& names : kStops) {
        if (names.stop == name) {
            return names.axis;
        }
    }
    return std::nullopt;
}

std::optional<MoveStop> FindMoveStop(const CProtocol& definition, std::string_view name,
                                     int32_t parameter, const BuildsCommand& builds) {
    const NameLines lines = LinesOf(definition, name);
    // A name without lines in the definition has nothing to stop, even if its start would lead to
    // an axis.
    if (lines.sections.empty()) {
        return std::nullopt;
    }
    // The sections are tried in the definition's order, and the first whose stop line builds wins.
    for (const std::string& section : lines.sections) {
        if (std::optional<MoveStop> stop = Built(definition, StopOfSection(section), builds)) {
            return stop;
        }
    }
    // This step serves a function filed under another section name: ZOOMIN in a section LENS finds
    // no LENSSTOP and still stops with ZOOMSTOP.
    const std::optional<MoveAxis> axis = AxisByName(name);
    if (!axis) {
        return std::nullopt;
    }
    if (std::optional<MoveStop> stop =
            Built(definition, std::string(StopFunctionOf(*axis)), builds)) {
        return stop;
    }
    // A function sent with 0 is not offered the same command as its own stop. `builds` is asked
    // directly, because here the parameter has to be exactly 0 and not just the lowest one.
    if (parameter != 0 && builds(name, 0)) {
        return MoveStop{std::string(name), 0};
    }
    return std::nullopt;
}

std::string NoStopText(const MoveFunction& move) {
    return std::string(move.name) + " has no stop: neither " +
           std::string(StopFunctionOf(move.axis)) + " nor " + std::string(move.name) + " 0";
}

std::vector<const MoveFunction*> MovesWithoutStop(const CProtocol& definition,
                                                  const BuildsCommand& builds) {
    std::vector<const MoveFunction*> faults;
    for (const MoveFunction& move : MoveFunctions()) {
        if (StepsWithoutStop(move.axis)) {
            continue;
        }
        const NameLines lines = LinesOf(definition, move.name);
        // Finds the slowest line that really starts the move. A move with only a 0 line, or with
        // no line that builds, starts nothing and is not reported. As the parameter found is above
        // 0, the move's own 0 line can still count as its stop.
        const auto moving = std::find_if(
            lines.parameters.begin(), lines.parameters.end(),
            [&](int32_t parameter) { return parameter > 0 && builds(move.name, parameter); });
        if (moving != lines.parameters.end() &&
            !FindMoveStop(definition, move.name, *moving, builds)) {
            faults.push_back(&move);
        }
    }
    return faults;
}

}  // namespace velandrix
