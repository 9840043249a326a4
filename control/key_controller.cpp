/*
 * Turns single key presses into camera commands and status text. Press hands a key to the open
 * prompt, else to the open menu, else to digits, presets, moves and the other keys. A press starts
 * a move and a deadline; repeats of the key push the deadline on, and Tick sends the stop once it
 * has passed, as no release of a key is reported here. Tick must therefore be called regularly,
 * also for the position watch and the session's own upkeep. What came of a key ends up in
 * message_.
 */
#include "control/key_controller.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace velandrix::control {

// The keys of moves: an arrow or its letter, or a lens key; the speed scales the velocities.
struct MoveKey {
    int key;
    int letter;
    KeyController::Motion motion;
    float pan;
    float tilt;
    float lens;  // zoom (> 0 in), focus (> 0 far), iris (> 0 open)
    Feature feature;
    // Also the mark by which StartMotion knows a repeat, so no two entries may share a name. An
    // arrow and its letter are one entry and so count as the same key.
    const char* name;
};

namespace {

// Six digits at most, 999999, fit an int32_t, so std::stoi in PresetKey cannot overflow.
constexpr std::size_t kLongestEntry = 6;
constexpr std::size_t kLongestTyped = 40;

using Motion = KeyController::Motion;
const MoveKey kMoveKeys[] = {
    {kKeyLeft, 'h', Motion::kPanTilt, -1, 0, 0, Feature::kPanTilt, "pan left"},
    {kKeyRight, 'l', Motion::kPanTilt, 1, 0, 0, Feature::kPanTilt, "pan right"},
    {kKeyUp, 'k', Motion::kPanTilt, 0, 1, 0, Feature::kPanTilt, "tilt up"},
    {kKeyDown, 'j', Motion::kPanTilt, 0, -1, 0, Feature::kPanTilt, "tilt down"},
    {'y', 'y', Motion::kPanTilt, -1, 1, 0, Feature::kMoveUpLeft, "up-left"},
    {'u', 'u', Motion::kPanTilt, 1, 1, 0, Feature::kMoveUpRight, "up-right"},
    {'b', 'b', Motion::kPanTilt, -1, -1, 0, Feature::kMoveDownLeft, "down-left"},
    {'n', 'n', Motion::kPanTilt, 1, -1, 0, Feature::kMoveDownRight, "down-right"},
    {'+', '+', Motion::kZoom, 0, 0, 1, Feature::kZoom, "zoom in"},
    {'-', '-', Motion::kZoom, 0, 0, -1, Feature::kZoom, "zoom out"},
    {'f', 'f', Motion::kFocus, 0, 0, 1, Feature::kFocus, "focus far"},
    {'F', 'F', Motion::kFocus, 0, 0, -1, Feature::kFocus, "focus near"},
    {'i', 'i', Motion::kIris, 0, 0, 1, Feature::kIris, "iris open"},
    {'I', 'I', Motion::kIris, 0, 0, -1, Feature::kIris, "iris close"},
};

// In an open menu the arrows and their letters move through it.
struct MenuDirection {
    int key;
    int letter;
    MenuKey menuKey;
    Feature feature;
};

const MenuDirection kMenuDirections[] = {
    {kKeyLeft, 'h', MenuKey::kLeft, Feature::kMenuLeft},
    {kKeyRight, 'l', MenuKey::kRight, Feature::kMenuRight},
    {kKeyUp, 'k', MenuKey::kUp, Feature::kMenuUp},
    {kKeyDown, 'j', MenuKey::kDown, Feature::kMenuDown},
};

template <typename Entry, std::size_t N>
const Entry* Find(const Entry (&entries)[N], int key) {
    for (const Entry& entry : entries) {
        if (key == entry.key || key == entry.letter) {
            return &entry;
        }
    }
    return nullptr;
}

const char* const kMenuHint = "menu open: arrows and Enter navigate it, o or Esc closes it";

}  // namespace

