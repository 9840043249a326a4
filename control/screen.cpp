#include "control/screen.h"

#include <curses.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "control/key_controller.h"

namespace velandrix::control {
namespace {

// How long a key read waits: the release timer and the line are looked at this often.
constexpr int kTickMs = 20;
// ncurses waits this long after an Esc for the rest of an arrow's sequence.
constexpr int kEscapeDelayMs = 25;
constexpr int kKeyColumns = 3;
constexpr int kKeyColumnWidth = 33;

// The terminal in the UI's mode for as long as it lives.
class Terminal {
  public:
    static std::optional<std::string> Check() {
        return std::getenv("TERM") == nullptr ? std::optional<std::string>("TERM is not set")
                                              : std::nullopt;
    }

    Terminal() {
        screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr) {
            return;
        }
        cbreak();  // Ctrl-C still raises SIGINT, which the stop flag catches
        noecho();
        keypad(stdscr, TRUE);
        set_escdelay(kEscapeDelayMs);
        curs_set(0);
        timeout(kTickMs);
    }
    ~Terminal() {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Ready() const { return screen_ != nullptr; }

  private:
    SCREEN* screen_ = nullptr;
};

// A key of ncurses as the controller takes it; nothing for no key or a resize.
std::optional<int> ControllerKey(int key) {
    switch (key) {
        case ERR:
        case KEY_RESIZE:
            return std::nullopt;
        case KEY_UP:
            return kKeyUp;
        case KEY_DOWN:
            return kKeyDown;
        case KEY_LEFT:
            return kKeyLeft;
        case KEY_RIGHT:
            return kKeyRight;
        case KEY_ENTER:
        case '\n':
        case '\r':
            return kKeyEnter;
        case 27:
            return kKeyEscape;
        default:
            return key;
    }
}

std::string ClockText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

void Text(int row, int column, const std::string& text, attr_t attributes = A_NORMAL) {
    if (row >= LINES || column >= COLS) {
        return;
    }
    attron(attributes);
    mvaddnstr(row, column, text.c_str(), COLS - column);
    attroff(attributes);
}

void Rule(int row) {
    if (row < LINES) {
        mvhline(row, 0, '-', COLS);
    }
}

int DrawStatus(const Session& session, const KeyController& keys, int row) {
    const actions::ReopeningLine& line = session.Line();
    Text(row++, 0,
         "velandrix control   " + session.Label() + "   address " +
             std::to_string(session.Address()) + "   line " + line.Name(),
         A_BOLD);
    if (line.Lost()) {
        Text(row++, 0, "LINE LOST: " + line.Problem() + "; retrying every second",
             A_BOLD | A_REVERSE);
    } else {
        Text(row++, 0, "line open");
    }
    std::string state = "speed " + std::to_string(keys.Speed()) + " of " + std::to_string(kSpeeds);
    state += "   moving: " + (keys.Moving().empty() ? std::string("nothing") : keys.Moving());
    if (!keys.Entry().empty()) {
        state += "   number: " + keys.Entry() + "_ (g recall, s store, c clear)";
    }
    if (keys.MenuOpen()) {
        state += "   MENU OPEN";
    }
    Text(row++, 0, state);
    return row;
}

int DrawFrames(const Session& session, int row) {
    Text(row++, 0, "Last frames sent", A_BOLD);
    const auto& frames = session.Frames();
    for (std::size_t i = 0; i < Session::kFramesKept; ++i) {
        if (i < frames.size()) {
            const SentFrame& frame = frames[i];
            char name[40];
            std::snprintf(name, sizeof name, "%-22s",
                          (frame.function + " " + std::to_string(frame.parameter)).c_str());
            Text(row, 2, ClockText(frame.time) + "  " + name + " " + HexText(frame.bytes));
        }
        ++row;
    }
    return row;
}

int DrawHelp(Milliseconds release, int row) {
    const char* const lines[] = {
        "arrows, h j k l   pan and tilt at the current speed while the key repeats",
        "y u b n           up-left, up-right, down-left, down-right",
        "space             stop pan, tilt and zoom",
        "1 to 5            speed, mapped to the definition's speed steps",
        "+ -   f F   i I   zoom in, out; focus far, near; iris open, close",
        "N g   N s   N c   recall, store, clear preset N (type the digits, then the letter)",
        "H   p             home; ask for the position and show it",
        "o                 menu: then arrows and Enter navigate it, o or Esc closes it",
        "?   q             this help (? or Esc closes it); quit, sending stop first",
    };
    Text(row++, 0, "Help", A_BOLD);
    for (const char* line : lines) {
        Text(row++, 2, line);
    }
    Text(row++, 2,
         "A move stops " + std::to_string(release.count()) +
             " ms after the last repeat of its key; greyed keys are not in the definition.");
    return row;
}

int DrawReplies(const Session& session, const KeyController& keys, int row) {
    Text(row++, 0, "Last reply: " + session.LastReply());
    Text(row++, 0, "Position:   " + session.LastPosition());
    Text(row++, 0, "Message:    " + keys.Message());
    return row;
}

void DrawKeys(const Session& session, int row) {
    Text(row++, 0, "Keys (greyed: not in this definition)", A_BOLD);
    const std::vector<KeyHelp>& table = KeyHelpTable();
    const int rows = static_cast<int>((table.size() + kKeyColumns - 1) / kKeyColumns);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const KeyHelp& key = table[i];
        const bool available = !key.feature || session.Supports(*key.feature);
        char cell[64];
        std::snprintf(cell, sizeof cell, "%-14s %s", key.keys, key.what);
        Text(row + static_cast<int>(i) % rows, 2 + static_cast<int>(i) / rows * kKeyColumnWidth,
             cell, available ? A_NORMAL : A_DIM);
    }
}

void Draw(const Session& session, const KeyController& keys, Milliseconds release) {
    erase();
    int row = DrawStatus(session, keys, 0);
    Rule(row++);
    row = keys.HelpShown() ? DrawHelp(release, row) : DrawFrames(session, row);
    Rule(row++);
    row = DrawReplies(session, keys, row);
    Rule(row++);
    DrawKeys(session, row);
    refresh();
}

}  // namespace

common::Result<void, std::string> RunScreen(Session& session, Milliseconds release,
                                            const transport::StopFlag& stop) {
    if (std::optional<std::string> problem = Terminal::Check()) {
        return *problem;
    }
    Terminal terminal;
    if (!terminal.Ready()) {
        return "cannot use the terminal (TERM=" + std::string(std::getenv("TERM")) + ")";
    }
    KeyController keys(session, release);
    Draw(session, keys, release);
    while (!keys.Done()) {
        if (stop.Raised()) {
            keys.Quit();
            break;
        }
        const std::optional<int> key = ControllerKey(getch());
        const TimePoint now = Clock::now();
        if (key) {
            keys.Press(*key, now);
        }
        keys.Tick(now);
        Draw(session, keys, release);
    }
    return {};
}

}  // namespace velandrix::control
