/*
 * Runs camera commands read as text, one to a line, and prints the frames sent and the answers to
 * them. LineMode::Run takes lines from InputLines; while it waits, WatchLine serves the joystick,
 * collects replies and tends the line. RunLine splits a line and passes it to Command, whose
 * branches check their words before calling the session. Moved and Stopped keep moving_ in step
 * with what was sent, so that StopWhatMoves can still the camera before a change of address and at
 * the end. Answers gather in answers_ until PrintSent has printed the frames that they follow.
 */
#include "control/line_mode.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

namespace velandrix::control {
namespace {

using actions::ActionError;
using actions::ActionErrorKind;

// Also bounds how late a raised stop flag is noticed while waiting for input or sleeping.
constexpr Milliseconds kPollInterval{100};
// How long a command's replies may take to come.
constexpr Milliseconds kReplyWindow{200};
constexpr int32_t kLongestSleep = 600000;

// Shown for an unknown command; Command does not read it, so a new verb has to be added in both.
const char* const kCommands =
    "left, right, up, down, stop, zoom, focus, iris, preset, home, goto, where, address, osd, "
    "sleep, quit";

ActionError Usage(const std::string& message) {
    return ActionError{ActionErrorKind::kBadArgument, message};
}

ActionError OneWordTooMany(const std::string& word) {
    return Usage("\"" + word + "\" is one word too many");
}

// Waits up to `longest` for the joystick's device (where there is one) to have something, or
// less when a move of it waits for its frame interval; for `also` too, when given.
bool WaitForInput(const Joystick* joystick, Milliseconds longest, int also = -1) {
    // poll skips an entry with a negative descriptor, so a missing joystick or an omitted `also`
    // needs no branch.
    pollfd ready[] = {{also, POLLIN, 0}, {joystick ? joystick->Fd() : -1, POLLIN, 0}};
    const Milliseconds wait = joystick ? joystick->Wait(Clock::now(), longest) : longest;
    // True for `also` alone: the joystick merely ends the wait early, and the caller's next
    // WatchLine serves it. Any event counts, a hang-up too, so that the read that follows can find
    // the end of the input. A poll that a signal interrupts gives false, like one that timed out.
    return ::poll(ready, 2, static_cast<int>(wait.count())) > 0 && ready[0].revents != 0;
}

// The lines of a file descriptor, read as they come; the wait for one can be stopped, and the
// joystick is served while it lasts.
class InputLines {
  public:
    InputLines(int fd, const Joystick* joystick) : fd_(fd), joystick_(joystick) {}

    // The next line, or nothing at the end of the input or once `stop` is raised. `idle` runs
    // while nothing comes, every kPollInterval, and whenever the joystick has something.
    std::optional<std::string> Next(const transport::StopFlag& stop,
                                    const std::function<void()>& idle) {
        // The buffer is looked at before the descriptor, so lines that came together are handed
        // out without waiting. The stop flag goes before both, and lines still buffered are then
        // not run.
        for (;;) {
            if (stop.Raised()) {
                return std::nullopt;
            }
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                // With "left 2", "stop" and an unfinished "qu" in the buffer, two calls take the
                // first two; "qu" stays until its rest or the end arrives.
                buffer_.erase(0, end + 1);
                return line;
            }
            if (ended_) {
                return TakeRest();
            }
            ReadSome();
            if (!ended_) {
                idle();
            }
        }
    }

  private:
    void ReadSome() {
        if (!WaitForInput(joystick_, kPollInterval, fd_)) {
            return;
        }
        char chunk[512];
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            // A read error other than an interruption is treated as the end of the input.
            ended_ = true;
        }
    }

    // A last line without its line feed, once.
    std::optional<std::string> TakeRest() {
        if (buffer_.empty()) {
            return std::nullopt;
        }
        std::string rest = std::move(buffer_);
        // A moved-from string has no guaranteed content; emptied, it makes the next call report
        // the end.
        buffer_.clear();
        return rest;
    }

