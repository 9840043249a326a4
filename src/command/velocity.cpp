#include "command/velocity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "command/function_catalogue.h"

namespace velandrix {
namespace {

// A direction function: its identifier, the name of its variable-speed line, and the signs of
// the velocity that picks it.
struct DirectionFunction {
    int32_t id;
    std::string_view variableName;
    int8_t pan;
    int8_t tilt;
    int8_t zoom;
};

constexpr std::array<DirectionFunction, 10> kDirections{{
    {2, "VPANLEFT", -1, 0, 0},
    {3, "VPANRIGHT", 1, 0, 0},
    {4, "VTILTUP", 0, 1, 0},
    {5, "VTILTDOWN", 0, -1, 0},
    {37, "VMOVEUPLEFT", -1, 1, 0},
    {38, "VMOVEUPRIGHT", 1, 1, 0},
    {39, "VMOVEDOWNLEFT", -1, -1, 0},
    {40, "VMOVEDOWNRIGHT", 1, -1, 0},
    {28, "VZOOMIN", 0, 0, 1},
    {29, "VZOOMOUT", 0, 0, -1},
}};

constexpr int32_t kPanTiltStopId = 6;
constexpr int32_t kZoomStopId = 30;

int8_t SignOf(float value) {
    return value > 0.0f ? 1 : value < 0.0f ? -1 : 0;
}

// The index in kDirections of the pan-tilt direction toward (pan, tilt), or of the zoom
// direction toward `zoom`.
std::size_t DirectionOf(int8_t pan, int8_t tilt, int8_t zoom) {
    for (std::size_t i = 0; i < kDirections.size(); ++i) {
        if (kDirections[i].pan == pan && kDirections[i].tilt == tilt &&
            kDirections[i].zoom == zoom) {
            return i;
        }
    }
    return kDirections.size();
}

bool InRange(float value) {
    return value >= -1.0f && value <= 1.0f;  // false for NaN
}

// The fixed speed nearest to magnitude times the highest one, rounded half away from zero; of
// two as near, the higher.
int32_t NearestSpeed(const std::vector<int32_t>& speeds, float magnitude) {
    const float target = std::round(magnitude * static_cast<float>(speeds.back()));
    int32_t nearest = speeds.front();
    for (int32_t speed : speeds) {
        if (std::fabs(static_cast<float>(speed) - target) <=
            std::fabs(static_cast<float>(nearest) - target)) {
            nearest = speed;
        }
    }
    return nearest;
}

// The first parameters above 0 of the lines of `name`, ascending, each once.
std::vector<int32_t> FixedSpeedsOf(const CProtocol& definition, std::string_view name) {
    std::vector<int32_t> speeds;
    for (const CCategory& section : definition.Sections()) {
        for (const CAttribute& function : section.Attributes()) {
            if (function.Name() != name) {
                continue;
            }
            for (LineId line : function.Lines()) {
                int32_t parameter = 0;
                if (definition.FirstParameter(line, parameter) && parameter > 0) {
                    speeds.push_back(parameter);
                }
            }
        }
    }
    std::sort(speeds.begin(), speeds.end());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    return speeds;
}

}  // namespace

void VelocityCommands::Prepare(const CProtocol& definition) {
    for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
        ranges_[axis] = SpeedRangeOf(definition, static_cast<SpeedAxis>(axis));
    }
    directions_.assign(kDirections.size(), Direction{});
    for (std::size_t i = 0; i < kDirections.size(); ++i) {
        Direction& direction = directions_[i];
        const std::string_view name = FunctionNameKey(kDirections[i].id)->Name();
        direction.speeds = FixedSpeedsOf(definition, name);
        LineId line;
        SpeedFields fields;
        if (!definition.FindFirstLineId(kDirections[i].variableName, line) ||
            !fields.Read(definition, line)) {
            continue;
        }
        bool ranged = true;
        for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
            ranged = ranged && (!fields.Carries(static_cast<SpeedAxis>(axis)) || ranges_[axis]);
        }
        if (ranged) {
            direction.fields = fields;
        }
    }
    prepared_ = true;
}

bool VelocityCommands::Assemble(const CProtocol& definition, CommandAssembler& commands,
                                int32_t address, float pan, float tilt, float zoom, Rooms& rooms,
                                std::size_t& count) {
    if (!InRange(pan) || !InRange(tilt) || !InRange(zoom)) {
        return false;
    }
    if (!prepared_) {
        Prepare(definition);
    }
    const std::array<float, kSpeedAxisCount> magnitudes{std::fabs(pan), std::fabs(tilt),
                                                        std::fabs(zoom)};
    std::size_t written = 0;
    if (pan != 0.0f || tilt != 0.0f) {
        if (!AssembleMove(definition, commands, address, DirectionOf(SignOf(pan), SignOf(tilt), 0),
                          magnitudes, rooms[written++])) {
            return false;
        }
    }
    if (zoom != 0.0f) {
        if (!AssembleMove(definition, commands, address, DirectionOf(0, 0, SignOf(zoom)),
                          magnitudes, rooms[written++])) {
            return false;
        }
    }
    if (written == 0) {
        return AssembleStops(definition, commands, address, rooms, count);
    }
    count = written;
    return true;
}

bool VelocityCommands::AssembleMove(const CProtocol& definition, CommandAssembler& commands,
                                    int32_t address, std::size_t index,
                                    const std::array<float, kSpeedAxisCount>& magnitudes,
                                    MotionRoom& room) const {
    const Direction& direction = directions_[index];
    if (direction.fields) {
        std::array<uint8_t, kSpeedAxisCount> speeds{};
        for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
            if (ranges_[axis]) {
                speeds[axis] = ranges_[axis]->SpeedOf(magnitudes[axis]);
            }
        }
        std::array<uint8_t, kMaxCommandBytes> bytes;
        direction.fields->Fill(speeds, bytes.data());
        return commands.AssembleBytes(bytes.data(), direction.fields->Count(), address, room.room,
                                      &room.length);
    }
    if (direction.speeds.empty()) {
        return false;
    }
    // A fixed line takes one speed: that of the faster axis of a diagonal.
    const DirectionFunction& function = kDirections[index];
    const float magnitude =
        function.zoom != 0 ? magnitudes[2] : std::max(magnitudes[0], magnitudes[1]);
    return commands.AssembleFunction(definition, function.id, address,
                                     NearestSpeed(direction.speeds, magnitude), room.room,
                                     &room.length);
}

bool VelocityCommands::AssembleStops(const CProtocol& definition, CommandAssembler& commands,
                                     int32_t address, Rooms& rooms, std::size_t& count) const {
    std::size_t written = 0;
    for (int32_t stop : {kPanTiltStopId, kZoomStopId}) {
        MotionRoom& room = rooms[written];
        if (!commands.AssembleFunction(definition, stop, address, 0, room.room, &room.length)) {
            continue;
        }
        const bool repeats =
            written == 1 && rooms[0].length == room.length &&
            std::memcmp(rooms[0].room, room.room, static_cast<std::size_t>(room.length)) == 0;
        if (!repeats) {
            ++written;
        }
    }
    if (written == 0) {
        return false;
    }
    count = written;
    return true;
}

}  // namespace velandrix
