/*
 * Carries out camera commands for the user interface and keeps what it shows: the last frames
 * sent, the last reply and the last position. Most work goes to a CameraActions object, while menu
 * commands are built here from a second Camera; both write to one line, shared through a lock.
 * Commands that belong in the list run inside Recorded, which copies the frames written into a
 * bounded log. CollectReplies reads and names the answers according to the last recorded frame,
 * and Tick, called regularly, reopens a lost line.
 */
#include "control/session.h"

#include <algorithm>
#include <cstdio>

#include "interface/visca.h"

namespace velandrix::control {
namespace {

using actions::Action;
using actions::ActionError;
using actions::ActionErrorKind;

// The diagonal move a feature stands for; null for any other feature.
const MoveFunction* DiagonalOf(Feature feature) {
    // Pan -1 is left and 1 is right; tilt 1 is up and -1 is down. Callers also use the null result
    // as the test for a feature that is no diagonal.
    switch (feature) {
        case Feature::kMoveUpLeft:
            return PanTiltMove(-1, 1);
        case Feature::kMoveUpRight:
            return PanTiltMove(1, 1);
        case Feature::kMoveDownLeft:
            return PanTiltMove(-1, -1);
        case Feature::kMoveDownRight:
            return PanTiltMove(1, -1);
        default:
            return nullptr;
    }
}

// The action whose missing stop can explain why a feature is refused; Missing asks for it. Other
// features have no such reason.
std::optional<Action> MoveActionOf(Feature feature) {
    switch (feature) {
        case Feature::kPanTilt:
            return Action::kPanTiltMove;
        case Feature::kZoom:
            return Action::kZoomMove;
        case Feature::kFocus:
            return Action::kFocus;
        case Feature::kIris:
            return Action::kIris;
        default:
            return std::nullopt;
    }
}

// "ZOOMIN, ZOOMOUT, ZOOMSTOP": the axis's moves (pan and tilt: the four that are no diagonal),
// with its stop line.
std::string MoveNames(MoveAxis axis, bool withStop) {
    std::string names;
    for (const MoveFunction& move : MoveFunctions()) {
        // A diagonal has both pan and tilt set, so one of them being 0 keeps the four straight
        // moves.
        if (move.axis == axis && (move.pan == 0 || move.tilt == 0)) {
            names += (names.empty() ? "" : ", ") + std::string(move.name);
        }
    }
    return withStop ? names + ", " + std::string(StopFunctionOf(axis)) : names;
}

// "every second" for the interval the tool uses, "every 20 ms" for another.
std::string Every(Milliseconds interval) {
    return interval == Session::kRetryInterval
               ? "every second"
               : "every " + std::to_string(interval.count()) + " ms";
}

std::string Number(const char* format, float value) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// `units` must hold a value, which PositionText checks before each call. The converted value is
// added only when there is one, as in "pan 100 (12.5 deg)" against plain "pan 100".
std::string AxisText(const char* axis, const std::optional<int32_t>& units,
                     const std::optional<float>& degrees, const char* unit) {
    std::string text = std::string(axis) + " " + std::to_string(*units);
    if (degrees) {
        text += " (" + Number("%.1f", *degrees) + " " + unit + ")";
    }
    return text;
}

}  // namespace

// Lists just the axes the camera reported, in the order pan, tilt, zoom, and gives an empty text
// when there are none.
std::string PositionText(const actions::Position& position) {
    std::vector<std::string> axes;
    if (position.units.pan) {
        axes.push_back(AxisText("pan", position.units.pan, position.pan, "deg"));
    }
    if (position.units.tilt) {
        axes.push_back(AxisText("tilt", position.units.tilt, position.tilt, "deg"));
    }
    if (position.units.zoom) {
        axes.push_back(AxisText("zoom", position.units.zoom, position.zoom, "%"));
    }
    std::string text;
    for (const std::string& axis : axes) {
        text += (text.empty() ? "" : ", ") + axis;
    }
    return text;
}

// line_ keeps a plain pointer to the line whose ownership passes to lineShared_. Members are
// initialised in the order of their declaration, so line_ has to be declared before lineShared_,
// that one before actions_, and menuCamera_ before addresses_.
Session::Session(std::unique_ptr<Camera> actionsCamera, std::unique_ptr<Camera> menuCamera,
                 int32_t address, std::unique_ptr<actions::ReopeningLine> line, std::string label,
                 Milliseconds retryInterval)
    : address_(address),
      line_(line.get()),
      lineShared_(std::make_shared<actions::SharedLine>(std::move(line))),
      actions_(
          std::make_unique<actions::CameraActions>(std::move(actionsCamera), address, lineShared_)),
      menuCamera_(std::move(menuCamera)),
      addresses_(menuCamera_->Addresses()),
      label_(std::move(label)),
      retryInterval_(retryInterval) {
    for (const FunctionInfo& function : menuCamera_->Functions()) {
        // A function without parameters is left out, so Has reports it as absent and front() is
        // never called on an empty list.
        if (!function.parameters.empty()) {
            firstParameters_[function.name] = function.parameters.front();
        }
    }
}

bool Session::Has(std::string_view function) const {
    return firstParameters_.count(std::string(function)) != 0;
}

// Whether the definition can do what a key asks for. DrawKeys greys keys by it, and several
// commands below check it before sending.
bool Session::Supports(Feature feature) const {
    if (const MoveFunction* diagonal = DiagonalOf(feature)) {
        const std::string name(diagonal->name);
        // A diagonal needs more than its function: without a way to stop it, it counts as
        // unsupported.
        return Has(name) && !actions_->NoStop(name);
    }
    switch (feature) {
        case Feature::kPanTilt:
            return actions_->Supports(Action::kPanTiltMove);
        case Feature::kStop:
            return actions_->Supports(Action::kPanTiltStop);
        case Feature::kZoom:  // a zoom must stop when its key is let go
            return actions_->Supports(Action::kZoomMove) && actions_->Supports(Action::kZoomStop);
        case Feature::kFocus:
            return actions_->Supports(Action::kFocus);
        case Feature::kIris:
            return actions_->Supports(Action::kIris);
        case Feature::kPresetGoto:
            return Has("PRESETGOTO");
        case Feature::kPresetSet:
            return Has("PRESETSET");
        case Feature::kPresetClear:
            return Has("PRESETCLEAR");
        case Feature::kHome:
            return actions_->Supports(Action::kHome);
        case Feature::kPosition:
            return actions_->Supports(Action::kPosition);
        case Feature::kGoto:
            return actions_->Supports(Action::kAbsolutePanTilt);
        case Feature::kAddress:
            // Changing the address needs a loader from AllowAddressChange and a range of more than
            // one address.
            return loader_ && addresses_.lowest < addresses_.highest;
        case Feature::kMenu:
            // A menu that could be opened but not closed is not offered.
            return Has("OSDON") && (Has("OSDOFF") || Has("OSDLEAVE"));
        case Feature::kMenuUp:
            return Has("OSDUP");
        case Feature::kMenuDown:
            return Has("OSDDOWN");
        case Feature::kMenuLeft:
            return Has("OSDLEFT");
        case Feature::kMenuRight:
            return Has("OSDRIGHT");
        case Feature::kMenuEnter:
            return Has("OSDENTER");
        default:
            return false;
    }
}

bool Session::InSteps(Feature feature) const {
    return feature == Feature::kIris && actions_->InSteps(Action::kIris);
}

// The reason shown to the user. A move that is refused for want of a stop says so; otherwise the
// text names the functions the definition lacks.
std::string Session::Missing(Feature feature) const {
    std::optional<std::string> noStop;
    if (const MoveFunction* diagonal = DiagonalOf(feature)) {
        noStop = actions_->NoStop(std::string(diagonal->name));
    } else if (std::optional<Action> action = MoveActionOf(feature)) {
        noStop = actions_->NoStop(*action);
    }
    return noStop ? *noStop : MissingText(feature);
}

// Depends on the feature alone, not on what the loaded definition holds, so it is only right once
// the feature is known to be missing.
std::string Session::MissingText(Feature feature) {
    if (const MoveFunction* diagonal = DiagonalOf(feature)) {
        return "the definition has no " + std::string(diagonal->name);
    }
    std::string what;
    switch (feature) {
        case Feature::kPanTilt:
            what = "pan and tilt (" + MoveNames(MoveAxis::kPanTilt, false) + ")";
            break;
        case Feature::kStop:
            what = "pan-tilt stop (" + std::string(StopFunctionOf(MoveAxis::kPanTilt)) + ")";
            break;
        case Feature::kZoom:
            what = "zoom (" + MoveNames(MoveAxis::kZoom, true) + ")";
            break;
        case Feature::kFocus:
            what = "focus (" + MoveNames(MoveAxis::kFocus, true) + ")";
            break;
        case Feature::kIris:  // an iris without a stop moves by steps
            what = "iris (" + MoveNames(MoveAxis::kIris, false) + ")";
            break;
        case Feature::kPresetGoto:
            what = "preset recall (PRESETGOTO)";
            break;
        case Feature::kPresetSet:
            what = "preset store (PRESETSET)";
            break;
        case Feature::kPresetClear:
            what = "preset clear (PRESETCLEAR)";
            break;
        case Feature::kHome:
            what = "home (PANTILTHOME)";
            break;
        case Feature::kPosition:
            what = "position request (REQUESTABSOLUTEPTZ with replies)";
            break;
        case Feature::kGoto:
            what = "absolute move (SETABSOLUTEPT, SETABSOLUTEPTZ)";
            break;
        case Feature::kAddress:
            what = "other camera address (ADDRIDMAX)";
            break;
        case Feature::kMenu:
            what = "menu (OSDON, and OSDOFF or OSDLEAVE)";
            break;
        case Feature::kMenuUp:
            what = "OSDUP";
            break;
        case Feature::kMenuDown:
            what = "OSDDOWN";
            break;
        case Feature::kMenuLeft:
            what = "OSDLEFT";
            break;
        case Feature::kMenuRight:
            what = "OSDRIGHT";
            break;
        case Feature::kMenuEnter:
            what = "OSDENTER";
            break;
        default:
            break;
    }
    return "the definition has no " + what;
}

// Runs a command and logs the frames it wrote. The number comes from the line's write counter and
// not from the outcome, so frames written before a command failed are logged too.
template <typename Run>
auto Session::Recorded(Run run) {
    const uint64_t before = line_->Writes();
    auto outcome = run();
    const std::vector<actions::SentFrame> last = actions_->LastFrames();
    // When the counter goes from 10 to 12 and LastFrames holds three, the last two are recorded,
    // oldest first. With no write the count is 0, which keeps frames of an earlier command from
    // being logged again. The minimum keeps the iterator from going before the beginning.
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(line_->Writes() - before), last.size());
    for (auto frame = last.end() - static_cast<std::ptrdiff_t>(count); frame != last.end();
         ++frame) {
        Record(frame->function, frame->parameter, frame->bytes);
    }
    return outcome;
}