    int fd_;
    const Joystick* joystick_;
    std::string buffer_;
    bool ended_ = false;
};

// The word at `index` must be the last one: "left 3 4" is refused for its 4, and a missing number
// is asked for by `what`.
actions::Outcome<int32_t> Number(const std::vector<std::string>& words, std::size_t index,
                                 int32_t lowest, int32_t highest, const char* what) {
    if (words.size() <= index) {
        return Usage(std::string("give ") + what);
    }
    if (words.size() > index + 1) {
        return OneWordTooMany(words[index + 1]);
    }
    const std::string& word = words[index];
    int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars takes no leading blank or plus sign and reports overflow, and the end test
    // refuses "3x", so the value counts only when the whole word was read.
    if (error != std::errc() || end != word.data() + word.size() || value < lowest ||
        value > highest) {
        return Usage(std::string(what) + " \"" + word + "\" is not a number from " +
                     std::to_string(lowest) + " to " + std::to_string(highest));
    }
    return value;
}

// Degrees or percent: a finite number.
std::optional<float> Decimal(const std::string& word) {
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    // strtof also reads "inf" and "nan", which the finite test turns away.
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The second word, one of `choices`, and nothing after it (unless `more`).
actions::Outcome<std::string> Choice(const std::vector<std::string>& words,
                                     const std::vector<std::string>& choices, bool more = false) {
    std::string list;
    for (const std::string& choice : choices) {
        list += (list.empty() ? "" : ", ") + choice;
    }
    if (words.size() < 2) {
        return Usage(words[0] + " needs one of: " + list);
    }
    for (const std::string& choice : choices) {
        if (words[1] == choice) {
            // With `more` the caller must check the words after the choice itself, as Zoom and
            // Preset do.
            if (!more && words.size() > 2) {
                return OneWordTooMany(words[2]);
            }
            return choice;
        }
    }
    return Usage("\"" + words[1] + "\" is not one of: " + list);
}

// Lives for one run and keeps references, so the session, the streams and the stop flag must
// outlive it; joystick_ may be null and is tested before each use.
class LineMode {
  public:
    LineMode(Session& session, std::ostream& out, std::ostream& err,
             const transport::StopFlag& stop, Joystick* joystick)
        : session_(session), out_(out), err_(err), stop_(stop), joystick_(joystick) {}

    bool Run(int input) {
        InputLines lines(input, joystick_);
        const std::function<void()> idle = [this] { WatchLine(); };
        while (!quit_) {
            std::optional<std::string> line = lines.Next(stop_, idle);
            if (!line) {
                break;
            }
            // Lines already buffered come without any idle call, so a long script would otherwise
            // leave the joystick and the line untended.
            WatchLine();
            RunLine(*line);
        }
        StopWhatMoves();
        return allDone_;
    }

  private:
    void RunLine(const std::string& line) {
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string word; split >> word;) {
            words.push_back(word);
        }
        if (words.empty() || words[0][0] == '#') {
            return;
        }
        // The frame counter before the command marks where its own frames begin. They are printed
        // even when the command fails, as part of it may have gone out.
        const uint64_t before = session_.FramesSent();
        const actions::Done done = Command(words);
        PrintSent(before);
        if (!done) {
            err_ << line << ": " << done.GetError().message << std::endl;
            // The run goes on with the next line; just the final result remembers the failure.
            allDone_ = false;
        }
        out_.flush();
    }

    actions::Done Command(const std::vector<std::string>& words) {
        const std::string& verb = words[0];
        const struct {
            const char* word;
            float pan;
            float tilt;
        } moves[] = {{"left", -1, 0}, {"right", 1, 0}, {"up", 0, 1}, {"down", 0, -1}};
        for (const auto& move : moves) {
            if (verb == move.word) {
                // Checked before anything is sent; "left 2" becomes a pan of -1 times the velocity
                // of speed 2 and a tilt of 0.
                const actions::Outcome<int32_t> speed = Number(words, 1, 1, kSpeeds, "a speed");
                if (!speed) {
                    return speed.GetError();
                }
                const float velocity = SpeedVelocity(speed.Value());
                return Moved(moving_.panTilt,
                             session_.Move(move.pan * velocity, move.tilt * velocity, 0));
            }
        }
        if (verb == "stop" || verb == "home" || verb == "where" || verb == "quit") {
            if (words.size() > 1) {
                return OneWordTooMany(words[1]);
            }
        }
        if (verb == "stop") {
            // StopAll is booked for pan, tilt and zoom; a running focus or iris keeps its flag and
            // needs its own stop.
            return Stopped({true, true, false, false}, session_.StopAll());
        }
        if (verb == "zoom") {
            return Zoom(words);
        }
        if (verb == "focus" || verb == "iris") {
            return Lens(words);
        }
        if (verb == "preset") {
            return Preset(words);
        }
        if (verb == "home") {
            return Sent(session_.Home());
        }
        if (verb == "where") {
            return Where();
        }
        if (verb == "osd") {
            return Menu(words);
        }
        if (verb == "goto") {
            return GoTo(words);
        }
        if (verb == "address") {
            return Address(words);
        }
        if (verb == "sleep") {
            const actions::Outcome<int32_t> ms = Number(words, 1, 0, kLongestSleep, "a time in ms");
            if (ms) {
                Sleep(Milliseconds(ms.Value()));
                return actions::Done();
            }
            return ms.GetError();
        }
        if (verb == "quit") {
            quit_ = true;
            return actions::Done();
        }
        return Usage("unknown command (the commands: " + std::string(kCommands) + ")");
    }

    actions::Done Zoom(const std::vector<std::string>& words) {
        // More words are let through because in and out take a speed; stop takes none and checks
        // for itself.
        const actions::Outcome<std::string> how = Choice(words, {"in", "out", "stop"}, true);
        if (!how) {
            return how.GetError();
        }
        if (!session_.Supports(Feature::kZoom)) {
            return ActionError{ActionErrorKind::kUnsupported, session_.Missing(Feature::kZoom)};
        }
        if (how.Value() == "stop") {
            if (words.size() > 2) {
                return OneWordTooMany(words[2]);
            }
            return Stopped({false, true, false, false}, session_.Stop(false, true));
        }
        const actions::Outcome<int32_t> speed = Number(words, 2, 1, kSpeeds, "a speed");
        if (!speed) {
            return speed.GetError();
        }
        const float velocity = SpeedVelocity(speed.Value());
        return Moved(moving_.zoom, session_.Move(0, 0, how.Value() == "in" ? velocity : -velocity));
    }

    actions::Done Lens(const std::vector<std::string>& words) {
        const bool focus = words[0] == "focus";
        const actions::Outcome<std::string> how =
            Choice(words, focus ? std::vector<std::string>{"far", "near", "stop"}
                                : std::vector<std::string>{"open", "close", "stop"});
        if (!how) {
            return how.GetError();
        }
        // Focus and iris commands carry no speed, so they share this fixed one, with the sign for
        // the direction: "near" and "close" are negative, and "stop" is 0.
        const float speed = SpeedVelocity(kFirstSpeed);
        const float velocity = how.Value() == "stop"                           ? 0
                               : how.Value() == "far" || how.Value() == "open" ? speed
                                                                               : -speed;
        const Done done = focus ? session_.Focus(velocity) : session_.Iris(velocity);
        // An iris that moves by steps has nothing left moving.
        bool& moving = focus ? moving_.focus : moving_.iris;
        if (velocity == 0 || (!focus && session_.InSteps(Feature::kIris))) {
            return Stopped(
                focus ? Moving{false, false, true, false} : Moving{false, false, false, true},
                done);
        }
        return Moved(moving, done);
    }

    actions::Done Preset(const std::vector<std::string>& words) {
        const actions::Outcome<std::string> how = Choice(words, {"goto", "set", "clear"}, true);
        if (!how) {
            return how.GetError();
        }
        const actions::Outcome<int32_t> number = Number(words, 2, 0, INT32_MAX, "a preset number");
        if (!number) {
            return number.GetError();
        }
        const PresetAction action = how.Value() == "goto"  ? PresetAction::kGoto
                                    : how.Value() == "set" ? PresetAction::kSet
                                                           : PresetAction::kClear;
        return Sent(session_.Preset(action, number.Value()));
    }

    actions::Done Menu(const std::vector<std::string>& words) {
        const actions::Outcome<std::string> how =
            Choice(words, {"on", "off", "up", "down", "left", "right", "enter"});
        if (!how) {
            return how.GetError();
        }
        // These words must match the list given to Choice: one missing here would fall out of the
        // loop and count as done with nothing sent.
        const struct {
            const char* word;
            MenuKey key;
        } keys[] = {{"on", MenuKey::kOpen},    {"off", MenuKey::kClose}, {"up", MenuKey::kUp},
                    {"down", MenuKey::kDown},  {"left", MenuKey::kLeft}, {"right", MenuKey::kRight},
                    {"enter", MenuKey::kEnter}};
        for (const auto& key : keys) {
            if (how.Value() == key.word) {
                return Sent(session_.Menu(key.key));
            }
        }
        return actions::Done();
    }

    actions::Done GoTo(const std::vector<std::string>& words) {
        if (words.size() < 3 || words.size() > 4) {
            return Usage("goto takes PAN TILT [ZOOM]: degrees, degrees and percent");
        }
        // The third value stays empty without a zoom word and is passed on that way; the size test
        // guarantees the first two.
        std::optional<float> values[3];
        for (std::size_t i = 1; i < words.size(); ++i) {
            values[i - 1] = Decimal(words[i]);
            if (!values[i - 1]) {
                return Usage("\"" + words[i] + "\" is not a number");
            }
        }
        if (values[2] && (*values[2] < 0 || *values[2] > 100)) {
            return Usage("zoom \"" + words[3] + "\" is not a percent from 0 to 100");
        }
        return Sent(session_.GoTo(*values[0], *values[1], values[2]));
    }

    // The next commands drive another camera; what this one moves stops first.
    actions::Done Address(const std::vector<std::string>& words) {
        const AddressSpan& span = session_.Addresses();
        const actions::Outcome<int32_t> address =
            Number(words, 1, static_cast<int32_t>(span.lowest), static_cast<int32_t>(span.highest),
                   "an address");
        if (!address) {
            return address.GetError();
        }
        if (!session_.Supports(Feature::kAddress)) {
            return ActionError{ActionErrorKind::kUnsupported, session_.Missing(Feature::kAddress)};
        }
        // After the checks, so a refused address leaves the moves running, and before SetAddress,
        // so the stops still go to the old address.
        StopWhatMoves();
        const actions::Done done = session_.SetAddress(address.Value());
        if (done) {
            answers_.push_back("address " + std::to_string(address.Value()));
        }
        return done;
    }

    actions::Done Where() {
        const actions::Outcome<actions::Position> position = session_.Position();
        if (!position) {
            return position.GetError();
        }
        // Queued and not printed, so that it appears below the frames of the query.
        answers_.push_back("position: " + PositionText(position.Value()));
        return actions::Done();
    }

    // What the commands of this run have left moving.
    struct Moving {
        // Also used as a mask in Stopped, where true names an axis to clear. The brace lists rely
        // on the order of these fields.
        bool panTilt = false;
        bool zoom = false;
        bool focus = false;
        bool iris = false;
    };

    // A move that was sent leaves its axis moving.
    Done Moved(bool& moving, Done done) {
        // The session call was made while the argument was worked out, so done already holds its
        // result. A failed move leaves the flag alone, since an earlier move on that axis may
        // still run.
        if (done) {
            moving = true;
        }
        return Sent(std::move(done));
    }

    // A stop that was sent leaves its axes still.
    Done Stopped(const Moving& stopped, Done done) {
        if (done) {
            moving_.panTilt &= !stopped.panTilt;
            moving_.zoom &= !stopped.zoom;
            moving_.focus &= !stopped.focus;
            moving_.iris &= !stopped.iris;
        }
        return Sent(std::move(done));
    }

    // On the way out (quit, the end of the input, a signal): the stop of whatever the commands
    // and the joystick left moving, printed as every frame is.
    void StopWhatMoves() {
        const uint64_t before = session_.FramesSent();
        // The joystick keeps its own flags, so both sources count, and one Stop covers what either
        // started.
        const bool panTilt = moving_.panTilt || (joystick_ && joystick_->Control().PanTiltMoving());
        const bool zoom = moving_.zoom || (joystick_ && joystick_->Control().ZoomMoving());
        if (panTilt || zoom) {
            ReportStop(session_.Stop(panTilt, zoom));
        }
        if (moving_.focus) {
            ReportStop(session_.Focus(0));
        }
        if (moving_.iris) {
            ReportStop(session_.Iris(0));
        }
        // What is recorded from here on belongs to the next camera when the address changes.
        moving_ = Moving{};
        PrintSent(before);
        out_.flush();
    }

    void ReportStop(const Done& done) {
        if (!done) {
            err_ << "stop on the way out: " << done.GetError().message << std::endl;
            allDone_ = false;
        }
    }

    // After a command that was sent: the replies to it.
    actions::Done Sent(actions::Done done) {
        if (done) {
            TakeReplies(kReplyWindow);
        }
        return done;
    }

    void TakeReplies(Milliseconds window) {
        for (const std::string& reply : session_.CollectReplies(window)) {
            answers_.push_back("reply: " + reply);
        }
    }

    // The frames sent since `before`, then what came back.
    void PrintSent(uint64_t before) {
        for (const SentFrame& frame : session_.Frames()) {
            // With a count of 7 before the command, frames numbered 8 and 9 are printed and 7 is
            // not.
            if (frame.number > before) {
                out_ << "sent " << frame.function << ' ' << frame.parameter << ": "
                     << HexText(frame.bytes) << '\n';
            }
        }
        for (const std::string& answer : answers_) {
            out_ << answer << '\n';
        }
        answers_.clear();
    }

    void Sleep(Milliseconds time) {
        const TimePoint end = Clock::now() + time;
        while (!stop_.Raised() && Clock::now() < end) {
            // Sleeps in slices so that the stop flag, the joystick and the line are looked at in
            // between: 250 ms are waited as about 100, 100 and 50, or in more slices if the
            // joystick has something.
            const auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now());
            WaitForInput(joystick_, std::min(left, kPollInterval));
            WatchLine();
        }
    }

    // Prints what came in between commands (the joystick's frames too), says when the line or
    // the joystick is lost and when the line is back, and opens a lost line again.
    void WatchLine() {
        // Taken before the joystick is served, so that its frames fall among those printed.
        const uint64_t before = session_.FramesSent();
        // Serve returns true once, at the loss, so the loss is reported a single time.
        if (joystick_ && joystick_->Serve(Clock::now())) {
            err_ << joystick_->Control().State() << std::endl;
        }
        TakeReplies(Milliseconds(0));
        PrintSent(before);
        out_.flush();
        const std::string change = session_.Tick(Clock::now());
        if (!change.empty()) {
            err_ << change << std::endl;
        }
    }

    Session& session_;
    std::ostream& out_;
    std::ostream& err_;
    const transport::StopFlag& stop_;
    Joystick* joystick_;
    std::vector<std::string> answers_;  // replies and positions, printed after what was sent
    Moving moving_;
    bool quit_ = false;
    // Once false it stays false: a later success does not make up for a failure.
    bool allDone_ = true;
};

}  // namespace

// The LineMode is a temporary that lives until Run returns. The result is true if no command and
// no closing stop failed; the input descriptor is left open, and joystick may be null.
bool RunLineMode(Session& session, int input, std::ostream& out, std::ostream& err,
                 const transport::StopFlag& stop, Joystick* joystick) {
    return LineMode(session, out, err, stop, joystick).Run(input);
}

}  // namespace velandrix::control