// An entry without a feature depends on no ability of the camera. Nothing ties this table to
// Press, so a key that changes there must be changed here by hand.
const std::vector<KeyHelp>& KeyHelpTable() {
    static const std::vector<KeyHelp> table = {
        {"arrows h j k l", "pan, tilt", Feature::kPanTilt},
        {"y", "up-left", Feature::kMoveUpLeft},
        {"u", "up-right", Feature::kMoveUpRight},
        {"b", "down-left", Feature::kMoveDownLeft},
        {"n", "down-right", Feature::kMoveDownRight},
        {"space", "stop", Feature::kStop},
        {"1-5", "speed in fifths", std::nullopt},
        {"< >", "speed step", std::nullopt},
        {"+ -", "zoom in, out", Feature::kZoom},
        {"f F", "focus far, near", Feature::kFocus},
        {"i I", "iris open, close", Feature::kIris},
        {"N g", "recall preset N", Feature::kPresetGoto},
        {"N s", "store preset N", Feature::kPresetSet},
        {"N c", "clear preset N", Feature::kPresetClear},
        {"H", "home", Feature::kHome},
        {"p", "position", Feature::kPosition},
        {"w", "watch position", Feature::kPosition},
        {"g", "go to position", Feature::kGoto},
        {"a", "camera address", Feature::kAddress},
        {"o", "menu", Feature::kMenu},
        {"?", "help", std::nullopt},
        {"q", "quit", std::nullopt},
    };
    return table;
}

// The mode decides what a key means: a digit is text in a prompt, and an arrow moves through an
// open menu instead of turning the camera. The prompt comes first, and each mode returns, so no
// key acts twice.
void KeyController::Press(int key, TimePoint now) {
    if (prompt_ != PromptKind::kNone) {
        PressInPrompt(key);
        return;
    }
    if (menuOpen_) {
        PressInMenu(key);
        return;
    }
    if (std::isdigit(key) != 0) {
        EnterDigit(key);
        return;
    }
    // With no number typed, g asks for a position; after digits it recalls a preset, so "12g"
    // reaches PresetKey.
    if (key == 'g' && entry_.empty()) {
        OpenPrompt(PromptKind::kGoto);
        return;
    }
    if (key == 'g' || key == 's' || key == 'c') {
        PresetKey(key);
        return;
    }
    // Any other key drops the digits but not the speed they chose: 3 and then an arrow moves at
    // the speed that 3 set.
    entry_.clear();
    if (const MoveKey* move = Find(kMoveKeys, key); move != nullptr) {
        StartMotion(*move, now);
        return;
    }
    switch (key) {
        case ' ':
            StopEverything();
            break;
        case '<':
        case ',':
            StepSpeed(-1);
            break;
        case '>':
        case '.':
            StepSpeed(1);
            break;
        case 'H':
            if (!session_.Supports(Feature::kHome)) {
                message_ = session_.Missing(Feature::kHome);
                break;
            }
            Report(session_.Home(), "going home");
            break;
        case 'p':
            ShowPosition();
            break;
        case 'w':
            ToggleWatch(now);
            break;
        case 'a':
            OpenPrompt(PromptKind::kAddress);
            break;
        case 'o':
            OpenMenu();
            break;
        case '?':
            HelpKey();
            break;
        case 'q':
            Quit();
            break;
        case kKeyEscape:
            helpShown_ = false;
            helpPage_ = 0;
            message_.clear();
            break;
        default:
            message_ = "no action on this key (? shows the keys)";
            break;
    }
}

