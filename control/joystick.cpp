/*
 * Turns Linux joystick events into pan, tilt and zoom commands for the camera session.
 * Joystick::Serve drives it: JoystickDevice::Read drains the descriptor into whole event records,
 * JoystickControl::Take stores the axis positions, and Act turns them into stops, sent at once,
 * and moves, spaced by an interval. Tick sends later what had to wait, and Due tells the caller
 * how long it may sleep. The moving flags record what the joystick itself started, so that just
 * those axes get a stop.
 */
#include "control/joystick.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velandrix::control {
namespace {

constexpr float kFullTravel = 32767.0f;
// Reads of one Serve, so that a device that never pauses cannot hold the loop.
constexpr int kLongestReads = 16;

// "0.42": two decimals, and no "-0.00" for a velocity just beyond the dead zone.
std::string Decimals(float value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f",
                  static_cast<double>(std::round(value * 100) / 100 + 0.0f));
    return text;
}

// The number N of a name "jsN"; nothing for any other name.
std::optional<long> JoystickNumber(const char* name) {
    if (std::strncmp(name, "js", 2) != 0 || name[2] == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long number = std::strtol(name + 2, &end, 10);
    // The digit test refuses what strtol would let through, a sign or leading blanks: "js3" gives
    // 3, "js-3" and "js3x" give nothing.
    return *end == '\0' && name[2] >= '0' && name[2] <= '9' ? std::optional<long>(number)
                                                            : std::nullopt;
}

}  // namespace

// The travel beyond the dead zone is stretched to the full range, so the velocity grows from 0 at
// its edge without a jump. Were the zone 0.2, a travel of 0.6 would give (0.6 - 0.2) / 0.8 = 0.5.
// The lowest position, -32768, is a little more than full travel, hence the cap at 1.
float AxisVelocity(int16_t position) {
    const float travel = std::min(std::fabs(static_cast<float>(position)) / kFullTravel, 1.0f);
    if (travel <= kJoystickDeadZone) {
        return 0;
    }
    const float velocity = (travel - kJoystickDeadZone) / (1 - kJoystickDeadZone);
    return position < 0 ? -velocity : velocity;
}

bool JoystickControl::Zooms() const {
    return layout_.zoom && session_.Supports(Feature::kZoom);
}

// A lost joystick counts as centred, which makes anything still flagged as moving look due for a
// stop in Tick.
Velocity JoystickControl::Sticks() const {
    if (lost_) {
        return Velocity{};
    }
    // Pushed forward, a stick gives negative values: up.
    return Velocity{AxisVelocity(pan_), -AxisVelocity(tilt_), Zooms() ? AxisVelocity(zoom_) : 0.0f};
}

void JoystickControl::Take(const js_event& event, TimePoint now) {
    if (lost_) {
        return;
    }
    // Events that report the state at opening carry an extra flag; without it they pass for
    // ordinary ones, so a stick already pushed at opening takes effect.
    const uint8_t type = event.type & ~JS_EVENT_INIT;
    if (type == JS_EVENT_BUTTON) {
        // A button held at opening is no press.
        if (event.number == layout_.stopButton && event.value != 0 &&
            (event.type & JS_EVENT_INIT) == 0) {
            // Set even when the stop fails, so that a stick still pushed cannot start a move
            // again.
            held_ = true;
            waiting_ = false;
            if (Report(session_.StopAll())) {
                panTiltMoving_ = zoomMoving_ = false;
                lastMove_.clear();
            }
        }
        return;
    }
    if (type != JS_EVENT_AXIS) {
        return;
    }
    if (event.number == layout_.pan) {
        pan_ = event.value;
    } else if (event.number == layout_.tilt) {
        tilt_ = event.value;
    } else if (layout_.zoom && event.number == *layout_.zoom) {
        zoom_ = event.value;
    } else {
        return;
    }
    Act(now);
}

// Runs after an event of a known axis and from Tick. The order matters: the stop button's hold
// comes first, then a lost line, then stops, and last the moves, which alone are held back by the
// interval.
void JoystickControl::Act(TimePoint now) {
    const Velocity sticks = Sticks();
    const bool panTilt = sticks.pan != 0 || sticks.tilt != 0;
    const bool zoom = sticks.zoom != 0;
    // After the stop button, nothing moves until the sticks are centred.
    held_ = held_ && (panTilt || zoom);
    if (held_) {
        return;
    }
    // The session opens a lost line again; until then nothing is tried, and Tick sends what is
    // owed once it is back.
    if (session_.Line().Lost()) {
        waiting_ = panTilt || zoom;
        problem_ = "line lost";
        return;
    }
    problem_.clear();
    StopStill(panTiltMoving_ && !panTilt, zoomMoving_ && !zoom);
    waiting_ = panTilt || zoom;
    // With an interval of 50 ms and a move sent at 0, an event at 20 ms just leaves waiting_ set;
    // a Tick at 50 ms or later sends the sticks as they stand then, skipping the positions in
    // between.
    if (!waiting_ || (nextMove_ && now < *nextMove_)) {
        return;
    }
    // Cleared before the attempt: a move that fails is not repeated by Tick but tried again at the
    // next axis event.
    waiting_ = false;
    const actions::Outcome<std::vector<Bytes>> frames =
        session_.MoveFrames(sticks.pan, sticks.tilt, sticks.zoom);
    if (!frames) {
        problem_ = frames.GetError().message;
        return;
    }
    // Frames sent since (by the keys, say) may have changed what the camera does.
    if (frames.Value() == lastMove_ && session_.FramesSent() == sentAfterMove_) {
        return;
    }
    nextMove_ = now + interval_;
    if (Report(session_.Move(sticks.pan, sticks.tilt, sticks.zoom))) {
        lastMove_ = frames.Value();
        // Counted after the move, so that its own frames do not pass for someone else's.
        sentAfterMove_ = session_.FramesSent();
        panTiltMoving_ = panTilt;
        zoomMoving_ = zoom;
    }
}

