#include "camera_actions.h"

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

std::vector<int32_t> StepsOf(const std::vector<int32_t>& parameters) {
    std::vector<int32_t> steps;
    std::copy_if(parameters.begin(), parameters.end(), std::back_inserter(steps),
                 [](int32_t parameter) { return parameter > 0; });
    return steps.empty() ? parameters : steps;
}

ActionError Unsupported(const std::string& what) {
    return ActionError{ActionErrorKind::kUnsupported, "the definition has no " + what};
}

// The direction function of a pan-tilt move: pan > 0 right, tilt > 0 up.
std::string DirectionName(float pan, float tilt) {
    const char* horizontal = pan > 0 ? "RIGHT" : "LEFT";
    const char* vertical = tilt > 0 ? "UP" : "DOWN";
    if (pan != 0 && tilt != 0) {
        return std::string("MOVE") + vertical + horizontal;
    }
    return pan != 0 ? std::string("PAN") + horizontal : std::string("TILT") + vertical;
}

const std::vector<std::string>& PanTiltDirections() {
    static const std::vector<std::string> names = {"PANLEFT",      "PANRIGHT",     "TILTUP",
                                                   "TILTDOWN",     "MOVEUPLEFT",   "MOVEUPRIGHT",
                                                   "MOVEDOWNLEFT", "MOVEDOWNRIGHT"};
    return names;
}

}  // namespace

int32_t NearestStep(const std::vector<int32_t>& steps, float speed) {
    const long count = static_cast<long>(steps.size());
    const long index =
        std::clamp(std::lround(std::fabs(speed) * static_cast<float>(count)), 1L, count);
    return steps[static_cast<std::size_t>(index - 1)];
}

CameraActions::CameraActions(std::unique_ptr<Camera> camera, int32_t address,
                             std::shared_ptr<SharedLine> line, ActionOptions options)
    : camera_(std::move(camera)), address_(address), line_(std::move(line)), options_(options) {
    for (const FunctionInfo& function : camera_->Functions()) {
        if (!function.parameters.empty()) {
            parameters_[function.name] = function.parameters;
            steps_[function.name] = StepsOf(function.parameters);
        }
    }
}

bool CameraActions::Has(const std::string& function) const {
    return steps_.count(function) != 0;
}

bool CameraActions::Supports(Action action) const {
    std::lock_guard<std::mutex> hold(mutex_);
    switch (action) {
        case Action::kPanTiltMove:
            return PanTiltCommand(1, 0) && PanTiltCommand(-1, 0) && PanTiltCommand(0, 1) &&
                   PanTiltCommand(0, -1);
        case Action::kZoomMove:
            return Has("ZOOMIN") && Has("ZOOMOUT");
        case Action::kPanTiltStop:
            return StopCommand("PANTILTSTOP", PanTiltDirections()).has_value();
        case Action::kZoomStop:
            return StopCommand("ZOOMSTOP", {"ZOOMIN", "ZOOMOUT"}).has_value();
        case Action::kFocus:
            return Has("FOCUSIN") && Has("FOCUSOUT") && Has("FOCUSSTOP");
        case Action::kIris:
            return Has("IRISOPEN") && Has("IRISCLOSE") && Has("IRISSTOP");
        case Action::kPreset:
            return Has("PRESETGOTO") && Has("PRESETSET");
        case Action::kHome:
            return Has(kHome) || (options_.homePreset && Has("PRESETGOTO"));
        case Action::kSetHome:
            return options_.homePreset && Has("PRESETSET");
        case Action::kAbsolutePanTilt:
            return (Has(kAbsolutePt) || Has(kAbsolutePtz)) && HasRange(Axis::kPan) &&
                   HasRange(Axis::kTilt);
        case Action::kAbsoluteZoom:
            return (Has(kAbsoluteZ) || Has(kAbsolutePtz)) && HasRange(Axis::kZoom);
        case Action::kPosition:
            return Has("REQUESTABSOLUTEPTZ") && camera_->HasReplies();
    }
    return false;
}

std::optional<CameraActions::Command> CameraActions::SpeedCommand(const std::string& function,
                                                                  float speed) const {
    const auto found = steps_.find(function);
    if (found == steps_.end()) {
        return std::nullopt;
    }
    return Command{function, NearestStep(found->second, speed), std::nullopt};
}

// A diagonal where the definition has none moves along the larger axis alone: joysticks are
// seldom exactly on an axis.
std::optional<CameraActions::Command> CameraActions::PanTiltCommand(float pan, float tilt) const {
    const float speed = std::max(std::fabs(pan), std::fabs(tilt));
    if (pan != 0 && tilt != 0 && !Has(DirectionName(pan, tilt))) {
        return std::fabs(pan) >= std::fabs(tilt) ? SpeedCommand(DirectionName(pan, 0), speed)
                                                 : SpeedCommand(DirectionName(0, tilt), speed);
    }
    return SpeedCommand(DirectionName(pan, tilt), speed);
}