void KeyController::StartMotion(const MoveKey& move, TimePoint now) {
    if (!session_.Supports(move.feature)) {
        message_ = session_.Missing(move.feature);
        return;
    }
    // A lens that moves by steps (VISCA's iris) takes one step a press and has nothing to stop.
    if (session_.InSteps(move.feature)) {
        // Another move may still be held; held_ then stays empty, so each repeat of this key is
        // one more step.
        StopHeld();
        const float speed = session_.Speeds().Velocity(speed_);
        Report(Send(move.motion, 0, 0, move.lens * speed), std::string(move.name) + ": one step");
        return;
    }
    // A repeat of the key: the move goes on, nothing is sent again.
    if (held_ && held_->name == move.name && held_->speed == speed_) {
        // Reached only at the same speed; after a change of speed the move is sent again.
        held_->releaseAt = now + release_;
        return;
    }
    // Pan-tilt turns to a new direction without a stop; another kind of move stops the last.
    if (held_ && held_->motion != move.motion) {
        StopHeld();
    }
    held_.reset();
    const float speed = session_.Speeds().Velocity(speed_);
    if (Report(Send(move.motion, move.pan * speed, move.tilt * speed, move.lens * speed), "")) {
        // The first deadline has its own length because keyboards pause longer before the first
        // repeat than between later ones. Were firstRepeat_ 600 ms and release_ 150 ms, a press at
        // 0 would hold until 600, and a repeat at 500 would move that to 650. A move that was not
        // sent is not held.
        held_ = Held{move.motion, move.name, speed_, now + firstRepeat_};
    }
}

// Zero velocities mean a stop. Pan-tilt and zoom have a Stop call that names the axes, so stopping
// one leaves the other alone; focus and iris are given the zero itself.
actions::Done KeyController::Send(Motion motion, float pan, float tilt, float lens) {
    switch (motion) {
        case Motion::kPanTilt:
            return pan == 0 && tilt == 0 ? session_.Stop(true, false) : session_.Move(pan, tilt, 0);
        case Motion::kZoom:
            return lens == 0 ? session_.Stop(false, true) : session_.Move(0, 0, lens);
        case Motion::kFocus:
            return session_.Focus(lens);
        case Motion::kIris:
            return session_.Iris(lens);
    }
    return actions::Done();
}

void KeyController::StopHeld() {
    if (!held_) {
        return;
    }
    const Motion motion = held_->motion;
    held_.reset();
    Report(Send(motion, 0, 0, 0), "");
}

void KeyController::StopEverything() {
    // Pan, tilt and zoom stop together; a lens that moves stops on its own.
    if (held_ && (held_->motion == Motion::kFocus || held_->motion == Motion::kIris)) {
        StopHeld();
    }
    held_.reset();
    // Where pan and tilt have no stop (and so never start), the zoom stops alone: say so.
    Report(session_.StopAll(), session_.Supports(Feature::kStop)
                                   ? "stopped"
                                   : "zoom stopped; " + session_.Missing(Feature::kStop));
}

void KeyController::Tick(TimePoint now) {
    if (held_ && now >= held_->releaseAt) {
        StopHeld();
    }
    if (watching_ && now >= nextWatch_) {
        // Counted from now and not from the missed time, so a late tick does not bring a burst of
        // queries.
        nextWatch_ = now + kWatchInterval;
        // Just a failure touches message_, so the watch does not wipe the answer to the last key.
        if (const auto position = session_.Position(false); !position) {
            message_ = position.GetError().message;
        }
    }
    const std::string lineChange = session_.Tick(now);
    if (!lineChange.empty()) {
        message_ = lineChange;
    }
    session_.CollectReplies(Milliseconds(0));
}

// Closes an open menu before the stop, and sets done_ whatever the two sends gave.
void KeyController::Quit() {
    if (menuOpen_) {
        Report(session_.Menu(MenuKey::kClose), "");
        menuOpen_ = false;
    }
    StopEverything();
    done_ = true;
}

void KeyController::StepSpeed(int steps) {
    const KeySpeeds speeds = session_.Speeds();
    // The lower bound is at least 1, so stepping down does not reach a speed of 0. At the top a
    // further step changes nothing.
    speed_ = std::clamp(speed_ + steps, std::max(speeds.lowest, 1), speeds.highest);
    message_ = "speed " + std::to_string(speed_) + " of " + std::to_string(speeds.highest);
}