// The axes that the joystick moved and that are to be still: their stops, at once.
void JoystickControl::StopStill(bool panTilt, bool zoom) {
    if (!panTilt && !zoom) {
        return;
    }
    if (Report(session_.Stop(panTilt, zoom))) {
        // A failed stop leaves the flags set, and Tick then finds the stop still owed.
        panTiltMoving_ &= !panTilt;
        zoomMoving_ &= !zoom;
        // Where one stop ends every axis, the other one's move goes again.
        lastMove_.clear();
    }
}

void JoystickControl::Tick(TimePoint now) {
    if (session_.Line().Lost()) {
        return;
    }
    const Velocity sticks = Sticks();
    const bool stopOwed = (panTiltMoving_ && sticks.pan == 0 && sticks.tilt == 0) ||
                          (zoomMoving_ && sticks.zoom == 0);
    if (waiting_ || stopOwed) {
        Act(now);
    }
}

std::optional<TimePoint> JoystickControl::Due() const {
    return waiting_ && !session_.Line().Lost() ? nextMove_ : std::nullopt;
}

void JoystickControl::Lose(const std::string& reason) {
    if (lost_) {
        return;
    }
    lost_ = reason;
    waiting_ = false;
    StopStill(panTiltMoving_, zoomMoving_);
}

bool JoystickControl::Report(const actions::Done& done) {
    problem_ = done ? "" : done.GetError().message;
    return done.Ok();
}

std::string JoystickControl::State() const {
    if (lost_) {
        return "joystick lost: " + *lost_ +
               (panTiltMoving_ || zoomMoving_ ? "; its moves not stopped yet (" + problem_ + ")"
                                              : "; its moves stopped");
    }
    const Velocity sticks = Sticks();
    std::string state = "joystick: pan " + Decimals(sticks.pan) + " tilt " + Decimals(sticks.tilt);
    if (Zooms()) {
        state += " zoom " + Decimals(sticks.zoom);
    }
    if (held_) {
        state += " (stopped by its button: centre the sticks to move again)";
    }
    if (!problem_.empty()) {
        state += " (" + problem_ + ")";
    }
    return state;
}

common::Result<std::unique_ptr<JoystickDevice>, std::string> JoystickDevice::Open(
    const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::string(std::strerror(errno));
    }
    // A folder opens too, and would only fail at the first read.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        return std::string(std::strerror(EISDIR));
    }
    return std::unique_ptr<JoystickDevice>(new JoystickDevice(fd, path));
}

// Compares the numbers and not the names, so js2 comes before js10.
std::optional<std::string> JoystickDevice::FirstIn(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return std::nullopt;
    }
    std::optional<long> first;
    while (const dirent* entry = ::readdir(directory)) {
        const std::optional<long> number = JoystickNumber(entry->d_name);
        if (number && (!first || *number < *first)) {
            first = number;
        }
    }
    ::closedir(directory);
    return first ? std::optional<std::string>(folder + "/js" + std::to_string(*first))
                 : std::nullopt;
}

JoystickDevice::~JoystickDevice() {
    Close();
}

void JoystickDevice::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

JoystickDevice::Records JoystickDevice::Read() {
    Records records;
    for (int reads = 0; fd_ >= 0 && reads < kLongestReads; ++reads) {
        unsigned char chunk[64 * sizeof(js_event)];
        // Bytes of an unfinished record go in front of the new ones. With records of 8 bytes, a
        // read of 20 yields two events and keeps 4 bytes for the next read.
        std::memcpy(chunk, partial_, partialSize_);
        const ssize_t count = ::read(fd_, chunk + partialSize_, sizeof chunk - partialSize_);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (count <= 0) {
            records.lost = count == 0        ? "end of file"
                           : errno == ENODEV ? "the device is gone"
                                             : std::string("read error: ") + std::strerror(errno);
            // Closing sets fd_ to -1, which ends later reads at once; the events gathered before
            // the loss are still returned.
            Close();
            break;
        }
        const std::size_t size = partialSize_ + static_cast<std::size_t>(count);
        std::size_t used = 0;
        for (; used + sizeof(js_event) <= size; used += sizeof(js_event)) {
            js_event event;
            std::memcpy(&event, chunk + used, sizeof event);
            records.events.push_back(event);
        }
        partialSize_ = size - used;
        std::memcpy(partial_, chunk + used, partialSize_);
    }
    return records;
}

// True just once, at the call that finds the device lost. The events go in before Lose, because
// Take ignores them afterwards.
bool Joystick::Serve(TimePoint now) {
    if (device_->Fd() < 0) {
        return false;
    }
    const JoystickDevice::Records records = device_->Read();
    for (const js_event& event : records.events) {
        control_.Take(event, now);
    }
    control_.Tick(now);
    if (records.lost) {
        control_.Lose(device_->Path() + ": " + *records.lost);
        return true;
    }
    return false;
}

Milliseconds Joystick::Wait(TimePoint now, Milliseconds longest) const {
    const std::optional<TimePoint> due = control_.Due();
    if (!due) {
        return longest;
    }
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the caller would spin until the
    // move is due. A deadline already passed gives 0.
    const auto left = std::chrono::ceil<Milliseconds>(*due - now);
    return std::clamp(left, Milliseconds(0), longest);
}

}  // namespace velandrix::control