// The running number goes on counting when old frames are dropped, so it also tells how many were
// recorded in all.
void Session::Record(const std::string& function, int32_t parameter, const Bytes& bytes) {
    frames_.push_back(
        SentFrame{++framesSent_, function, parameter, bytes, std::chrono::system_clock::now()});
    if (frames_.size() > kFramesKept) {
        frames_.pop_front();
    }
    // Name looks at this to decide whether the bytes that come back are to be split as VISCA
    // replies.
    lastWasVisca_ = visca::IsCommandPacket(bytes.data(), bytes.size());
}

// Taken from the pan axis alone; without a pan range the result is a default KeySpeeds.
KeySpeeds Session::Speeds() const {
    const std::optional<SpeedRange> pan = actions_->Speeds(SpeedAxis::kPan);
    if (!pan) {
        return KeySpeeds{};
    }
    return KeySpeeds{pan->lowest, pan->highest};
}

// Moves by velocity: each speed byte in proportion over the camera's range, or its nearest fixed
// speed where the definition has no range.
Done Session::Move(float pan, float tilt, float zoom) {
    return Recorded([&] { return actions_->Move(actions::Velocity{pan, tilt, zoom}); });
}

// Bypasses Recorded, so nothing from here enters the list of frames.
actions::Outcome<std::vector<Bytes>> Session::MoveFrames(float pan, float tilt, float zoom) {
    return actions_->MoveFrames(actions::Velocity{pan, tilt, zoom});
}

