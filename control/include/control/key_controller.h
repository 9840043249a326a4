// What the keys of the terminal UI do, apart from any drawing, so that it can be tested with
// key presses and a clock of the test's own.
//
// A terminal reports key presses and their repeats, never a release: a move (pan, tilt, zoom,
// focus, iris) lasts while its key repeats and stops once `release` has passed since the last
// press. A terminal sends the first repeat only after a longer delay (often 500 ms), so the
// first press waits `firstRepeat` (when that is the longer) for it; a lens that moves by steps (an
// iris without a stop) takes one step each press. Digits make a number that g, s or c then take as
// a preset to recall, store or clear; a single digit 1 to 5 is also the speed (that many fifths
// of the fastest), unless a preset key takes it. < and > step the speed through the camera's
// own speeds (Session::Speeds) one at a time.
#ifndef VELANDRIX_CONTROL_KEY_CONTROLLER_H
#define VELANDRIX_CONTROL_KEY_CONTROLLER_H

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "control/session.h"

namespace velandrix::control {

// Keys as the controller takes them: a printable key is its character.
enum SpecialKey : int {
    kKeyUp = 0x1000,
    kKeyDown,
    kKeyLeft,
    kKeyRight,
    kKeyEnter,
    kKeyEscape,
    kKeyBackspace,
};

// The keys as the screen lists them; `feature` is what the definition needs for them.
struct KeyHelp {
    const char* keys;
    const char* what;
    std::optional<Feature> feature;
};
const std::vector<KeyHelp>& KeyHelpTable();

struct MoveKey;

class KeyController {
  public:
    enum class Motion { kPanTilt, kZoom, kFocus, kIris };

    KeyController(Session& session, Milliseconds release, Milliseconds firstRepeat)
        : session_(session),
          release_(release),
          firstRepeat_(std::max(release, firstRepeat)),
          speed_(session.Speeds().StepAt(kFirstFraction)),
          speedBeforeEntry_(speed_) {}

    void Press(int key, TimePoint now);
    // Stops a move whose key has not come again within the release time; keeps the line.
    void Tick(TimePoint now);
    // Closes an open menu, stops everything, and is done.
    void Quit();

    bool Done() const { return done_; }
    // The speed step, one of the camera's speeds (Session::Speeds), and the fastest.
    int Speed() const { return speed_; }
    int FastestSpeed() const { return session_.Speeds().highest; }
    // The digits typed so far.
    const std::string& Entry() const { return entry_; }
    bool MenuOpen() const { return menuOpen_; }
    // What a prompt asks and what has been typed into it ("go to PAN TILT [ZOOM]: 10 5"); empty
    // when no prompt is open. g opens the one of a position, a that of an address.
    std::string Prompt() const;
    // Whether w has the position asked for every kWatchInterval.
    bool Watching() const { return watching_; }
    static constexpr Milliseconds kWatchInterval{1000};
    bool HelpShown() const { return helpShown_; }
    // The page of the help shown, counted from 0; the screen says how many pages it has.
    int HelpPage() const { return helpPage_; }
    void SetHelpPages(int pages) { helpPages_ = pages; }
    // What the last key did or why it did nothing, or what happened to the line.
    const std::string& Message() const { return message_; }
    // The move going on ("pan left", "zoom in"); empty when none.
    std::string Moving() const { return held_ ? held_->name : ""; }

  private:
    struct Held {
        Motion motion;
        std::string name;
        int speed;
        TimePoint releaseAt;
    };

    // The speed a move starts with: three fifths of the fastest.
    static constexpr float kFirstFraction = static_cast<float>(kFirstSpeed) / kSpeeds;

    void StartMotion(const MoveKey& move, TimePoint now);
    // < and >: one speed step slower or faster, within the camera's speeds.
    void StepSpeed(int steps);
    // A move, or with every velocity 0 its stop.
    actions::Done Send(Motion motion, float pan, float tilt, float lens);
    void StopHeld();
    void StopEverything();
    void EnterDigit(int key);
    void PresetKey(int key);
    void OpenMenu();
    void PressInMenu(int key);
    void ShowPosition();
    enum class PromptKind { kNone, kGoto, kAddress };
    void OpenPrompt(PromptKind kind);
    void PressInPrompt(int key);
    void GoToTyped();
    void SwitchAddress();
    void ToggleWatch(TimePoint now);
    // ? opens the help, turns its page and closes it after the last.
    void HelpKey();
    bool Report(const actions::Done& done, const std::string& success);

    Session& session_;
    Milliseconds release_;
    Milliseconds firstRepeat_;
    int speed_;
    int speedBeforeEntry_;
    std::string entry_;
    std::optional<Held> held_;
    bool menuOpen_ = false;
    PromptKind prompt_ = PromptKind::kNone;
    std::string typed_;
    bool watching_ = false;
    TimePoint nextWatch_{};
    bool helpShown_ = false;
    int helpPage_ = 0;
    int helpPages_ = 1;
    bool done_ = false;
    std::string message_;
};

}  // namespace velandrix::control

#endif