// The stop line, or else parameter 0 of a direction function (the last one moved first).
std::optional<CameraActions::Command> CameraActions::StopCommand(
    const std::string& stopFunction, const std::vector<std::string>& directions) const {
    const auto stop = parameters_.find(stopFunction);
    if (stop != parameters_.end()) {
        return Command{stopFunction, stop->second.front(), std::nullopt};
    }
    std::vector<std::string> candidates = directions;
    if (std::find(directions.begin(), directions.end(), lastPanTiltFunction_) != directions.end()) {
        candidates.insert(candidates.begin(), lastPanTiltFunction_);
    }
    for (const std::string& direction : candidates) {
        const auto found = parameters_.find(direction);
        if (found != parameters_.end() && found->second.front() == 0) {
            return Command{direction, 0, std::nullopt};
        }
    }
    return std::nullopt;
}

std::optional<CameraActions::Command> CameraActions::LensCommand(float velocity,
                                                                 const char* positive,
                                                                 const char* negative,
                                                                 const char* stop) const {
    if (velocity == 0) {
        const auto found = parameters_.find(stop);
        if (found == parameters_.end()) {
            return std::nullopt;
        }
        return Command{stop, found->second.front(), std::nullopt};
    }
    return SpeedCommand(velocity > 0 ? positive : negative, velocity);
}

Done CameraActions::Move(const Velocity& velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Command> commands;
    if (velocity.pan != 0 || velocity.tilt != 0) {
        const std::optional<Command> move = PanTiltCommand(velocity.pan, velocity.tilt);
        if (!move) {
            return Unsupported(DirectionName(velocity.pan, velocity.tilt));
        }
        commands.push_back(*move);
    }
    if (velocity.zoom != 0) {
        const std::optional<Command> zoom =
            SpeedCommand(velocity.zoom > 0 ? "ZOOMIN" : "ZOOMOUT", velocity.zoom);
        if (!zoom) {
            return Unsupported(velocity.zoom > 0 ? "ZOOMIN" : "ZOOMOUT");
        }
        commands.push_back(*zoom);
    }
    Done written = Write(commands, "move");
    if (written) {
        if (velocity.pan != 0 || velocity.tilt != 0) {
            lastPanTiltFunction_ = commands.front().function;
        }
        zoomMoving_ = zoomMoving_ || velocity.zoom != 0;
    }
    return written;
}

Done CameraActions::Stop(bool panTilt, bool zoom) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Command> commands;
    if (panTilt) {
        const std::optional<Command> stop = StopCommand("PANTILTSTOP", PanTiltDirections());
        if (!stop) {
            return Unsupported("PANTILTSTOP");
        }
        commands.push_back(*stop);
    }
    if (zoom) {
        const std::optional<Command> stop = StopCommand("ZOOMSTOP", {"ZOOMIN", "ZOOMOUT"});
        if (!stop) {
            return Unsupported("ZOOMSTOP");
        }
        commands.push_back(*stop);
    }
    Done written = Write(commands, "stop");
    if (written) {
        if (panTilt) {
            lastPanTiltFunction_.clear();
        }
        zoomMoving_ = zoomMoving_ && !zoom;
    }
    return written;
}

Done CameraActions::Focus(float velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::optional<Command> command =
        LensCommand(velocity, "FOCUSOUT", "FOCUSIN", "FOCUSSTOP");
    if (!command) {
        return Unsupported("focus command for this direction");
    }
    return Write({*command}, "focus");
}

Done CameraActions::Iris(float velocity) {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::optional<Command> command =
        LensCommand(velocity, "IRISOPEN", "IRISCLOSE", "IRISSTOP");
    if (!command) {
        return Unsupported("iris command for this direction");
    }
    return Write({*command}, "iris");
}

std::vector<int32_t> CameraActions::PresetNumbers() const {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = parameters_.find("PRESETGOTO");
    return found == parameters_.end() ? std::vector<int32_t>() : found->second;
}

Done CameraActions::PresetCommand(const char* function, int32_t number) {
    const auto found = parameters_.find(function);
    if (found == parameters_.end()) {
        return Unsupported(function);
    }
    if (std::find(found->second.begin(), found->second.end(), number) == found->second.end()) {
        return ActionError{
            ActionErrorKind::kBadArgument,
            "the definition has no " + std::string(function) + " " + std::to_string(number)};
    }
    return Write({Command{function, number, std::nullopt}}, function);
}

Done CameraActions::GotoPreset(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    return PresetCommand("PRESETGOTO", number);
}

Done CameraActions::SetPreset(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    return PresetCommand("PRESETSET", number);
}

Done CameraActions::ClearPreset(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    return PresetCommand("PRESETCLEAR", number);
}

Done CameraActions::Home() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (Has(kHome)) {
        return Write({Command{kHome, parameters_.at(kHome).front(), std::nullopt}}, "home");
    }
    if (!options_.homePreset) {
        return Unsupported(std::string(kHome) + " and no home preset is set");
    }
    return PresetCommand("PRESETGOTO", *options_.homePreset);
}

