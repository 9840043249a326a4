/*
 * Turns requested movements, presets, positions and stops into frames for one camera address and
 * writes them to a line that others may share. The constructor reads the definition's functions
 * once into tables of parameters, speed steps and stops, and later checks look there. Most actions
 * choose commands by name, which Write builds into frames and Send puts on the line; moves by
 * velocity take ready frames through PlanMove and go to Send directly. The last move function of
 * each axis is kept after a successful write and decides which stop is sent. Public methods here
 * take mutex_ first and the line's lock second; private helpers rely on mutex_ being held, so they
 * must not call the public ones.
 */
#include "actions/camera_actions.h"

#include <algorithm>
#include <cmath>

namespace velandrix::actions {
namespace {

constexpr std::size_t kFramesKept = 16;
// After the first reply frame, the time other axes' frames may still take to come.
constexpr Milliseconds kReplyGrace{30};

const char* const kAbsolutePtz = "SETABSOLUTEPTZ";
const char* const kAbsolutePt = "SETABSOLUTEPT";
const char* const kAbsoluteZ = "SETABSOLUTEZ";
const char* const kHome = "PANTILTHOME";

// Keeps the order of the definition, on which NearestStep depends. {0, 1, 3, 5} gives {1, 3, 5},
// while {0} stays {0}, so a list that is not empty never turns into an empty one.
std::vector<int32_t> StepsOf(const std::vector<int32_t>& parameters) {
    std::vector<int32_t> steps;
    std::copy_if(parameters.begin(), parameters.end(), std::back_inserter(steps),
                 [](int32_t parameter) { return parameter > 0; });
    return steps.empty() ? parameters : steps;
}

// The text ends a sentence, so callers pass a noun phrase: "PRESETGOTO" becomes "the definition
// has no PRESETGOTO".
ActionError Unsupported(const std::string& what) {
    return ActionError{ActionErrorKind::kUnsupported, "the definition has no " + what};
}

// The direction function of a pan-tilt move: pan > 0 right, tilt > 0 up.
std::string DirectionName(float pan, float tilt) {
    // The lookup is dereferenced without a check, so callers first make sure that pan or tilt is
    // not 0.
    return std::string(PanTiltMove(pan, tilt)->name);
}

// As with directions, the lookup must succeed: Lens and the zoom paths treat velocity 0 separately
// before they ask for a name.
std::string LensName(MoveAxis axis, float velocity) {
    return std::string(LensMove(axis, velocity)->name);
}

// Indexes lastMove_, which has four entries, and StopAndClose casts the index back to an axis. A
// new MoveAxis value therefore needs a larger array.
std::size_t AxisIndex(MoveAxis axis) {
    return static_cast<std::size_t>(axis);
}

}  // namespace

// The sign is dropped because the function name already carries the direction. With steps {1, 3,
// 5}, speed 0.5 gives 1.5, rounded to 2, so the second step, 3; speed 0.1 gives 0.3, rounded to 0
// and raised to 1, so the slowest step is sent and not none. An empty list would give clamp a
// lower bound above its upper one, which is undefined.
int32_t NearestStep(const std::vector<int32_t>& steps, float speed) {
    const long count = static_cast<long>(steps.size());
    const long index =
        std::clamp(std::lround(std::fabs(speed) * static_cast<float>(count)), 1L, count);
    return steps[static_cast<std::size_t>(index - 1)];
}

CameraActions::CameraActions(std::unique_ptr<Camera> camera, int32_t address,
                             std::shared_ptr<SharedLine> line, ActionOptions options)
    : camera_(std::move(camera)), address_(address), line_(std::move(line)), options_(options) {
    // The tables are filled here and not changed afterwards. A function without parameters gets no
    // entry at all, so Has reports it as missing.
    for (const FunctionInfo& function : camera_->Functions()) {
        if (!function.parameters.empty()) {
            parameters_[function.name] = function.parameters;
            steps_[function.name] = StepsOf(function.parameters);
        }
        const MoveFunction* move = FindMove(function.name);
        // The stop is looked up with the last listed parameter, raised to at least 1: {0, 4, 8}
        // asks with 8, {0} asks with 1. The entry is stored even when the core finds no stop, so
        // an empty value means "a move that cannot be stopped" and a missing key means "no move
        // function of this definition".
        if (move != nullptr && !function.parameters.empty()) {
            // Any speed above 0: a parameter-0 line is a stop, not a move.
            stops_[function.name] =
                camera_->StopOf(function.name, std::max(1, function.parameters.back()), address_);
        }
    }
}

// Both a missing key and a key with an empty value count as not stoppable.
bool CameraActions::Stoppable(const std::string& function) const {
    const auto stop = stops_.find(function);
    return stop != stops_.end() && stop->second.has_value();
}

std::optional<std::string> CameraActions::NoStopOf(const std::string& function) const {
    const MoveFunction* move = FindMove(function);
    // Nothing is returned for four different reasons: not a move function, not in the definition,
    // stoppable, or on an axis that needs no stop. An empty result is thus no proof that the
    // function exists, which is why CanMove asks Has as well.
    if (move == nullptr || !Has(function) || Stoppable(function) || StepsWithoutStop(move->axis)) {
        return std::nullopt;
    }
    return NoStopText(*move);
}

// The four pan-tilt directions that are no diagonal, or the two ways of a lens.
std::vector<std::string> CameraActions::FunctionsOf(Action action) const {
    std::vector<std::string> functions;
    switch (action) {
        case Action::kPanTiltMove:
            for (const auto& [pan, tilt] : {std::pair(-1, 0), {1, 0}, {0, 1}, {0, -1}}) {
                // Goes through PanTiltCommand so that the names checked are those a move at fixed
                // steps would send.
                const std::optional<Command> move = PanTiltCommand(pan, tilt);
                // A direction the definition lacks still goes into the list under its name; left
                // out, it would not be noticed and CanMove could approve an incomplete set.
                functions.push_back(move ? move->function : DirectionName(pan, tilt));
            }
            break;
        case Action::kZoomMove:
        case Action::kFocus:
        case Action::kIris: {
            const MoveAxis axis = action == Action::kZoomMove ? MoveAxis::kZoom
                                  : action == Action::kFocus  ? MoveAxis::kFocus
                                                              : MoveAxis::kIris;
            // The 1 and -1 stand only for the two directions; no speed is chosen here.
            functions = {LensName(axis, 1), LensName(axis, -1)};
            break;
        }
        default:
            break;
    }
    return functions;
}

// all_of is true for an empty list, and FunctionsOf returns one for actions that are not moves, so
// this is to be asked only for the four move actions, as Supports does.
bool CameraActions::CanMove(Action action) const {
    const std::vector<std::string> functions = FunctionsOf(action);
    return std::all_of(functions.begin(), functions.end(), [&](const std::string& function) {
        return Has(function) && !NoStopOf(function);
    });
}

std::optional<std::string> CameraActions::NoStop(Action action) const {
    std::lock_guard<std::mutex> hold(mutex_);
    // The first function without a stop decides the text, in the order left, right, up, down for
    // pan-tilt; diagonals are not looked at.
    for (const std::string& function : FunctionsOf(action)) {
        if (std::optional<std::string> noStop = NoStopOf(function)) {
            return noStop;
        }
    }
    return std::nullopt;
}

std::optional<std::string> CameraActions::NoStop(const std::string& function) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return NoStopOf(function);
}

