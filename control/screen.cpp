/*
 * Runs the full-screen terminal interface on ncurses. RunScreen switches the terminal to its mode,
 * then loops: it waits briefly for a key, hands it to the KeyController, lets the joystick and the
 * controller act on the time, and redraws everything from their state and the session's. The
 * drawing functions are chained by a row number, each part starting where the one above it ended.
 * The curses calls work on the screen that Terminal opens, so it has to exist before the first
 * Draw and outlive the last one.
 */
#include "control/screen.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "control/key_controller.h"

namespace velandrix::control {
namespace {

// How long a key read waits: the release timer, the line and the joystick are looked at this
// often.
constexpr int kTickMs = 20;
// ncurses waits this long after an Esc for the rest of an arrow's sequence.
constexpr int kEscapeDelayMs = 25;

// The terminal in the UI's mode for as long as it lives.
class Terminal {
  public:
    // Asked before a Terminal is built, so that an unset TERM gets its own message. It also lets
    // RunScreen put getenv("TERM") into a string later without a null check.
    static std::optional<std::string> Check() {
        return std::getenv("TERM") == nullptr ? std::optional<std::string>("TERM is not set")
                                              : std::nullopt;
    }

    Terminal() {
        // newterm returns null when it cannot use the terminal, where initscr would end the
        // process. The null type makes it take the terminal's type from TERM.
        screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr) {
            return;
        }
        cbreak();  // Ctrl-C still raises SIGINT, which the stop flag catches
        noecho();
        // With the keypad on, an arrow arrives as one KEY_ code, which ControllerKey relies on,
        // and not as an Esc followed by other characters.
        keypad(stdscr, TRUE);
        set_escdelay(kEscapeDelayMs);
        curs_set(0);
        // getch gives up with ERR after this time. Without it the loop in RunScreen would stand
        // still until a key came, and neither the release timer nor the joystick would be served.
        timeout(kTickMs);
    }
    ~Terminal() {
        // endwin gives the terminal its former mode back and has to run before delscreen frees the
        // screen. After a failed newterm there is nothing to undo.
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
    }
    // A copy would end and free the same SCREEN a second time.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool Ready() const { return screen_ != nullptr; }

