// The frames that start a motion of a velocity: pan, tilt and zoom, each -1..1 (pan 1 right,
// tilt 1 up, zoom 1 in). A velocity becomes a move of the table of moves and its speeds here,
// once for every layer.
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

class VelocityCommands {
  public:
    // A pan-tilt frame and a zoom frame; or the two stops.
    static constexpr std::size_t kMaxFrames = 2;
    // The room of one frame: a text command and its NUL.
    static constexpr std::size_t kFrameRoom = kMaxTextCommandLength + 1;

    // The frames of a motion, held by this object until its next call: frame i is lengths[i]
    // bytes at data + i * kFrameRoom (a text command's followed by its NUL).
    struct MotionView {
        const uint8_t* data;
        std::array<int32_t, kMaxFrames> lengths;
        std::size_t count;

        const uint8_t* Frame(std::size_t i) const { return data + i * kFrameRoom; }
    };

    // The name of a move function's variable-speed line: the function's name after a V
    // (VPANLEFT, VMOVEUPRIGHT, VZOOMIN).
    static std::string VariableLineName(const MoveFunction& move);

    // Forgets what was read of the definition and the motion kept, at each load.
    void Clear() {
        prepared_ = false;
        kept_.reset();
    }

    // The frames that start the motion of (pan, tilt, zoom) for camera `address`: the pan-tilt
    // frame first, then the zoom frame, for the axes that move (one frame of both moves' bytes
    // ORed together where one stop ends every axis, as every frame then sets them all); for a
    // velocity of 0 on every axis the stops of pan-tilt and of zoom by the table of moves
    // (FindMoveStop; one frame where both give the same bytes). Each frame is the move's
    // variable-speed line with its speeds filled in, or where the definition has none, its line of
    // the nearest fixed speed. Null for a component outside -1..1 (or not a number) and when the
    // definition builds no frame of the motion. The motion asked for last is kept: a host sends one
    // velocity to one camera again and again.
    const MotionView* Assemble(const CProtocol& definition, CommandAssembler& commands,
                               int32_t address, float pan, float tilt, float zoom) {
        if (kept_ && kept_->Is(address, pan, tilt, zoom)) {
            return &view_;
        }
        return Build(definition, commands, address, pan, tilt, zoom);
    }

  private:
    // What the definition gives one move function of pan-tilt or zoom.
    struct Direction {
        int32_t id = 0;                     // its function identifier
        std::optional<SpeedFields> fields;  // its variable-speed line, usable
        std::vector<int32_t> speeds;        // the first parameters above 0 of its fixed lines
    };
    // The request whose motion view_ holds.
    struct Request {
        int32_t address;
        float pan, tilt, zoom;

        // Compared as numbers: a refused velocity is never kept, so no NaN stands here.
        bool Is(int32_t a, float p, float t, float z) const {
            return address == a && pan == p && tilt == t && zoom == z;
        }
    };
    // The moves of MoveFunctions() by the signs of a velocity (index sign + 1), and none.
    static constexpr uint8_t kNoMove = UINT8_MAX;

    const MotionView* Build(const CProtocol& definition, CommandAssembler& commands,
                            int32_t address, float pan, float tilt, float zoom);
    void Prepare(const CProtocol& definition, CommandAssembler& commands);
    // The bytes of a move as its line gives them, before the address and check bytes: the
    // variable-speed line with its speeds written in, or the fixed line of the nearest speed.
    // False where the definition has neither, or gives no byte list.
    // The first parameter of the fixed line a move takes; its lines have one above 0.
    int32_t FixedSpeedOf(uint8_t move, const std::array<float, kSpeedAxisCount>& magnitudes) const;
    bool MoveBytes(const CProtocol& definition, uint8_t move,
                   const std::array<float, kSpeedAxisCount>& magnitudes, uint8_t* bytes,
                   std::size_t& count) const;
    bool AssembleMerged(const CProtocol& definition, CommandAssembler& commands, int32_t address,
                        uint8_t panTilt, uint8_t zoom,
                        const std::array<float, kSpeedAxisCount>& magnitudes);
    bool AssembleMove(const CProtocol& definition, CommandAssembler& commands, int32_t address,
                      uint8_t move, const std::array<float, kSpeedAxisCount>& magnitudes,
                      std::size_t frame);
    bool AssembleStops(const CProtocol& definition, CommandAssembler& commands, int32_t address);
    uint8_t* Room(std::size_t frame) { return frames_.data() + frame * kFrameRoom; }

    bool prepared_ = false;
    std::array<std::optional<SpeedRange>, kSpeedAxisCount> ranges_;
    std::vector<Direction> directions_;  // by the index of the move in MoveFunctions()
    std::array<std::array<uint8_t, 3>, 3> panTiltMoves_{};  // [pan sign + 1][tilt sign + 1]
    std::array<uint8_t, 3> zoomMoves_{};                    // [zoom sign + 1]
    std::vector<MoveStop> stops_;  // of pan-tilt and of zoom, where the definition has them
    // One stop ends pan, tilt and zoom alike (Pelco-D, Pelco-P, Samsung): each frame sets every
    // axis, so a move of pan-tilt and zoom is one frame, the two moves' bytes ORed together.
    bool mergesAxes_ = false;
    // The frames built last, in a room made at the first velocity of a load.
    std::vector<uint8_t> frames_;
    MotionView view_{};
    std::optional<Request> kept_;
};

}  // namespace velandrix

#endif