bool CameraActions::InSteps(Action action) const {
    std::lock_guard<std::mutex> hold(mutex_);
    // An iris the definition does not have has no stop either and gives true, so this answer means
    // something only together with Supports.
    return action == Action::kIris && !StopOf(MoveAxis::kIris);
}

// An entry in steps_ exists only for a function with at least one parameter, so a true result also
// means that its lists in parameters_ and steps_ are not empty.
bool CameraActions::Has(const std::string& function) const {
    return steps_.count(function) != 0;
}

bool CameraActions::Supports(Action action) const {
    // Takes mutex_, which is not recursive: AbsoluteMove and ReadPosition call this before they
    // lock it themselves, and calling it afterwards would deadlock.
    std::lock_guard<std::mutex> hold(mutex_);
    switch (action) {
        case Action::kPanTiltMove:
        case Action::kZoomMove:
        case Action::kFocus:
        case Action::kIris:
            return CanMove(action);
        case Action::kPanTiltStop:
            // One stoppable function on the axis is enough here, whereas a move action needs each
            // of its functions to be stoppable.
            return StopOf(MoveAxis::kPanTilt).has_value();
        case Action::kZoomStop:
            return StopOf(MoveAxis::kZoom).has_value();
        case Action::kPreset:
            return Has("PRESETGOTO") && Has("PRESETSET");
        case Action::kHome:
            // Whether the definition lists the home preset's number is not tested here; that comes
            // out in ParameterCommand when Home or SetHome runs.
            return Has(kHome) || (options_.homePreset && Has("PRESETGOTO"));
        case Action::kSetHome:
            return options_.homePreset && Has("PRESETSET");
        case Action::kAbsolutePanTilt:
            // The range is needed as well as the command, since targets are given in degrees and
            // must be converted to device units.
            return (Has(kAbsolutePt) || Has(kAbsolutePtz)) && HasRange(Axis::kPan) &&
                   HasRange(Axis::kTilt);
        case Action::kAbsoluteZoom:
            return (Has(kAbsoluteZ) || Has(kAbsolutePtz)) && HasRange(Axis::kZoom);
        case Action::kPosition:
            return Has("REQUESTABSOLUTEPTZ") && camera_->HasReplies();
        case Action::kFocusAuto:
            return Has("FOCUSAUTO");
        case Action::kIrisAuto:
            return Has("IRISAUTO");
    }
    return false;
}

