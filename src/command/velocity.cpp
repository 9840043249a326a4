/*
 * Turns a pan, tilt and zoom velocity into the frames that start the motion, or into the stop
 * frames when all three are zero. While nothing is prepared, Build first calls Prepare, which
 * reads the ranges, lines, fixed speeds and stops of the pan-tilt and zoom moves from the
 * definition. Build then picks the moves by the signs of the components and has the
 * CommandAssembler write each frame into its own room of frames_, with the length in view_. The
 * result points to view_ and frames_, so a later Build overwrites it. What was prepared holds for
 * the definition it was read from.
 */
#include "command/velocity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "command/command_table.h"
#include "command/function_catalogue.h"

namespace velandrix {
namespace {

// Focus and iris have no component in a velocity; their entries in directions_ stay at the
// defaults.
bool DrivesPanTiltOrZoom(const MoveFunction& move) {
    return move.axis == MoveAxis::kPanTilt || move.axis == MoveAxis::kZoom;
}

bool InRange(float value) {
    return value >= -1.0f && value <= 1.0f;  // false for NaN
}

// 0, 1 or 2 for a negative, zero or positive component.
std::size_t SignIndex(float value) {
    return value > 0.0f ? 2 : value < 0.0f ? 0 : 1;
}

// The index in MoveFunctions() of a move; the table's entries stand in one vector.
uint8_t IndexOf(const MoveFunction* move) {
    // The subtraction is valid only for a pointer into the table itself, such as PanTiltMove and
    // LensMove return. UINT8_MAX cannot be mistaken for an index, as the table has fourteen
    // entries.
    return move == nullptr ? UINT8_MAX : static_cast<uint8_t>(move - MoveFunctions().data());
}

// The fixed speed nearest to magnitude times the highest one, rounded half away from zero; of
// two as near, the higher.
int32_t NearestSpeed(const std::vector<int32_t>& speeds, float magnitude) {
    // `speeds` must be ascending and not empty, because its ends are read as the lowest and
    // highest speed. For speeds 1, 4 and 8 and a magnitude of 0.75 the target is 6; 4 and 8 are
    // equally near, and the `<=` below lets the later one, 8, win.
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
                // Parameter 0 is left out because it is no speed to move at: it can be the
                // function's stop.
                if (definition.FirstParameter(line, parameter) && parameter > 0) {
                    speeds.push_back(parameter);
                }
            }
        }
    }
    // A name that stands in several sections can bring the same speed more than once. unique
    // removes only neighbours that are equal, so the sort has to come first.
    std::sort(speeds.begin(), speeds.end());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    return speeds;
}

}  // namespace

// A fixed line takes one speed: that of the faster axis of a diagonal.
int32_t VelocityCommands::FixedSpeedOf(uint8_t move,
                                       const std::array<float, kSpeedAxisCount>& magnitudes) const {
    // The magnitudes are in the order pan, tilt, zoom. For PANLEFT the tilt is 0, so the larger of
    // the two is the pan's own.
    const float magnitude = MoveFunctions()[move].axis == MoveAxis::kZoom
                                ? magnitudes[2]
                                : std::max(magnitudes[0], magnitudes[1]);
    return NearestSpeed(directions_[move].speeds, magnitude);
}

std::string VelocityCommands::VariableLineName(const MoveFunction& move) {
    return "V" + std::string(move.name);
}