// The first digit may be a speed or the start of a preset number, so it acts as a speed at once
// and a second digit takes that back. From speed 4, typing 1 sets the speed for 1 / kSpeeds of the
// range; a 2 after it makes the entry "12" and the speed 4 again.
void KeyController::EnterDigit(int key) {
    if (entry_.size() >= kLongestEntry) {
        return;
    }
    if (entry_.empty()) {
        speedBeforeEntry_ = speed_;
    }
    entry_ += static_cast<char>(key);
    const bool speedDigit = entry_.size() == 1 && entry_[0] >= '1' && entry_[0] <= '5';
    speed_ = speedDigit ? session_.Speeds().StepAt(static_cast<float>(entry_[0] - '0') / kSpeeds)
                        : speedBeforeEntry_;
}

void KeyController::PresetKey(int key) {
    // Only s and c get here with nothing typed, as Press turns a lone g into the prompt.
    if (entry_.empty()) {
        message_ = "type the preset number first, then g, s or c";
        return;
    }
    const int32_t number = std::stoi(entry_);
    entry_.clear();
    speed_ = speedBeforeEntry_;  // the digits were a preset number, not a speed
    const struct {
        PresetAction action;
        Feature feature;
        const char* done;
    } kinds[] = {{PresetAction::kGoto, Feature::kPresetGoto, " recalled"},
                 {PresetAction::kSet, Feature::kPresetSet, " stored"},
                 {PresetAction::kClear, Feature::kPresetClear, " cleared"}};
    // The order of kinds must stay g, s, c, as the index is worked out from the key.
    const auto& kind = kinds[key == 'g' ? 0 : key == 's' ? 1 : 2];
    if (!session_.Supports(kind.feature)) {
        message_ = session_.Missing(kind.feature);
        return;
    }
    Report(session_.Preset(kind.action, number), "preset " + std::to_string(number) + kind.done);
}

void KeyController::ShowPosition() {
    if (!session_.Supports(Feature::kPosition)) {
        message_ = session_.Missing(Feature::kPosition);
        return;
    }
    const actions::Outcome<actions::Position> position = session_.Position();
    message_ = position ? "position received" : position.GetError().message;
}

// Steps through the pages and then closes: with three pages, four presses show pages 0, 1 and 2
// and then hide the help.
void KeyController::HelpKey() {
    if (helpShown_ && helpPage_ + 1 < helpPages_) {
        ++helpPage_;
        return;
    }
    helpShown_ = !helpShown_;
    helpPage_ = 0;
}

void KeyController::ToggleWatch(TimePoint now) {
    if (!session_.Supports(Feature::kPosition)) {
        message_ = session_.Missing(Feature::kPosition);
        return;
    }
    watching_ = !watching_;
    // Due at once, so the first query goes out with the next Tick.
    nextWatch_ = now;
    message_ = watching_ ? "watching the position (w stops)" : "position no longer watched";
}

std::string KeyController::Prompt() const {
    switch (prompt_) {
        case PromptKind::kGoto:
            return "go to PAN TILT [ZOOM] (degrees, percent; Enter goes, Esc cancels): " + typed_;
        case PromptKind::kAddress: {
            const AddressSpan& span = session_.Addresses();
            return "camera address " + std::to_string(span.lowest) + " to " +
                   std::to_string(span.highest) + " (Enter switches, Esc cancels): " + typed_;
        }
        case PromptKind::kNone:
            break;
    }
    return "";
}

void KeyController::OpenPrompt(PromptKind kind) {
    const Feature feature = kind == PromptKind::kGoto ? Feature::kGoto : Feature::kAddress;
    if (!session_.Supports(feature)) {
        message_ = session_.Missing(feature);
        return;
    }
    prompt_ = kind;
    typed_.clear();
    message_.clear();
}

void KeyController::PressInPrompt(int key) {
    const bool number = std::isdigit(key) != 0 || key == '.' || key == '-' || key == ' ';
    if (key == kKeyEscape) {
        prompt_ = PromptKind::kNone;
        message_ = "cancelled";
    } else if (key == kKeyBackspace) {
        if (!typed_.empty()) {
            typed_.pop_back();
        }
    } else if (key == kKeyEnter) {
        const PromptKind kind = prompt_;
        // Closed before the text is checked, so a refused entry has to be typed anew in a newly
        // opened prompt.
        prompt_ = PromptKind::kNone;
        kind == PromptKind::kGoto ? GoToTyped() : SwitchAddress();
    } else if (number && key < 0x80 && typed_.size() < kLongestTyped) {
        // Below 0x80 the cast to char keeps the key's value; other keys, q included, are ignored
        // here.
        typed_ += static_cast<char>(key);
    }
}