Done Session::Stop(bool panTilt, bool zoom) {
    return Recorded([&] { return actions_->Stop(panTilt, zoom); });
}

ActionError Session::Unsupported(Feature feature) const {
    return ActionError{ActionErrorKind::kUnsupported, Missing(feature)};
}

// Stops whatever the definition can stop and fails only when it has neither stop; the error then
// names the pan-tilt one.
Done Session::StopAll() {
    const bool panTilt = Supports(Feature::kStop);
    const bool zoom = actions_->Supports(Action::kZoomStop);
    if (!panTilt && !zoom) {
        return Unsupported(Feature::kStop);
    }
    return Stop(panTilt, zoom);
}

Done Session::Focus(float velocity) {
    if (!Supports(Feature::kFocus)) {
        return Unsupported(Feature::kFocus);
    }
    return Recorded([&] { return actions_->Focus(velocity); });
}

Done Session::Iris(float velocity) {
    if (!Supports(Feature::kIris)) {
        return Unsupported(Feature::kIris);
    }
    return Recorded([&] { return actions_->Iris(velocity); });
}

// Has no support check of its own: the outcome of the action is passed on as it is.
Done Session::Preset(PresetAction action, int32_t number) {
    switch (action) {
        case PresetAction::kGoto:
            return Recorded([&] { return actions_->GotoPreset(number); });
        case PresetAction::kSet:
            return Recorded([&] { return actions_->SetPreset(number); });
        case PresetAction::kClear:
            return Recorded([&] { return actions_->ClearPreset(number); });
    }
    return Done();
}