void VelocityCommands::Prepare(const CProtocol& definition, CommandAssembler& commands) {
    // The ranges are read first, because the loop over the moves decides by them which
    // variable-speed lines can be used.
    for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
        ranges_[axis] = SpeedRangeOf(definition, static_cast<SpeedAxis>(axis));
    }
    const std::vector<MoveFunction>& moves = MoveFunctions();
    // One entry for each position in the move table, so that an index from IndexOf fits both.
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
        // Without a readable variable-speed line the move keeps its fixed speeds and is sent by
        // them.
        if (!definition.FindFirstLineId(VariableLineName(moves[i]), line) ||
            !fields.Read(definition, line)) {
            continue;
        }
        bool ranged = true;
        for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
            // A line is kept only if each axis it carries has a range. MoveBytes and AssembleMove
            // rely on this when they dereference ranges_[axis] without a check.
            ranged = ranged && (!fields.Carries(static_cast<SpeedAxis>(axis)) || ranges_[axis]);
        }
        if (ranged) {
            direction.fields = fields;
        }
    }
    // The order must match SignIndex: 0 is negative, 1 zero, 2 positive. So panTiltMoves_[2][1] is
    // PANRIGHT, and the middle entry [1][1] has no move.
    constexpr float kSigns[] = {-1.0f, 0.0f, 1.0f};
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t t = 0; t < 3; ++t) {
            panTiltMoves_[p][t] = IndexOf(PanTiltMove(kSigns[p], kSigns[t]));
        }
        zoomMoves_[p] = IndexOf(LensMove(MoveAxis::kZoom, kSigns[p]));
    }
    // The stops by the table of moves: of the first move of each axis that has one, or the
    // axis's stop line itself for a text whose moves are all variable-speed lines. Whether a
    // line builds does not depend on the address within the definition's range.
    frames_.assign(kMaxFrames * kFrameRoom, 0);
    // The test is a real assembly with Room(0) as scratch space, so frames_ must have its size
    // before this is called, and whatever stood in that room is lost.
    const BuildsCommand builds = [&](std::string_view name, int32_t parameter) {
        int32_t length = 0;
        return commands.Assemble(definition, name, 1, parameter, Room(0), &length);
    };
    stops_.clear();
    for (MoveAxis axis : {MoveAxis::kPanTilt, MoveAxis::kZoom}) {
        std::optional<MoveStop> stop;
        for (const MoveFunction& move : moves) {
            if (move.axis == axis && !stop) {
                // Parameter 1 stands for any moving speed: being other than 0, it lets a
                // function's own 0 line count as its stop.
                stop = FindMoveStop(definition, move.name, 1, builds);
            }
        }
        if (!stop) {
            // With parameter 0 the last step of FindMoveStop does not apply, so only a stop line
            // can be found here.
            stop = FindMoveStop(definition, StopFunctionOf(axis), 0, builds);
        }
        if (stop) {
            stops_.push_back(std::move(*stop));
        }
    }
    // When the pan-tilt stop and the zoom stop give the same frame, one command is taken to carry
    // both motions, and Build may then merge a pan-tilt move with a zoom. The lengths are compared
    // before the bytes, as memcmp over `first` bytes means something only when both frames are
    // that long.
    mergesAxes_ = false;
    if (stops_.size() == 2) {
        int32_t first = 0;
        int32_t second = 0;
        mergesAxes_ = commands.Assemble(definition, stops_[0].function, 1, stops_[0].parameter,
                                        Room(0), &first) &&
                      commands.Assemble(definition, stops_[1].function, 1, stops_[1].parameter,
                                        Room(1), &second) &&
                      first == second &&
                      std::memcmp(Room(0), Room(1), static_cast<std::size_t>(first)) == 0;
    }
    prepared_ = true;
}

const VelocityCommands::MotionView* VelocityCommands::Build(const CProtocol& definition,
                                                            CommandAssembler& commands,
                                                            int32_t address, float pan, float tilt,
                                                            float zoom) {
    // Checked before anything changes, so a refused velocity leaves the last frames and kept_ as
    // they were. NaN is refused as well.
    if (!InRange(pan) || !InRange(tilt) || !InRange(zoom)) {
        return nullptr;
    }
    if (!prepared_) {
        Prepare(definition, commands);
    }
    // What is built overwrites what was kept.
    kept_.reset();
    const std::array<float, kSpeedAxisCount> magnitudes{std::fabs(pan), std::fabs(tilt),
                                                        std::fabs(zoom)};
    std::size_t count = 0;
    const uint8_t panTilt = panTiltMoves_[SignIndex(pan)][SignIndex(tilt)];
    const uint8_t zooming = zoomMoves_[SignIndex(zoom)];
    // Merging is tried only when both motions are wanted. If it fails, the separate frames below
    // are built instead and overwrite whatever it left in the first room.
    if (mergesAxes_ && (pan != 0.0f || tilt != 0.0f) && zoom != 0.0f &&
        AssembleMerged(definition, commands, address, panTilt, zooming, magnitudes)) {
        view_.count = 1;
        view_.data = frames_.data();
        // The request is kept only after success, so kept_ never describes frames of a build that
        // broke off.
        kept_ = Request{address, pan, tilt, zoom};
        return &view_;
    }
    if (pan != 0.0f || tilt != 0.0f) {
        // The frame number is the count before the increment: pan-tilt takes room 0 and zoom room
        // 1, or room 0 when it moves alone. If either fails, the whole build fails, so that no
        // half of the motion is returned.
        if (!AssembleMove(definition, commands, address, panTilt, magnitudes, count++)) {
            return nullptr;
        }
    }
    if (zoom != 0.0f) {
        if (!AssembleMove(definition, commands, address, zooming, magnitudes, count++)) {
            return nullptr;
        }
    }
    // A count of 0 means that every component is zero. AssembleStops then sets view_.count itself,
    // which is why the count below is written only for moves.
    if (count == 0 && !AssembleStops(definition, commands, address)) {
        return nullptr;
    }
    if (count != 0) {
        view_.count = count;
    }
    view_.data = frames_.data();
    kept_ = Request{address, pan, tilt, zoom};
    return &view_;
}