  private:
    SCREEN* screen_ = nullptr;
};

// A key of ncurses as the controller takes it; nothing for no key or a resize.
std::optional<int> ControllerKey(int key) {
    switch (key) {
        // getch returns ERR when the tick passes without a key. A resize needs no action of its
        // own, as the next Draw reads the new LINES and COLS.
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
        // Terminals differ in what Backspace sends: the KEY_ code, DEL (127) or Ctrl-H (8).
        case KEY_BACKSPACE:
        case 127:
        case 8:
            return kKeyBackspace;
        // Letters, digits and signs pass through as their character codes.
        default:
            return key;
    }
}

// Local time of day with milliseconds, such as 09:05:07.042. A time_t holds whole seconds, so the
// milliseconds come from the count since the epoch: 1700000000042 % 1000 gives 42.
std::string ClockText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    // The text takes 12 characters and the terminating null.
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

// Writes nothing outside the screen: a row or column beyond it is skipped, and longer text is cut
// at the right edge. Callers can therefore count rows on without checking the height.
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

// Draws from `row` on and returns the row after the status. It takes three rows, or four with a
// joystick, and kFixedRows counts on that.
int DrawStatus(const Session& session, const KeyController& keys, const Joystick* joystick,
               int row) {
    const actions::ReopeningLine& line = session.Line();
    Text(row++, 0,
         "velandrix control   " + session.Label() + "   address " +
             std::to_string(session.Address()) + "   line " + line.Name(),
         A_BOLD);
    // Both branches take exactly one row, so the rest of the screen does not jump when the line is
    // lost or comes back.
    if (line.Lost()) {
        Text(row++, 0, "LINE LOST: " + line.Problem() + "; retrying every second",
             A_BOLD | A_REVERSE);
    } else {
        Text(row++, 0, "line open");
    }
    std::string state =
        "speed " + std::to_string(keys.Speed()) + " of " + std::to_string(keys.FastestSpeed());
    state += "   moving: " + (keys.Moving().empty() ? std::string("nothing") : keys.Moving());
    if (!keys.Entry().empty()) {
        state += "   number: " + keys.Entry() + "_ (g recall, s store, c clear)";
    }
    if (keys.MenuOpen()) {
        state += "   MENU OPEN";
    }
    if (keys.Watching()) {
        state += "   watching the position (asked " + std::to_string(session.UnlistedRequests()) +
                 " times, not listed)";
    }
    // A prompt takes the place of the state line while something is typed. The "_" marks the
    // typing position, since the real cursor is hidden.
    Text(row++, 0, keys.Prompt().empty() ? state : keys.Prompt() + "_",
         keys.Prompt().empty() ? A_NORMAL : A_BOLD);
    if (joystick != nullptr) {
        const JoystickControl& control = joystick->Control();
        Text(row++, 0, control.State(), control.IsLost() ? A_BOLD | A_REVERSE : A_NORMAL);
    }
    return row;
}

// Rows that do not change with the screen's size: the status (3, and the joystick's), three
// rules, the titles of the frames and the keys, the replies (3).
constexpr int kFixedRows = 3 + 3 + 2 + 3;
// Where help texts start after their keys.
constexpr int kHelpKeyWidth = 18;

int DrawFrames(const Session& session, int row, int rows) {
    Text(row++, 0, "Last frames sent", A_BOLD);
    const auto& frames = session.Frames();
    // The newest that fit.
    const std::size_t shown = std::min<std::size_t>(frames.size(), std::max(rows, 0));
    for (std::size_t i = frames.size() - shown; i < frames.size(); ++i) {
        const SentFrame& frame = frames[i];
        char name[40];
        // Padding to 22 characters lines up the bytes that follow; a name of more than 39
        // characters is cut.
        std::snprintf(name, sizeof name, "%-22s",
                      (frame.function + " " + std::to_string(frame.parameter)).c_str());
        Text(row++, 2, ClockText(frame.time) + "  " + name + " " + HexText(frame.bytes));
    }
    // Skips the rows that had no frame, so the parts below stay in place while the list fills.
    // With 8 rows starting at row 5 and 3 frames, row is 8 here and the result is 8 + 8 - 3 = 13.
    return row + std::max(rows, 0) - static_cast<int>(shown);
}

// The help, wrapped to `width`: each text after its keys, wrapped lines under the text.
std::vector<std::string> HelpLines(Milliseconds release, Milliseconds firstRepeat, int width) {
    const std::pair<const char*, std::string> entries[] = {
        {"arrows, h j k l", "pan and tilt at the current speed while the key repeats"},
        {"y u b n", "up-left, up-right, down-left, down-right"},
        {"space", "stop pan, tilt and zoom"},
        {"1 to 5", "speed: that many fifths of the camera's fastest"},
        {"< >", "speed one step slower, faster, through the camera's own speeds"},
        {"+ -  f F  i I", "zoom in, out; focus far, near; iris open, close"},
        {"N g  N s  N c", "recall, store, clear preset N (type the digits, then the letter)"},
        {"H  p", "home; ask for the position and show it"},
        {"w", "ask for the position every second (w again stops)"},
        {"g", "go to a position: type PAN TILT [ZOOM] in degrees and percent, then Enter"},
        {"a", "drive another camera on the line: type its address, then Enter"},
        {"o", "menu: then arrows and Enter navigate it, o or Esc closes it"},
        {"joystick",
         "with --joystick: the stick pans and tilts, a third axis zooms, in proportion "
         "to how far each is pushed; button 0 stops"},
        {"?  q", "this help (? shows its next page, Esc closes it); quit, sending stop first"},
        {"", "A move stops " + std::to_string(release.count()) +
                 " ms after the last repeat of its key, and waits " +
                 std::to_string(firstRepeat.count()) +
                 " ms for the first repeat; greyed keys are not in the definition."},
    };
    // On 80 columns DrawHelp passes 78, which leaves 60 for the text. The floor of 20 keeps a
    // narrow screen from giving a negative width that would turn huge as a size_t; Text then cuts
    // the lines.
    const std::size_t textWidth = static_cast<std::size_t>(std::max(width - kHelpKeyWidth, 20));
    std::vector<std::string> lines;
    for (const auto& [keys, text] : entries) {
        std::string line = keys;
        line.resize(kHelpKeyWidth, ' ');
        std::size_t used = 0;
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            // The 1 is the space before the word. With a width of 60 and 55 used, a word of 4
            // still fits and one of 5 wraps. The first word of a line is taken whatever its
            // length, so no empty line arises.
            if (used > 0 && used + 1 + word.size() > textWidth) {
                lines.push_back(line);
                line = std::string(kHelpKeyWidth, ' ');
                used = 0;
            }
            line += (used > 0 ? " " : "") + word;
            used += (used > 0 ? 1 : 0) + word.size();
        }
        lines.push_back(line);
    }
    return lines;
}

