// Camera actions, expressed once for every tool above the library (the ONVIF bridge, the
// operator page, the terminal UI, the CLI's send): move with velocities, stop, lens, presets,
// home, absolute moves and the position, each mapped to the functions of the loaded definition
// and written to the camera's line.
//
// Velocities: a move by velocity is the core's (Camera::VelocityFrames): each axis's speed byte
// in proportion to its component over the camera's whole speed range where the definition gives
// one, else its nearest fixed speed. Where the definition has no diagonal functions a diagonal
// moves along the larger axis alone. The lens moves by speed steps: a direction function's
// speed steps are the first parameters of its lines above 0, ascending (FunctionInfo::parameters;
// a function with none above 0 has its parameters as its only steps), and a speed s in (0, 1]
// takes step round(s * n) of the n steps, counted from 1 and kept within 1..n. A parameter 0 of
// a direction function is its stop where the definition has no stop line of its own (the core's
// move table decides, Camera::StopOf); a move without any stop is refused before it starts, but
// for an iris without one, which moves by steps.
//
// Degrees count from the lower end of each axis's range (velandrix::Degrees); zoom is in percent.
#ifndef VELANDRIX_ACTIONS_CAMERA_ACTIONS_H
#define VELANDRIX_ACTIONS_CAMERA_ACTIONS_H

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/frame_line.h"
#include "actions/outcome.h"
#include "interface/camera.h"

namespace velandrix::actions {

// Velocities in -1..1: pan > 0 turns right, tilt > 0 up, zoom > 0 zooms in (tele).
using Velocity = velandrix::Velocity;

// A target of an absolute move: pan and tilt in degrees (both or neither), zoom in percent.
struct AbsoluteTarget {
    std::optional<float> pan;
    std::optional<float> tilt;
    std::optional<float> zoom;
};

// What a position reply gave: device units and their degrees (zoom percent) for each axis found.
struct Position {
    ReplyUnits units;
    std::optional<float> pan;
    std::optional<float> tilt;
    std::optional<float> zoom;
};

// A frame written to the line, for status displays and logs.
struct SentFrame {
    std::string function;
    int32_t parameter = 0;
    Bytes bytes;
    std::chrono::system_clock::time_point time;
};

enum class Action {
    kPanTiltMove,
    kZoomMove,
    kPanTiltStop,
    kZoomStop,
    kFocus,
    kIris,
    kPreset,
    kHome,
    kSetHome,
    kAbsolutePanTilt,
    kAbsoluteZoom,
    kPosition,
    kFocusAuto,  // FOCUSAUTO: 1 automatic focus, 0 manual
    kIrisAuto,   // IRISAUTO: 1 automatic iris, 0 manual
};

struct ActionOptions {
    // A preset that stands for the home position, for definitions without a home command
    // (PANTILTHOME): Home recalls it, SetHome stores it.
    std::optional<int32_t> homePreset;
    // How long ReadPosition waits for a reply, and how long after a request without one it
    // answers "no reply" at once instead of asking again.
    Milliseconds replyTimeout{500};
    Milliseconds askAgainAfter{5000};
};

class CameraActions {
  public:
    // `camera` is loaded; `address` is the camera address its commands carry.
    CameraActions(std::unique_ptr<Camera> camera, int32_t address, std::shared_ptr<SharedLine> line,
                  ActionOptions options = {});

    // Whether the definition has what the action needs; a move also needs its stop (an iris
    // without one moves by steps).
    bool Supports(Action action) const;
    // Where a move action (or a move function) is not supported because the definition has its
    // functions but cannot stop one: "PANLEFT has no stop: neither PANTILTSTOP nor PANLEFT 0".
    // Empty otherwise.
    std::optional<std::string> NoStop(Action action) const;
    std::optional<std::string> NoStop(const std::string& function) const;
    // Whether the action moves by steps, one per command, with nothing to stop (VISCA's iris).
    bool InSteps(Action action) const;

    // Velocities of 0 on both pan and tilt leave pan and tilt alone, as 0 on zoom leaves zoom.
    // A component outside -1..1 (or not a number) is refused.
    Done Move(const Velocity& velocity);
    // The frames that Move would write for `velocity`, without writing them (none where it
    // would leave every axis alone): for a caller that sends a move only when its bytes change.
    Outcome<std::vector<Bytes>> MoveFrames(const Velocity& velocity);
    // A move at the direction functions' fixed speed steps (the nearest step to each speed, as
    // the lens moves), for a move timed by the nominal rates of those steps.
    Done MoveInSteps(const Velocity& velocity);
    // The speeds a move by velocity sends on an axis (the definition's PSPEED, TSPEED, ZSPEED);
    // empty where the axis moves at fixed speeds.
    std::optional<SpeedRange> Speeds(SpeedAxis axis) const;
    // The speed steps of the function that MoveInSteps sends for this direction (pan-tilt where pan
    // or tilt is not 0, else zoom), ascending; empty where the definition has none. Step k of n is
    // what a velocity of size k / n sends.
    std::vector<int32_t> SpeedSteps(const Velocity& direction) const;
    Done Stop(bool panTilt, bool zoom);
    // > 0 far (FOCUSOUT), < 0 near (FOCUSIN), 0 stops; the size picks the speed step.
    Done Focus(float velocity);
    // > 0 opens, < 0 closes, 0 stops (nothing to send for an iris that moves by steps).
    Done Iris(float velocity);
    // Automatic (FOCUSAUTO 1, IRISAUTO 1) or manual (parameter 0) focus and iris.
    Done FocusAuto(bool automatic);
    Done IrisAuto(bool automatic);