std::optional<CameraActions::Command> CameraActions::SpeedCommand(const std::string& function,
                                                                  float speed) const {
    // A function missing from the table gives an empty result, which callers turn into their own
    // error text.
    const auto found = steps_.find(function);
    if (found == steps_.end()) {
        return std::nullopt;
    }
    return Command{function, NearestStep(found->second, speed), std::nullopt};
}

// A diagonal where the definition has none moves along the larger axis alone: joysticks are
// seldom exactly on an axis.
std::optional<CameraActions::Command> CameraActions::PanTiltCommand(float pan, float tilt) const {
    // Both axes of a diagonal share one speed step, taken from the larger component: pan 0.5 with
    // tilt -1 goes at speed 1.
    const float speed = std::max(std::fabs(pan), std::fabs(tilt));
    if (pan != 0 && tilt != 0 && !Has(DirectionName(pan, tilt))) {
        // Equal sizes go to pan. Pan 0.3 with tilt -0.8 and no such diagonal becomes a move down
        // at speed 0.8.
        return std::fabs(pan) >= std::fabs(tilt) ? SpeedCommand(DirectionName(pan, 0), speed)
                                                 : SpeedCommand(DirectionName(0, tilt), speed);
    }
    return SpeedCommand(DirectionName(pan, tilt), speed);
}

// The stop of the axis's last move, or else of any of its functions (the definition's stop line
// stops them all; where each stops with its own parameter 0, the last one moved is the one).
std::optional<CameraActions::Command> CameraActions::StopOf(MoveAxis axis) const {
    std::vector<std::string> candidates;
    // The last move goes first because the loop below returns the first stop it finds. Where
    // PANLEFT 0 ends only PANLEFT, starting with the table's order could send the stop of another
    // direction and leave the camera turning.
    if (!lastMove_[AxisIndex(axis)].empty()) {
        candidates.push_back(lastMove_[AxisIndex(axis)]);
    }
    for (const MoveFunction& move : MoveFunctions()) {
        if (move.axis == axis) {
            candidates.emplace_back(move.name);
        }
    }
    for (const std::string& function : candidates) {
        const auto stop = stops_.find(function);
        // Functions the definition lacks, or cannot stop, are passed over, so another function of
        // the same axis can still supply the stop.
        if (stop != stops_.end() && stop->second) {
            return Command{stop->second->function, stop->second->parameter, std::nullopt};
        }
    }
    return std::nullopt;
}

// A lens move, or for velocity 0 its stop; a lens that moves by steps has nothing to stop.
Done CameraActions::Lens(MoveAxis axis, float velocity, const std::string& action) {
    // Succeeds without writing anything, so a caller can send 0 on release without knowing which
    // kind of lens it has.
    if (velocity == 0 && StepsWithoutStop(axis) && !StopOf(axis)) {
        return Done();
    }
    // The name stays empty for a stop. Storing it in lastMove_ after the write then clears the
    // axis, so moves and stops share one path.
    const std::string function = velocity == 0 ? "" : LensName(axis, velocity);
    // Refused before anything is written, since a lens set moving without a stop could not be
    // halted by this class.
    if (std::optional<std::string> noStop = velocity == 0 ? std::nullopt : NoStopOf(function)) {
        return ActionError{ActionErrorKind::kUnsupported, *noStop};
    }
    const std::optional<Command> command =
        velocity == 0 ? StopOf(axis) : SpeedCommand(function, velocity);
    if (!command) {
        return Unsupported(action + " command for this direction");
    }
    Done written = Write({*command}, action);
    if (written) {
        lastMove_[AxisIndex(axis)] = function;
    }
    return written;
}

static bool InRange(float component) {
    return component >= -1.0f && component <= 1.0f;  // false for NaN
}