Done CameraActions::SetHome() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!options_.homePreset) {
        return Unsupported("settable home position: set a home preset");
    }
    return PresetCommand("PRESETSET", *options_.homePreset);
}

Degrees CameraActions::Spans() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Units clamp to each axis's range, and its top unit converts back to the degree span.
    constexpr float kBeyondAnyRange = 1e9f;
    const Degrees top =
        camera_->ToDegrees(camera_->ToUnits(Degrees{kBeyondAnyRange, kBeyondAnyRange, 100.0f}));
    return Degrees{top.pan, top.tilt, 100.0f};
}

// PTZ for all three axes; PT and Z apart where the definition has them; else PTZ with the axes
// not given at their last target (0 before any).
std::vector<CameraActions::Command> CameraActions::AbsoluteCommands(
    const AbsoluteTarget& target) const {
    const bool panTilt = target.pan && target.tilt;
    const bool zoom = target.zoom.has_value();
    const Degrees full{target.pan.value_or(lastTarget_.pan.value_or(0)),
                       target.tilt.value_or(lastTarget_.tilt.value_or(0)),
                       target.zoom.value_or(lastTarget_.zoom.value_or(0))};
    std::vector<Command> commands;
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
    if ((target.pan && !Supports(Action::kAbsolutePanTilt)) ||
        (target.zoom && !Supports(Action::kAbsoluteZoom))) {
        return Unsupported("absolute command with a range for this axis");
    }
    std::lock_guard<std::mutex> hold(mutex_);
    const std::vector<Command> commands = AbsoluteCommands(target);
    if (commands.empty()) {
        return Unsupported("absolute command");
    }
    Done written = Write(commands, "absolute move");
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
    std::unique_lock<std::mutex> line = line_->Lock();
    DropInput();  // what came before is no answer to this request
    if (const auto written = line_->Line().Write(request->ToVector()); !written) {
        return ActionError{ActionErrorKind::kLine, written.GetError()};
    }
    Record(Command{"REQUESTABSOLUTEPTZ", 0, std::nullopt}, *request);
    Clock::time_point end = Clock::now() + options_.replyTimeout;
    Bytes received;
    ReplyUnits units;
    while (Clock::now() < end) {
        const Bytes chunk =
            line_->Line().Read(std::chrono::duration_cast<Milliseconds>(end - Clock::now()));
        if (chunk.empty()) {
            break;
        }
        received.insert(received.end(), chunk.begin(), chunk.end());
        units = camera_->Reply(received.data(), received.size());
        if (units.pan && units.tilt && units.zoom) {
            break;
        }
        if (units.pan || units.tilt || units.zoom) {
            end = std::min(end, Clock::now() + kReplyGrace);
        }
    }
    if (!units.pan && !units.tilt && !units.zoom) {
        askAgainAt_ = Clock::now() + options_.askAgainAfter;
        return ActionError{
            ActionErrorKind::kNoReply,
            "no position reply within " + std::to_string(options_.replyTimeout.count()) + " ms"};
    }
    const Degrees degrees = camera_->ToDegrees(
        Units{units.pan.value_or(0), units.tilt.value_or(0), units.zoom.value_or(0)});
    Position position{units, std::nullopt, std::nullopt, std::nullopt};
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

Done CameraActions::Write(const std::vector<Command>& commands, const std::string& action) {
    std::vector<std::pair<const Command*, Frame>> frames;
    for (const Command& command : commands) {
        std::optional<Frame> frame =
            command.absolute ? camera_->Absolute(command.function, *command.absolute,
                                                 AbsoluteOptions{command.parameter, true, false})
                             : camera_->Command(command.function, address_, command.parameter);
        if (!frame) {
            return Unsupported(command.function + " " + std::to_string(command.parameter));
        }
        // One stop for several axes (Pelco-D) goes out once.
        if (frames.empty() || frames.back().second.Text() != frame->Text()) {
            frames.emplace_back(&command, *frame);
        }
    }
    std::unique_lock<std::mutex> line = line_->Lock();
    DropInput();
    for (const auto& [command, frame] : frames) {
        if (const auto written = line_->Line().Write(frame.ToVector()); !written) {
            return ActionError{ActionErrorKind::kLine, action + ": " + written.GetError()};
        }
        Record(*command, frame);
    }
    return Done();
}

// Acknowledgements and replies nobody waits for would fill the line's buffers.
void CameraActions::DropInput() {
    while (!line_->Line().Read(Milliseconds(0)).empty()) {
    }
}

void CameraActions::Record(const Command& command, const Frame& frame) {
    lastFrames_.push_back(SentFrame{command.function, command.parameter, frame.ToVector(),
                                    std::chrono::system_clock::now()});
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
    return !lastPanTiltFunction_.empty();
}

bool CameraActions::ZoomMoving() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return zoomMoving_;
}

std::vector<SentFrame> CameraActions::LastFrames() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return std::vector<SentFrame>(lastFrames_.begin(), lastFrames_.end());
}

}  // namespace velandrix::actions