Done Session::Home() {
    if (!Supports(Feature::kHome)) {
        return Unsupported(Feature::kHome);
    }
    return Recorded([&] { return actions_->Home(); });
}

// With `listed` false the request is counted instead of logged, so asking every second does not
// push the user's own commands out of the short list.
actions::Outcome<actions::Position> Session::Position(bool listed) {
    if (!Supports(Feature::kPosition)) {
        return Unsupported(Feature::kPosition);
    }
    const uint64_t before = line_->Writes();
    actions::Outcome<actions::Position> position =
        listed ? Recorded([&] { return actions_->ReadPosition(); }) : actions_->ReadPosition();
    if (!listed) {
        // Counted by writes, so a request that went out but got no usable answer is included.
        unlistedRequests_ += line_->Writes() - before;
    }
    // A failed request leaves the last known position and reply on display.
    if (position) {
        lastPosition_ = PositionText(position.Value());
        lastReply_ = "position reply";
    }
    return position;
}

Done Session::GoTo(float pan, float tilt, std::optional<float> zoom) {
    if (!Supports(Feature::kGoto)) {
        return Unsupported(Feature::kGoto);
    }
    // Refuses the whole command when a zoom is given that the definition cannot set, so the camera
    // does not move to only part of the target.
    if (zoom && !actions_->Supports(Action::kAbsoluteZoom)) {
        return ActionError{ActionErrorKind::kUnsupported,
                           "the definition has no absolute zoom (SETABSOLUTEZ, SETABSOLUTEPTZ)"};
    }
    return Recorded([&] {
        return actions_->AbsoluteMove(actions::AbsoluteTarget{pan, tilt, zoom});
    });
}

// Until this is called, SetAddress reports the feature as unsupported. The loader is called twice
// for each change, as the actions and the menu each own a Camera.
void Session::AllowAddressChange(CameraLoader loader) {
    loader_ = std::move(loader);
}

// Switches to another camera on the same line. The address range and the parameters read in the
// constructor are kept, so the loader has to give the same definition for the new address.
Done Session::SetAddress(int32_t address) {
    if (!Supports(Feature::kAddress)) {
        return Unsupported(Feature::kAddress);
    }
    // Both ends are allowed: with a range of 1 to 7, address 7 is taken and 8 is refused.
    if (address < addresses_.lowest || address > addresses_.highest) {
        return ActionError{ActionErrorKind::kBadArgument,
                           "address " + std::to_string(address) + " is not one of " +
                               std::to_string(addresses_.lowest) + " to " +
                               std::to_string(addresses_.highest)};
    }
    // Both cameras are loaded before anything is replaced, so a failed load leaves the session on
    // its old address.
    std::unique_ptr<Camera> actionsCamera = loader_(address);
    std::unique_ptr<Camera> menuCamera = loader_(address);
    if (!actionsCamera || !menuCamera) {
        return ActionError{ActionErrorKind::kUnsupported, "the definition does not load again"};
    }
    actions_ =
        std::make_unique<actions::CameraActions>(std::move(actionsCamera), address, lineShared_);
    menuCamera_ = std::move(menuCamera);
    address_ = address;
    return Done();
}

const char* Session::MenuFunction(MenuKey key) const {
    switch (key) {
        case MenuKey::kOpen:
            return "OSDON";
        case MenuKey::kClose:
            // OSDOFF is preferred. When neither function exists, OSDLEAVE is returned and Menu
            // reports it as missing.
            return Has("OSDOFF") ? "OSDOFF" : "OSDLEAVE";
        case MenuKey::kUp:
            return "OSDUP";
        case MenuKey::kDown:
            return "OSDDOWN";
        case MenuKey::kLeft:
            return "OSDLEFT";
        case MenuKey::kRight:
            return "OSDRIGHT";
        case MenuKey::kEnter:
            return "OSDENTER";
    }
    return "";
}