// The direction is reduced before PlanMove names its functions, so that the stop checks and the
// frames concern the same move. Pan 0.4 with tilt -0.7 and no such diagonal becomes pan 0, tilt
// -0.7; on equal sizes pan stays.
Velocity CameraActions::Movable(const Velocity& velocity) const {
    Velocity movable = velocity;
    if (velocity.pan != 0 && velocity.tilt != 0) {
        const MoveFunction& diagonal = *PanTiltMove(velocity.pan, velocity.tilt);
        // Either a fixed line or a variable-speed line of the diagonal is enough to keep both
        // components.
        if (!Has(std::string(diagonal.name)) &&
            !Has(VelocityCommands::VariableLineName(diagonal))) {
            (std::fabs(velocity.pan) >= std::fabs(velocity.tilt) ? movable.tilt : movable.pan) = 0;
        }
    }
    return movable;
}

CameraActions::Command CameraActions::VelocityCommandOf(const std::string& function,
                                                        const Frame& frame) const {
    const auto steps = steps_.find(function);
    // Builds the frame of each fixed step and compares it with the one to be sent. The result only
    // names the frame for the record and for the check in Send; the bytes written are not
    // affected. A function with no fixed steps skips the loop.
    for (int32_t parameter : steps == steps_.end() ? std::vector<int32_t>() : steps->second) {
        const std::optional<Frame> fixed = camera_->Command(function, address_, parameter);
        if (fixed && fixed->Text() == frame.Text()) {
            return Command{function, parameter, std::nullopt};
        }
    }
    return Command{VelocityCommands::VariableLineName(*FindMove(function)), 0, std::nullopt};
}

Outcome<CameraActions::PlannedMove> CameraActions::PlanMove(const Velocity& requested) {
    // Checked on the values as requested, before a component can be dropped, so a bad one is
    // refused even if its axis would not have moved.
    if (!InRange(requested.pan) || !InRange(requested.tilt) || !InRange(requested.zoom)) {
        return ActionError{ActionErrorKind::kBadArgument, "a velocity is -1 to 1 on each axis"};
    }
    const Velocity velocity = Movable(requested);
    PlannedMove planned;
    // Pan-tilt first, as the core gives the frames.
    std::vector<std::string>& functions = planned.functions;
    if (velocity.pan != 0 || velocity.tilt != 0) {
        // The order matters: the loop at the end matches frames to functions by index.
        functions.push_back(DirectionName(velocity.pan, velocity.tilt));
    }
    if (velocity.zoom != 0) {
        functions.push_back(LensName(MoveAxis::kZoom, velocity.zoom));
    }
    // Nothing to move is a success with an empty plan, not an error.
    if (functions.empty()) {
        return planned;
    }
    // No move starts that could not be stopped again.
    for (const std::string& function : functions) {
        if (std::optional<std::string> noStop = NoStopOf(function)) {
            return ActionError{ActionErrorKind::kUnsupported, *noStop};
        }
        // Catches what NoStopOf passes over: a direction that exists only as a variable-speed line
        // is not in steps_, so NoStopOf says nothing of it, yet its axis may still have no stop.
        if (!StopOf(FindMove(function)->axis)) {
            return ActionError{ActionErrorKind::kUnsupported, NoStopText(*FindMove(function))};
        }
    }
    const std::optional<Motion> motion = camera_->VelocityFrames(address_, velocity);
    if (!motion || motion->count == 0) {
        return Unsupported(functions.size() == 1 ? functions[0]
                                                 : functions[0] + " with " + functions[1]);
    }
    for (std::size_t i = 0; i < motion->count; ++i) {
        // Frame i is taken to belong to function i, so the core must not give more frames than
        // there are functions.
        Command command = VelocityCommandOf(functions[i], (*motion)[i]);
        // One frame of both moves where one stop ends every axis.
        if (motion->count < functions.size()) {
            // With two functions and one frame, both names are joined by "+", and the parameter
            // recorded is that of the first.
            command.function += "+" + VelocityCommandOf(functions[1], (*motion)[i]).function;
        }
        planned.frames.push_back(Outgoing{command, (*motion)[i]});
    }
    return planned;
}

Done CameraActions::Move(const Velocity& requested) {
    std::lock_guard<std::mutex> hold(mutex_);
    Outcome<PlannedMove> planned = PlanMove(requested);
    if (!planned) {
        return planned.GetError();
    }
    // Returning here keeps a move of all zeros from waiting for the line's lock and discarding
    // input in Send.
    if (planned->frames.empty()) {
        return Done();
    }
    Done written = Send(planned->frames, "move");
    // A failed write leaves the earlier entry in place, so the stop of the move that was last
    // known to be sent can still be chosen.
    if (written) {
        for (const std::string& function : planned->functions) {
            lastMove_[AxisIndex(FindMove(function)->axis)] = function;
        }
    }
    return written;
}

