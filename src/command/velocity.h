// The frames that start a motion of a velocity: pan, tilt and zoom, each -1..1 (pan 1 right,
// tilt 1 up, zoom 1 in). A velocity becomes a direction function and its speeds here, once for
// every layer.
#ifndef VELANDRIX_COMMAND_VELOCITY_H
#define VELANDRIX_COMMAND_VELOCITY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_assembler.h"
#include "command/move_table.h"
#include "command/speed_fields.h"
#include "definition/protocol.h"

namespace velandrix {

// The room of one frame of a motion, and what was written into it.
struct MotionRoom {
    uint8_t* room;  // kMaxTextCommandLength + 1 bytes
    int32_t length;
};

class VelocityCommands {
  public:
    // A pan-tilt frame and a zoom frame; or the two stops.
    static constexpr std::size_t kMaxFrames = 2;

    // The name of a move function's variable-speed line: the function's name after a V
    // (VPANLEFT, VMOVEUPRIGHT, VZOOMIN).
    static std::string VariableLineName(const MoveFunction& move);
    using Rooms = std::array<MotionRoom, kMaxFrames>;

    // Forgets what was read of the definition, at each load.
    void Clear() { prepared_ = false; }

    // The frames that start the motion of (pan, tilt, zoom) for camera `address`, into
    // rooms[0..count): the pan-tilt frame first, then the zoom frame, for the axes that move;
    // for a velocity of 0 on every axis the stops of pan-tilt and of zoom by the table of moves
    // (FindMoveStop; one frame where both give the same bytes). Each frame is the direction's variable-speed line with its
    // speeds filled in, or where the definition has none, its line of the nearest fixed speed.
    // False, with `count` untouched, for a component outside -1..1 (or not a number) and when
    // the definition builds no frame of the motion.
    bool Assemble(const CProtocol& definition, CommandAssembler& commands, int32_t address,
                  float pan, float tilt, float zoom, Rooms& rooms, std::size_t& count);

  private:
    // What the definition gives one move function of pan-tilt or zoom.
    struct Direction {
        int32_t id = 0;                     // its function identifier
        std::optional<SpeedFields> fields;  // its variable-speed line, usable
        std::vector<int32_t> speeds;        // the first parameters above 0 of its fixed lines
    };

    void Prepare(const CProtocol& definition, CommandAssembler& commands);
    bool AssembleMove(const CProtocol& definition, CommandAssembler& commands, int32_t address,
                      const MoveFunction* move,
                      const std::array<float, kSpeedAxisCount>& magnitudes, MotionRoom& room) const;
    bool AssembleStops(const CProtocol& definition, CommandAssembler& commands, int32_t address,
                       Rooms& rooms, std::size_t& count) const;

    bool prepared_ = false;
    std::array<std::optional<SpeedRange>, kSpeedAxisCount> ranges_;
    std::vector<Direction> directions_;  // by the index of the move in MoveFunctions()
    std::vector<MoveStop> stops_;        // of pan-tilt and of zoom, where the definition has them
};

}  // namespace velandrix

#endif