// The help in the rows below `row`, a page at a time.
void DrawHelp(KeyController& keys, Milliseconds release, Milliseconds firstRepeat, int row) {
    const std::vector<std::string> lines = HelpLines(release, firstRepeat, COLS - 2);
    const int rows = std::max(LINES - row - 2, 1);  // the title and the page line
    // Rounds up: 22 lines on pages of 18 rows give (22 + 17) / 18 = 2 pages.
    const int pages = static_cast<int>((lines.size() + rows - 1) / rows);
    // The number of pages changes with the size of the screen, so the controller is told at each
    // drawing, before its page is read below.
    keys.SetHelpPages(pages);
    Text(row++, 0,
         "Help, page " + std::to_string(keys.HelpPage() + 1) + " of " + std::to_string(pages) +
             (keys.HelpPage() + 1 < pages ? "  (? next page, Esc closes)" : "  (? or Esc closes)"),
         A_BOLD);
    const std::size_t first = static_cast<std::size_t>(keys.HelpPage() * rows);
    for (std::size_t i = first; i < lines.size() && i < first + rows; ++i) {
        Text(row++, 2, lines[i]);
    }
}

int DrawReplies(const Session& session, const KeyController& keys, int row) {
    Text(row++, 0, "Last reply: " + session.LastReply());
    Text(row++, 0, "Position:   " + session.LastPosition());
    Text(row++, 0, "Message:    " + keys.Message());
    return row;
}

// The keys in as many columns as the screen's width takes, each column as wide as its cells.
struct KeyColumns {
    // Keys per column; the last column may hold fewer.
    int rows;
    std::vector<int> keysWidths;  // of each column's keys
    std::vector<int> starts;      // where each column starts
};

// Tries the most columns first and takes the first layout that fits, which leaves the most rows
// for the frames.
KeyColumns KeyColumnsOf(int screenWidth) {
    const std::vector<KeyHelp>& table = KeyHelpTable();
    const int count = static_cast<int>(table.size());
    for (int columns = count; columns > 1; --columns) {
        // Rounds up so that each key has a place: 20 keys in 3 columns need (20 + 2) / 3 = 7 rows.
        KeyColumns layout{(count + columns - 1) / columns, {}, {}};
        int start = 2;
        for (int first = 0; first < count; first += layout.rows) {
            int keysWidth = 0;
            int cellWidth = 0;
            for (int i = first; i < std::min(count, first + layout.rows); ++i) {
                keysWidth = std::max(keysWidth, static_cast<int>(std::strlen(table[i].keys)));
            }
            // A second pass, because a cell's width depends on the widest keys of its whole
            // column.
            for (int i = first; i < std::min(count, first + layout.rows); ++i) {
                cellWidth = std::max(cellWidth,
                                     keysWidth + 1 + static_cast<int>(std::strlen(table[i].what)));
            }
            layout.keysWidths.push_back(keysWidth);
            layout.starts.push_back(start);
            start += cellWidth + 3;
        }
        // The gap of 3 after the last column need not fit. Cells 20 and 25 wide move start from 2
        // to 25 to 53, so a screen of 50 columns is enough.
        if (start - 3 <= screenWidth) {
            return layout;
        }
    }
    // One column is the fallback and is not measured; Text cuts what is too wide.
    return {count, {14}, {2}};
}