Outcome<std::vector<Bytes>> CameraActions::MoveFrames(const Velocity& velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The same plan as Move, hence the same refusals, but nothing is recorded and lastMove_ does
    // not change.
    Outcome<PlannedMove> planned = PlanMove(velocity);
    if (!planned) {
        return planned.GetError();
    }
    std::vector<Bytes> frames;
    for (const Outgoing& out : planned->frames) {
        frames.push_back(out.frame.ToVector());
    }
    return frames;
}

Done CameraActions::MoveInSteps(const Velocity& velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Command> commands;
    if (velocity.pan != 0 || velocity.tilt != 0) {
        // No range check comes before this: NearestStep limits the step, so a speed of 2 is sent
        // as the top one.
        const std::optional<Command> move = PanTiltCommand(velocity.pan, velocity.tilt);
        if (!move) {
            return Unsupported(DirectionName(velocity.pan, velocity.tilt));
        }
        commands.push_back(*move);
    }
    if (velocity.zoom != 0) {
        const std::string function = LensName(MoveAxis::kZoom, velocity.zoom);
        const std::optional<Command> zoom = SpeedCommand(function, velocity.zoom);
        if (!zoom) {
            return Unsupported(function);
        }
        commands.push_back(*zoom);
    }
    // No move starts that could not be stopped again.
    for (const Command& command : commands) {
        // This check is enough here, unlike in PlanMove, because SpeedCommand returns only
        // functions that are in steps_.
        if (std::optional<std::string> noStop = NoStopOf(command.function)) {
            return ActionError{ActionErrorKind::kUnsupported, *noStop};
        }
    }
    Done written = Write(commands, "move");
    if (written) {
        for (const Command& command : commands) {
            lastMove_[AxisIndex(FindMove(command.function)->axis)] = command.function;
        }
    }
    return written;
}

std::optional<SpeedRange> CameraActions::Speeds(SpeedAxis axis) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return camera_->SpeedsOf(axis);
}

std::vector<int32_t> CameraActions::SpeedSteps(const Velocity& direction) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::optional<Command> command =
        direction.pan != 0 || direction.tilt != 0
            ? PanTiltCommand(direction.pan, direction.tilt)
            : (direction.zoom != 0 ? SpeedCommand(LensName(MoveAxis::kZoom, direction.zoom), 1)
                                   : std::nullopt);
    if (!command) {
        return {};
    }
    // Cannot throw: SpeedCommand found this function in the same table.
    return steps_.at(command->function);
}

Done CameraActions::Stop(bool panTilt, bool zoom) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Command> commands;
    std::vector<MoveAxis> axes;
    if (panTilt) {
        axes.push_back(MoveAxis::kPanTilt);
    }
    if (zoom) {
        axes.push_back(MoveAxis::kZoom);
    }
    for (MoveAxis axis : axes) {
        const std::optional<Command> stop = StopOf(axis);
        if (!stop) {
            // Returns before anything is written, so if one requested axis has no stop, the other
            // is not stopped either.
            return Unsupported(std::string(StopFunctionOf(axis)));
        }
        commands.push_back(*stop);
    }
    Done written = Write(commands, "stop");
    if (written) {
        for (MoveAxis axis : axes) {
            // Cleared for each axis asked for, even where Write sent a single frame because both
            // stops were the same.
            lastMove_[AxisIndex(axis)].clear();
        }
    }
    return written;
}

Done CameraActions::StopAndClose() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set before the write, so moves are refused from now on even if the stops fail to go out.
    closed_ = true;
    std::vector<Command> commands;
    std::vector<std::size_t> stopped;
    for (std::size_t axis = 0; axis < lastMove_.size(); ++axis) {
        if (lastMove_[axis].empty()) {
            continue;
        }
        // An axis without a stop, such as an iris that moves by steps, is skipped and does not
        // keep the others from being stopped.
        if (const std::optional<Command> stop = StopOf(static_cast<MoveAxis>(axis))) {
            commands.push_back(*stop);
            stopped.push_back(axis);
        }
    }
    Done written = Write(commands, "stop");
    // After a failure the entries remain, so calling this again tries the same stops once more.
    if (written) {
        for (std::size_t axis : stopped) {
            lastMove_[axis].clear();
        }
    }
    return written;
}

Done CameraActions::Focus(float velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    return Lens(MoveAxis::kFocus, velocity, "focus");
}

Done CameraActions::Iris(float velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    return Lens(MoveAxis::kIris, velocity, "iris");
}

Done CameraActions::FocusAuto(bool automatic) {
    std::lock_guard<std::mutex> hold(mutex_);
    // A missing parameter is reported as unsupported and not as a bad argument, because the caller
    // chose a mode and not a number.
    return ParameterCommand("FOCUSAUTO", automatic ? 1 : 0, ActionErrorKind::kUnsupported);
}