void KeyController::GoToTyped() {
    std::istringstream words(typed_);
    std::vector<float> values;
    for (std::string word; words >> word;) {
        char* end = nullptr;
        const float value = std::strtof(word.c_str(), &end);
        // The whole word must be a number, so "1-2" fails. The finite test matters even for plain
        // digits: 39 nines fit the prompt and exceed the range of a float.
        if (end != word.c_str() + word.size() || !std::isfinite(value)) {
            message_ = "\"" + word + "\" is not a number";
            return;
        }
        values.push_back(value);
    }
    if (values.size() < 2 || values.size() > 3) {
        message_ = "give PAN TILT [ZOOM]: degrees, degrees and percent";
        return;
    }
    const std::optional<float> zoom =
        values.size() == 3 ? std::optional<float>(values[2]) : std::nullopt;
    if (zoom && (*zoom < 0 || *zoom > 100)) {
        message_ = "the zoom is a percent from 0 to 100";
        return;
    }
    // Otherwise the deadline of a held key would pass during the travel, and Tick's stop would cut
    // it short.
    StopHeld();
    Report(session_.GoTo(values[0], values[1], zoom), "going to " + typed_);
}

void KeyController::SwitchAddress() {
    char* end = nullptr;
    const long address = std::strtol(typed_.c_str(), &end, 10);
    const AddressSpan& span = session_.Addresses();
    // An empty text must be caught on its own, since strtol gives 0 for it with nothing left over.
    // The range is checked while the value is still a long, before the cast.
    if (typed_.empty() || *end != '\0' || address < span.lowest || address > span.highest) {
        message_ = "the address is a number from " + std::to_string(span.lowest) + " to " +
                   std::to_string(span.highest);
        return;
    }
    StopEverything();  // the camera left behind does not go on moving
    Report(session_.SetAddress(static_cast<int32_t>(address)),
           "camera address " + std::to_string(address));
}

void KeyController::OpenMenu() {
    if (!session_.Supports(Feature::kMenu)) {
        message_ = session_.Missing(Feature::kMenu);
        return;
    }
    // The arrows are about to change their meaning, so no move may be left held.
    StopEverything();
    // A menu that failed to open leaves the keys on the camera.
    menuOpen_ = Report(session_.Menu(MenuKey::kOpen), kMenuHint);
}

void KeyController::PressInMenu(int key) {
    if (const MenuDirection* direction = Find(kMenuDirections, key); direction != nullptr) {
        if (!session_.Supports(direction->feature)) {
            message_ = session_.Missing(direction->feature);
            return;
        }
        Report(session_.Menu(direction->menuKey), kMenuHint);
        return;
    }
    switch (key) {
        case kKeyEnter:
            if (!session_.Supports(Feature::kMenuEnter)) {
                message_ = session_.Missing(Feature::kMenuEnter);
                break;
            }
            Report(session_.Menu(MenuKey::kEnter), kMenuHint);
            break;
        case 'o':
        case kKeyEscape:
            // Cleared whatever the send gives, so a failing close cannot trap the keys in the
            // menu.
            menuOpen_ = false;
            Report(session_.Menu(MenuKey::kClose), "menu closed");
            break;
        case '?':
            HelpKey();
            break;
        case 'q':
            Quit();
            break;
        default:
            message_ = kMenuHint;
            break;
    }
}

// Overwrites message_ each time: an empty success text clears what stood there.
bool KeyController::Report(const actions::Done& done, const std::string& success) {
    message_ = done ? success : done.GetError().message;
    return done.Ok();
}

}  // namespace velandrix::control