// Builds the frame itself, with the first parameter the definition lists for the function, and so
// has to do the locking and recording that the other commands leave to actions_ and Recorded.
Done Session::Menu(MenuKey key) {
    const char* function = MenuFunction(key);
    if (!Has(function)) {
        return ActionError{ActionErrorKind::kUnsupported,
                           std::string("the definition has no ") + function};
    }
    // at() cannot throw here, because Has has just found the same name in the map.
    const int32_t parameter = firstParameters_.at(function);
    const std::optional<Frame> frame = menuCamera_->Command(function, address_, parameter);
    if (!frame) {
        return ActionError{ActionErrorKind::kUnsupported,
                           std::string("the definition builds no ") + function};
    }
    // The line is shared with actions_, so the lock is held from the write until the frame is
    // recorded.
    std::unique_lock<std::mutex> hold = lineShared_->Lock();
    // A failed write returns before Record, so the list shows no menu frame that did not go out.
    if (const auto written = line_->Write(frame->ToVector()); !written) {
        return ActionError{ActionErrorKind::kLine, std::string("menu: ") + written.GetError()};
    }
    Record(function, parameter, frame->ToVector());
    return Done();
}

// Turns received bytes into texts and tells whether they end the wait for replies. After a frame
// that was not VISCA the bytes are shown as hex and never end it.
Session::Named Session::Name(const Bytes& bytes) {
    if (!lastWasVisca_) {
        return Named{{"received " + HexText(bytes)}, false};
    }
    Named named;
    // One read may bring several packets or just part of one. The splitter is a member, so the
    // rest of a packet can arrive with a later call.
    splitter_.Feed(bytes);
    while (std::optional<Bytes> packet = splitter_.Next()) {
        transport::Result<transport::ViscaReply> reply = transport::ParseViscaReply(*packet);
        // A packet that cannot be parsed is still shown, as hex, and the ones after it are handled
        // as usual.
        if (!reply) {
            named.texts.push_back("received " + HexText(*packet));
            continue;
        }
        named.texts.push_back(transport::Describe(reply.Value()));
        // A completion or an error is the last reply to a command.
        named.final = reply->kind == transport::ViscaReplyKind::kCompletion ||
                      reply->kind == transport::ViscaReplyKind::kError;
    }
    return named;
}

// Gathers replies until a read brings nothing or the last reply to a command has come. The window
// covers all reads together, not each one.
std::vector<std::string> Session::CollectReplies(Milliseconds window) {
    const TimePoint end = Clock::now() + window;
    std::vector<std::string> texts;
    // Held for the whole wait, so no other user of the shared line can take the reply; in turn,
    // they may have to wait for the full window.
    std::unique_lock<std::mutex> hold = lineShared_->Lock();
    for (;;) {
        const auto left =
            std::max(Milliseconds(0), std::chrono::duration_cast<Milliseconds>(end - Clock::now()));
        const Bytes bytes = line_->Read(left);
        if (bytes.empty()) {
            break;
        }
        const Named named = Name(bytes);
        texts.insert(texts.end(), named.texts.begin(), named.texts.end());
        if (named.final) {
            break;
        }
    }
    // When nothing came, the earlier reply stays on display.
    if (!texts.empty()) {
        lastReply_ = texts.back();
    }
    return texts;
}

// Returns a message only when something changed: once when the loss is noticed and once when the
// line is back. Otherwise the text is empty, also after a failed retry.
std::string Session::Tick(TimePoint now) {
    if (!line_->Lost()) {
        return "";
    }
    if (!announcedLost_) {
        announcedLost_ = true;
        // Set together with announcedLost_, which is why the check below may read nextRetry_
        // without testing it. With an interval of 1 s, a loss noticed at 10 s is first retried at
        // 11 s.
        nextRetry_ = now + retryInterval_;
        return "line lost: " + line_->Problem() + "; retrying " + Every(retryInterval_);
    }
    if (now < *nextRetry_) {
        return "";
    }
    // Moved on before the attempt, so a failed Reopen waits a full interval and is not repeated at
    // every call.
    nextRetry_ = now + retryInterval_;
    if (!line_->Reopen()) {
        return "";
    }
    announcedLost_ = false;
    // A new splitter drops a packet cut off by the loss; its start would otherwise be joined to
    // the first bytes of the reopened line.
    splitter_ = transport::ViscaSplitter();
    return "line back: " + line_->Name();
}

}  // namespace velandrix::control