Done CameraActions::IrisAuto(bool automatic) {
    std::lock_guard<std::mutex> hold(mutex_);
    return ParameterCommand("IRISAUTO", automatic ? 1 : 0, ActionErrorKind::kUnsupported);
}

std::vector<int32_t> CameraActions::PresetNumbers() const {
    std::lock_guard<std::mutex> hold(mutex_);
    // Reads parameters_ and not steps_, since StepsOf would drop a preset numbered 0.
    const auto found = parameters_.find("PRESETGOTO");
    return found == parameters_.end() ? std::vector<int32_t>() : found->second;
}

Done CameraActions::ParameterCommand(const char* function, int32_t parameter,
                                     ActionErrorKind noSuchParameter) {
    const auto found = parameters_.find(function);
    if (found == parameters_.end()) {
        return Unsupported(function);
    }
    // The number must be listed exactly; there is no nearest match as with speeds. With {1, 2, 3},
    // asking for 4 returns the kind the caller chose and a text such as "the definition has no
    // PRESETGOTO 4".
    if (std::find(found->second.begin(), found->second.end(), parameter) == found->second.end()) {
        return ActionError{noSuchParameter, "the definition has no " + std::string(function) + " " +
                                                std::to_string(parameter)};
    }
    return Write({Command{function, parameter, std::nullopt}}, function);
}

Done CameraActions::GotoPreset(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    return ParameterCommand("PRESETGOTO", number, ActionErrorKind::kBadArgument);
}

Done CameraActions::SetPreset(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    return ParameterCommand("PRESETSET", number, ActionErrorKind::kBadArgument);
}

Done CameraActions::ClearPreset(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    return ParameterCommand("PRESETCLEAR", number, ActionErrorKind::kBadArgument);
}

Done CameraActions::Home() {
    std::lock_guard<std::mutex> hold(mutex_);
    // The definition's own command goes before the home preset. front() is valid because the
    // constructor stores no empty lists.
    if (Has(kHome)) {
        return Write({Command{kHome, parameters_.at(kHome).front(), std::nullopt}}, "home");
    }
    if (!options_.homePreset) {
        return Unsupported(std::string(kHome) + " and no home preset is set");
    }
    return ParameterCommand("PRESETGOTO", *options_.homePreset, ActionErrorKind::kBadArgument);
}

Done CameraActions::SetHome() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!options_.homePreset) {
        return Unsupported("settable home position: set a home preset");
    }
    return ParameterCommand("PRESETSET", *options_.homePreset, ActionErrorKind::kBadArgument);
}

Degrees CameraActions::Spans() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Units clamp to each axis's range, and its top unit converts back to the degree span.
    constexpr float kBeyondAnyRange = 1e9f;
    // If an axis ends at unit 3600 for 360 degrees, the huge request is limited to 3600 and comes
    // back as 360.
    const Degrees top =
        camera_->ToDegrees(camera_->ToUnits(Degrees{kBeyondAnyRange, kBeyondAnyRange, 100.0f}));
    return Degrees{top.pan, top.tilt, 100.0f};
}

Degrees CameraActions::DegreesPerUnit() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Over a long move, so that the rounding to whole units does not count.
    constexpr float kLongMove = 1000.0f;
    const Units units = camera_->MoveToUnits(Degrees{kLongMove, kLongMove, kLongMove});
    const auto perUnit = [](int32_t count) {
        // If 1000 degrees make 10000 units, one unit is 0.1 degrees. The absolute value keeps the
        // result positive for an axis that counts backwards, and the test for 0 avoids a division
        // by zero.
        return count == 0 ? 0.0f : kLongMove / static_cast<float>(std::abs(count));
    };
    return Degrees{perUnit(units.pan), perUnit(units.tilt), perUnit(units.zoom)};
}

// PTZ for all three axes; PT and Z apart where the definition has them; else PTZ with the axes
// not given at their last target (0 before any).
std::vector<CameraActions::Command> CameraActions::AbsoluteCommands(
    const AbsoluteTarget& target) const {
    const bool panTilt = target.pan && target.tilt;
    const bool zoom = target.zoom.has_value();
    // If the only earlier target was pan 90 and tilt 10, zoom 50 alone gives 90, 10, 50; before
    // any target it gives 0, 0, 50. All commands below receive these values, including those that
    // move fewer axes.
    const Degrees full{target.pan.value_or(lastTarget_.pan.value_or(0)),
                       target.tilt.value_or(lastTarget_.tilt.value_or(0)),
                       target.zoom.value_or(lastTarget_.zoom.value_or(0))};
    std::vector<Command> commands;
    // The combined command is used when all three axes are given or when the narrower command is
    // missing. With pan and tilt only and SETABSOLUTEPT present, the narrower one is chosen, so
    // zoom is not sent a remembered value.
    if (Has(kAbsolutePtz) &&
        ((panTilt && zoom) || (panTilt && !Has(kAbsolutePt)) || (zoom && !Has(kAbsoluteZ)))) {
        commands.push_back(Command{kAbsolutePtz, 0, full});
        return commands;
    }
    if (panTilt && Has(kAbsolutePt)) {
        commands.push_back(Command{kAbsolutePt, 0, full});
    }
    if (zoom && Has(kAbsoluteZ)) {
        commands.push_back(Command{kAbsoluteZ, 0, full});
    }
    return commands;
}