void DrawKeys(const Session& session, int row, const KeyColumns& columns) {
    Text(row++, 0, "Keys (greyed: not in this definition)", A_BOLD);
    const std::vector<KeyHelp>& table = KeyHelpTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const KeyHelp& key = table[i];
        // A key without a feature does not depend on the definition and is never greyed.
        const bool available = !key.feature || session.Supports(*key.feature);
        // The table fills the columns from top to bottom: with 7 rows, key 9 goes to column 1, row
        // 2.
        const std::size_t column = i / static_cast<std::size_t>(columns.rows);
        char cell[64];
        std::snprintf(cell, sizeof cell, "%-*s %s", columns.keysWidths[column], key.keys, key.what);
        Text(row + static_cast<int>(i) % columns.rows, columns.starts[column], cell,
             available ? A_NORMAL : A_DIM);
    }
}

// The status on top; below it the help, or the frames (as many as the rows left take), the
// replies and the keys.
void Draw(const Session& session, KeyController& keys, const Joystick* joystick,
          Milliseconds release, Milliseconds firstRepeat) {
    // The screen is built anew each time, but refresh sends the terminal only what differs from
    // what it already shows.
    erase();
    int row = DrawStatus(session, keys, joystick, 0);
    Rule(row++);
    if (keys.HelpShown()) {
        DrawHelp(keys, release, firstRepeat, row);
        refresh();
        return;
    }
    const KeyColumns columns = KeyColumnsOf(COLS);
    // The frames get what the other parts leave: 24 lines with 4 rows of keys and no joystick give
    // 24 - 11 - 4 = 9, capped at the number the session keeps.
    const int frameRows = std::min(static_cast<int>(Session::kFramesKept),
                                   LINES - kFixedRows - (joystick ? 1 : 0) - columns.rows);
    row = DrawFrames(session, row, frameRows);
    Rule(row++);
    row = DrawReplies(session, keys, row);
    Rule(row++);
    DrawKeys(session, row, columns);
    refresh();
}

}  // namespace

common::Result<void, std::string> RunScreen(Session& session, Milliseconds release,
                                            Milliseconds firstRepeat,
                                            const transport::StopFlag& stop, Joystick* joystick) {
    if (std::optional<std::string> problem = Terminal::Check()) {
        return *problem;
    }
    Terminal terminal;
    if (!terminal.Ready()) {
        return "cannot use the terminal (TERM=" + std::string(std::getenv("TERM")) + ")";
    }
    KeyController keys(session, release, firstRepeat);
    Draw(session, keys, joystick, release, firstRepeat);
    while (!keys.Done()) {
        // A raised stop flag leaves through the controller's Quit, not by just dropping out of the
        // loop.
        if (stop.Raised()) {
            keys.Quit();
            break;
        }
        const std::optional<int> key = ControllerKey(getch());
        // Read after getch, which may have waited a whole tick, so that the key, the joystick and
        // the timers all work with the same current time.
        const TimePoint now = Clock::now();
        if (key) {
            keys.Press(*key, now);
        }
        if (joystick != nullptr) {
            joystick->Serve(now);
        }
        // Runs after the key was handed over, so a repeat that has just arrived is known before
        // the controller looks at its timers.
        keys.Tick(now);
        Draw(session, keys, joystick, release, firstRepeat);
    }
    return {};
}

}  // namespace velandrix::control