    // Preset numbers as the definition writes them (the first parameters of PRESETGOTO).
    std::vector<int32_t> PresetNumbers() const;
    Done GotoPreset(int32_t number);
    Done SetPreset(int32_t number);
    Done ClearPreset(int32_t number);
    Done Home();
    Done SetHome();

    // The degree span of pan and tilt and 100 percent of zoom, for the axes that have a range.
    Degrees Spans();
    // The degrees (zoom percent) of one device unit of each axis; 0 for an axis without a range.
    Degrees DegreesPerUnit();
    bool HasRange(Axis axis) const { return camera_->HasRange(axis); }
    Done AbsoluteMove(const AbsoluteTarget& target);
    // Sends the position request and reads its reply.
    Outcome<Position> ReadPosition();

    // The target of the last absolute move, each axis as far as it was given.
    AbsoluteTarget LastTarget() const;
    // Whether the last pan-tilt (zoom) command was a move that no stop has ended.
    bool PanTiltMoving() const;
    bool ZoomMoving() const;
    bool FocusMoving() const;
    // The last frames written, oldest first.
    std::vector<SentFrame> LastFrames() const;
    // "line lost: REASON" while the camera's line is lost, else nothing.
    std::optional<std::string> LineLost() const { return line_->LostBecause(); }
    // For the tool's end: stops every axis whose last command was a move, and from then on
    // writes stops only (every other command is refused).
    Done StopAndClose();

  private:
    struct Command {
        std::string function;
        int32_t parameter = 0;
        std::optional<Degrees> absolute;  // for an absolute template: its target
    };

    bool Has(const std::string& function) const;
    std::optional<Command> PanTiltCommand(float pan, float tilt) const;
    std::optional<Command> SpeedCommand(const std::string& function, float speed) const;
    bool Stoppable(const std::string& function) const;
    // "PANLEFT has no stop: ..." for a move function the definition has and cannot stop.
    std::optional<std::string> NoStopOf(const std::string& function) const;
    std::vector<std::string> FunctionsOf(Action action) const;
    // Whether the definition has each function of a move action, each one stoppable.
    bool CanMove(Action action) const;
    std::optional<Command> StopOf(MoveAxis axis) const;
    Done Lens(MoveAxis axis, float velocity, const std::string& action);
    // `function` with the first parameter `parameter`; a parameter the definition lacks is an
    // error of kind `noSuchParameter`.
    Done ParameterCommand(const char* function, int32_t parameter, ActionErrorKind noSuchParameter);
    std::vector<Command> AbsoluteCommands(const AbsoluteTarget& target) const;
    bool IsStop(const Command& command) const;
    // A frame to write and the command it is recorded as.
    struct Outgoing {
        Command command;
        Frame frame;
    };
    // What a move by velocity writes: its direction functions (pan-tilt first) and frames.
    struct PlannedMove {
        std::vector<std::string> functions;
        std::vector<Outgoing> frames;
    };
    // Only with mutex_ held.
    Outcome<PlannedMove> PlanMove(const Velocity& requested);
    // The velocity a move sends: a diagonal along its larger axis where the definition has no
    // function of that diagonal.
    Velocity Movable(const Velocity& velocity) const;
    // What a frame of a move by velocity is recorded as: the fixed line of the direction whose
    // bytes it has (PANLEFT 5 at full speed), else the variable-speed line (VPANLEFT 0).
    Command VelocityCommandOf(const std::string& function, const Frame& frame) const;
    // Builds every frame first, then writes them in one hold of the line.
    Done Write(const std::vector<Command>& commands, const std::string& action);
    Done Send(const std::vector<Outgoing>& frames, const std::string& action);
    void Record(const Command& command, const Frame& frame);
    // Only with the line's lock held.
    void DropInput();

    mutable std::mutex mutex_;  // calls on the Camera must not overlap
    std::unique_ptr<Camera> camera_;
    int32_t address_;
    std::shared_ptr<SharedLine> line_;
    ActionOptions options_;
    // Function name -> the first parameters of its lines, and its speed steps.
    std::map<std::string, std::vector<int32_t>> parameters_;
    std::map<std::string, std::vector<int32_t>> steps_;
    std::deque<SentFrame> lastFrames_;
    AbsoluteTarget lastTarget_;
    // Move function name -> the stop the definition has for it (command/move_table).
    std::map<std::string, std::optional<MoveStop>> stops_;
    // The last move function of each axis (by MoveAxis); empty after its stop.
    std::array<std::string, 4> lastMove_;
    std::chrono::steady_clock::time_point askAgainAt_;  // after a position request unanswered
    bool closed_ = false;                               // StopAndClose was called
};

// The speed step for a speed in (0, 1] (see above); steps are ascending and not empty.
int32_t NearestStep(const std::vector<int32_t>& steps, float speed);

}  // namespace velandrix::actions

#endif