Done CameraActions::AbsoluteMove(const AbsoluteTarget& target) {
    if (target.pan.has_value() != target.tilt.has_value()) {
        return ActionError{ActionErrorKind::kBadArgument, "pan and tilt go together"};
    }
    // Asked before mutex_ is taken, because Supports locks it too.
    if ((target.pan && !Supports(Action::kAbsolutePanTilt)) ||
        (target.zoom && !Supports(Action::kAbsoluteZoom))) {
        return Unsupported("absolute command with a range for this axis");
    }
    std::lock_guard<std::mutex> hold(mutex_);
    const std::vector<Command> commands = AbsoluteCommands(target);
    // After the checks above this happens only when the target names no axis.
    if (commands.empty()) {
        return Unsupported("absolute command");
    }
    Done written = Write(commands, "absolute move");
    // Axes that were not given keep their remembered value, which later fills the combined
    // command; a failed write changes none of them.
    if (written) {
        lastTarget_.pan = target.pan ? target.pan : lastTarget_.pan;
        lastTarget_.tilt = target.tilt ? target.tilt : lastTarget_.tilt;
        lastTarget_.zoom = target.zoom ? target.zoom : lastTarget_.zoom;
    }
    return written;
}

Outcome<Position> CameraActions::ReadPosition() {
    if (!Supports(Action::kPosition)) {
        return Unsupported("position request with replies");
    }
    std::lock_guard<std::mutex> hold(mutex_);
    using Clock = std::chrono::steady_clock;
    // A camera that did not answer holds its line for the whole timeout; it is asked again only
    // after a while, so that moves are not kept waiting behind every status request.
    if (Clock::now() < askAgainAt_) {
        return ActionError{ActionErrorKind::kNoReply, "no position reply to the last request"};
    }
    const std::optional<Frame> request = camera_->PositionRequest(0);
    if (!request) {
        return Unsupported("REQUESTABSOLUTEPTZ 0");
    }
    // Held from here until the reply is read, so that no other user of the line can write in
    // between or take the answer.
    std::unique_lock<std::mutex> line = line_->Lock();
    DropInput();  // what came before is no answer to this request
    if (const auto written = line_->Line().Write(request->ToVector()); !written) {
        return ActionError{ActionErrorKind::kLine, written.GetError()};
    }
    Record(Command{"REQUESTABSOLUTEPTZ", 0, std::nullopt}, *request);
    // The waiting time starts after the request is written, so waiting for the lock does not use
    // it up.
    Clock::time_point end = Clock::now() + options_.replyTimeout;
    Bytes received;
    ReplyUnits units;
    while (Clock::now() < end) {
        const Bytes chunk =
            line_->Line().Read(std::chrono::duration_cast<Milliseconds>(end - Clock::now()));
        // An empty read ends the wait, and whatever was found up to then is still used.
        if (chunk.empty()) {
            break;
        }
        received.insert(received.end(), chunk.begin(), chunk.end());
        // The whole input so far is parsed again each time, because a reply may arrive in pieces
        // and the axes in separate frames.
        units = camera_->Reply(received.data(), received.size());
        if (units.pan && units.tilt && units.zoom) {
            break;
        }
        if (units.pan || units.tilt || units.zoom) {
            // The minimum means the deadline only moves closer. With a 500 ms timeout and a first
            // axis at 100 ms it becomes 130 ms; another at 110 ms would give 140 ms, so 130 ms
            // stays.
            end = std::min(end, Clock::now() + kReplyGrace);
        }
    }
    if (!units.pan && !units.tilt && !units.zoom) {
        // Only complete silence starts the pause. A reply with some of the axes counts as an
        // answer and is returned with the others left empty.
        askAgainAt_ = Clock::now() + options_.askAgainAfter;
        return ActionError{
            ActionErrorKind::kNoReply,
            "no position reply within " + std::to_string(options_.replyTimeout.count()) + " ms"};
    }
    // The zeros only fill the structure for axes that gave no reply; the tests below keep their
    // degrees out of the result.
    const Degrees degrees = camera_->ToDegrees(
        Units{units.pan.value_or(0), units.tilt.value_or(0), units.zoom.value_or(0)});
    Position position{units, std::nullopt, std::nullopt, std::nullopt};
    // An axis without a range still reports its device units, but no degrees.
    if (units.pan && camera_->HasRange(Axis::kPan)) {
        position.pan = degrees.pan;
    }
    if (units.tilt && camera_->HasRange(Axis::kTilt)) {
        position.tilt = degrees.tilt;
    }
    if (units.zoom && camera_->HasRange(Axis::kZoom)) {
        position.zoom = degrees.zoom;
    }
    return position;
}

