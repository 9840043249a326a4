#include "command/velocity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "command/function_catalogue.h"

namespace velandrix {
namespace {

bool DrivesPanTiltOrZoom(const MoveFunction& move) {
    return move.axis == MoveAxis::kPanTilt || move.axis == MoveAxis::kZoom;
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

std::string VelocityCommands::VariableLineName(const MoveFunction& move) {
    return "V" + std::string(move.name);
}

void VelocityCommands::Prepare(const CProtocol& definition, CommandAssembler& commands) {
    for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
        ranges_[axis] = SpeedRangeOf(definition, static_cast<SpeedAxis>(axis));
    }
    const std::vector<MoveFunction>& moves = MoveFunctions();
    directions_.assign(moves.size(), Direction{});
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!DrivesPanTiltOrZoom(moves[i])) {
            continue;
        }
        Direction& direction = directions_[i];
        int32_t count = 0;
        FunctionIdsOf(moves[i].name, direction.id, count);
        direction.speeds = FixedSpeedsOf(definition, moves[i].name);
        LineId line;
        SpeedFields fields;
        if (!definition.FindFirstLineId(VariableLineName(moves[i]), line) ||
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
    // The stops by the table of moves, as for a pan left and a zoom in; whether a line builds
    // does not depend on the address within the definition's range.
    std::array<uint8_t, kMaxTextCommandLength + 1> scratch;
    const BuildsCommand builds = [&](std::string_view name, int32_t parameter) {
        int32_t length = 0;
        return commands.Assemble(definition, name, 1, parameter, scratch.data(), &length);
    };
    stops_.clear();
    for (std::string_view move : {std::string_view("PANLEFT"), std::string_view("ZOOMIN")}) {
        if (std::optional<MoveStop> stop = FindMoveStop(definition, move, 1, builds)) {
            stops_.push_back(std::move(*stop));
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
        Prepare(definition, commands);
    }
    const std::array<float, kSpeedAxisCount> magnitudes{std::fabs(pan), std::fabs(tilt),
                                                        std::fabs(zoom)};
    std::size_t written = 0;
    if (pan != 0.0f || tilt != 0.0f) {
        if (!AssembleMove(definition, commands, address, PanTiltMove(pan, tilt), magnitudes,
                          rooms[written++])) {
            return false;
        }
    }
    if (zoom != 0.0f) {
        if (!AssembleMove(definition, commands, address, LensMove(MoveAxis::kZoom, zoom),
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
                                    int32_t address, const MoveFunction* move,
                                    const std::array<float, kSpeedAxisCount>& magnitudes,
                                    MotionRoom& room) const {
    if (move == nullptr) {
        return false;
    }
    const Direction& direction =
        directions_[static_cast<std::size_t>(move - MoveFunctions().data())];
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
    const float magnitude =
        move->axis == MoveAxis::kZoom ? magnitudes[2] : std::max(magnitudes[0], magnitudes[1]);
    return commands.AssembleFunction(definition, direction.id, address,
                                     NearestSpeed(direction.speeds, magnitude), room.room,
                                     &room.length);
}

bool VelocityCommands::AssembleStops(const CProtocol& definition, CommandAssembler& commands,
                                     int32_t address, Rooms& rooms, std::size_t& count) const {
    std::size_t written = 0;
    for (const MoveStop& stop : stops_) {
        MotionRoom& room = rooms[written];
        if (!commands.Assemble(definition, stop.function, address, stop.parameter, room.room,
                               &room.length)) {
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