bool VelocityCommands::MoveBytes(const CProtocol& definition, uint8_t move,
                                 const std::array<float, kSpeedAxisCount>& magnitudes,
                                 uint8_t* bytes, std::size_t& count) const {
    if (move == kNoMove) {
        return false;
    }
    const Direction& direction = directions_[move];
    // A variable-speed line is preferred to the fixed speeds. Only the axes it carries get a
    // speed; the others stay 0 and are not read by Fill.
    if (direction.fields) {
        std::array<uint8_t, kSpeedAxisCount> speeds{};
        for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
            if (direction.fields->Carries(static_cast<SpeedAxis>(axis))) {
                speeds[axis] = ranges_[axis]->SpeedOf(magnitudes[axis]);
            }
        }
        direction.fields->Fill(speeds, bytes);
        count = direction.fields->Count();
        return true;
    }
    LineId line;
    // The test for empty has to come first, because FixedSpeedOf reads the ends of the list.
    return !direction.speeds.empty() &&
           definition.FindLineId(*FunctionNameKey(direction.id), FixedSpeedOf(move, magnitudes),
                                 line) &&
           ReadCommandBytes(definition, line, bytes, count);
}

// The check byte is computed over the merged bytes; the address byte is written over them.
bool VelocityCommands::AssembleMerged(const CProtocol& definition, CommandAssembler& commands,
                                      int32_t address, uint8_t panTilt, uint8_t zoom,
                                      const std::array<float, kSpeedAxisCount>& magnitudes) {
    std::array<uint8_t, kMaxCommandBytes> merged;
    std::array<uint8_t, kMaxCommandBytes> zoomBytes;
    std::size_t count = 0;
    std::size_t zoomCount = 0;
    // Lines of different lengths cannot be laid over each other byte by byte, so the caller falls
    // back to separate frames.
    if (!MoveBytes(definition, panTilt, magnitudes, merged.data(), count) ||
        !MoveBytes(definition, zoom, magnitudes, zoomBytes.data(), zoomCount) ||
        count != zoomCount) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Each line brings its own bits: 0x04 from one and 0x20 from the other give 0x24, and
        // bytes equal in both stay as they are.
        merged[i] = static_cast<uint8_t>(merged[i] | zoomBytes[i]);
    }
    return commands.AssembleBytes(merged.data(), count, address, Room(0), &view_.lengths[0]);
}

bool VelocityCommands::AssembleMove(const CProtocol& definition, CommandAssembler& commands,
                                    int32_t address, uint8_t move,
                                    const std::array<float, kSpeedAxisCount>& magnitudes,
                                    std::size_t frame) {
    if (move == kNoMove) {
        return false;
    }
    const Direction& direction = directions_[move];
    // A reference into view_, so the assembler writes the frame's length straight into the result.
    int32_t& length = view_.lengths[frame];
    if (direction.fields) {
        std::array<uint8_t, kSpeedAxisCount> speeds{};
        for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
            if (direction.fields->Carries(static_cast<SpeedAxis>(axis))) {
                speeds[axis] = ranges_[axis]->SpeedOf(magnitudes[axis]);
            }
        }
        std::array<uint8_t, kMaxCommandBytes> bytes;
        direction.fields->Fill(speeds, bytes.data());
        // A filled line exists only as bytes, so it is assembled from them; a fixed speed goes
        // through the function's identifier and its line in the definition.
        return commands.AssembleBytes(bytes.data(), direction.fields->Count(), address, Room(frame),
                                      &length);
    }
    if (direction.speeds.empty()) {
        return false;
    }
    return commands.AssembleFunction(definition, direction.id, address,
                                     FixedSpeedOf(move, magnitudes), Room(frame), &length);
}

bool VelocityCommands::AssembleStops(const CProtocol& definition, CommandAssembler& commands,
                                     int32_t address) {
    std::size_t count = 0;
    for (const MoveStop& stop : stops_) {
        int32_t& length = view_.lengths[count];
        if (!commands.Assemble(definition, stop.function, address, stop.parameter, Room(count),
                               &length)) {
            // A stop that does not assemble for this address is passed over, and the next one
            // takes its room.
            continue;
        }
        // When both stops are the same command it is sent once: the count stays at 1, and the copy
        // in the second room lies outside the view.
        const bool repeats = count == 1 && view_.lengths[0] == length &&
                             std::memcmp(Room(0), Room(1), static_cast<std::size_t>(length)) == 0;
        if (!repeats) {
            ++count;
        }
    }
    view_.count = count;
    // One stop that assembles is enough for success; the build fails only when there is none.
    return count != 0;
}

}  // namespace velandrix