bool CameraActions::IsStop(const Command& command) const {
    // Compares with the same table from which StopOf makes its commands, so a stop chosen there is
    // recognised here by name and parameter.
    return std::any_of(stops_.begin(), stops_.end(), [&command](const auto& entry) {
        return entry.second && entry.second->function == command.function &&
               entry.second->parameter == command.parameter;
    });
}

Done CameraActions::Write(const std::vector<Command>& commands, const std::string& action) {
    std::vector<Outgoing> frames;
    for (const Command& command : commands) {
        std::optional<Frame> frame =
            command.absolute ? camera_->Absolute(command.function, *command.absolute,
                                                 AbsoluteOptions{command.parameter, true, false})
                             : camera_->Command(command.function, address_, command.parameter);
        if (!frame) {
            // Nothing has been sent yet, so one command that cannot be built holds back the whole
            // group.
            return Unsupported(command.function + " " + std::to_string(command.parameter));
        }
        // One stop for several axes (Pelco-D) goes out once.
        if (frames.empty() || frames.back().frame.Text() != frame->Text()) {
            // Only neighbouring frames are compared, and a merged one is recorded under the first
            // command's name.
            frames.push_back(Outgoing{command, *frame});
        }
    }
    return Send(frames, action);
}

Done CameraActions::Send(const std::vector<Outgoing>& frames, const std::string& action) {
    // all_of accepts an empty list, so StopAndClose succeeds when no axis was moving. A mixed list
    // is refused as a whole.
    if (closed_ && !std::all_of(frames.begin(), frames.end(),
                                [this](const Outgoing& out) { return IsStop(out.command); })) {
        return ActionError{ActionErrorKind::kLine, action + ": the line is closing"};
    }
    // One hold covers the whole group, so frames of another user cannot come between a pan-tilt
    // and a zoom frame.
    std::unique_lock<std::mutex> line = line_->Lock();
    DropInput();
    for (const Outgoing& out : frames) {
        if (const auto written = line_->Line().Write(out.frame.ToVector()); !written) {
            // The remaining frames are not tried, but those already written stay in the record.
            return ActionError{ActionErrorKind::kLine, action + ": " + written.GetError()};
        }
        Record(out.command, out.frame);
    }
    return Done();
}

// Acknowledgements and replies nobody waits for would fill the line's buffers.
void CameraActions::DropInput() {
    // A wait of 0 ms takes only what has already arrived, and the loop ends at the first empty
    // read.
    while (!line_->Line().Read(Milliseconds(0)).empty()) {
    }
}

void CameraActions::Record(const Command& command, const Frame& frame) {
    lastFrames_.push_back(SentFrame{command.function, command.parameter, frame.ToVector(),
                                    std::chrono::system_clock::now()});
    // Each call adds one frame, so removing one is enough: the seventeenth pushes out the first.
    if (lastFrames_.size() > kFramesKept) {
        lastFrames_.pop_front();
    }
}

AbsoluteTarget CameraActions::LastTarget() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastTarget_;
}

bool CameraActions::PanTiltMoving() const {
    std::lock_guard<std::mutex> hold(mutex_);
    // Tells what was last commanded, not what the camera is doing: presets, home and absolute
    // moves do not change lastMove_.
    return !lastMove_[AxisIndex(MoveAxis::kPanTilt)].empty();
}

bool CameraActions::ZoomMoving() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return !lastMove_[AxisIndex(MoveAxis::kZoom)].empty();
}

bool CameraActions::FocusMoving() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return !lastMove_[AxisIndex(MoveAxis::kFocus)].empty();
}

std::vector<SentFrame> CameraActions::LastFrames() const {
    std::lock_guard<std::mutex> hold(mutex_);
    // A copy made under the lock, so the caller can read it while new frames are being recorded.
    return std::vector<SentFrame>(lastFrames_.begin(), lastFrames_.end());
}

}  // namespace velandrix::actions
