// One camera under control, for the terminal UI and its line mode alike: the camera actions of
// the loaded definition over a line that may be lost, the menu (OSD) commands that the actions
// do not cover, what each command sent and what came back.
//
// Every operation first asks whether the definition has what it needs, and when it does not,
// says so without sending anything.
#ifndef VELANDRIX_CONTROL_SESSION_H
#define VELANDRIX_CONTROL_SESSION_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/camera_actions.h"
#include "actions/reopening_line.h"
#include "common/bytes.h"
#include "transport/visca_reply.h"

namespace velandrix::control {

using Bytes = actions::Bytes;
using Milliseconds = actions::Milliseconds;

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using actions::Done;

// What a key or a line-mode command needs of the definition.
enum class Feature {
    kPanTilt,
    kMoveUpLeft,
    kMoveUpRight,
    kMoveDownLeft,
    kMoveDownRight,
    kStop,
    kZoom,
    kFocus,
    kIris,
    kPresetGoto,
    kPresetSet,
    kPresetClear,
    kHome,
    kPosition,
    kGoto,     // an absolute pan-tilt move
    kAddress,  // another camera address on the line
    kMenu,
    kMenuUp,
    kMenuDown,
    kMenuLeft,
    kMenuRight,
    kMenuEnter,
};

// The speeds of the line mode's moves, 1 to 5, as the fraction of the fastest that the actions
// take; lens moves of the line mode go at the first speed.
constexpr int kSpeeds = 5;
constexpr int kFirstSpeed = 3;
inline float SpeedVelocity(int speed) {
    return static_cast<float>(speed) / kSpeeds;
}

// The speeds the keys step through: the camera's own pan speeds where the definition gives their
// range, else the five steps 1 to kSpeeds. A step s moves at velocity s / highest.
struct KeySpeeds {
    int lowest = 1;
    int highest = kSpeeds;

    float Velocity(int step) const {
        return static_cast<float>(step) / static_cast<float>(highest);
    }
    // The step nearest to `fraction` (0..1) of the fastest, within lowest..highest.
    int StepAt(float fraction) const {
        const int step = static_cast<int>(std::lround(fraction * static_cast<float>(highest)));
        return std::clamp(step, std::max(lowest, 1), highest);
    }
};

enum class PresetAction { kGoto, kSet, kClear };
enum class MenuKey { kOpen, kClose, kUp, kDown, kLeft, kRight, kEnter };

// One frame written to the line.
struct SentFrame {
    uint64_t number = 0;  // counted from 1
    std::string function;
    int32_t parameter = 0;
    Bytes bytes;
    std::chrono::system_clock::time_point time;
};

using common::HexText;
// "pan 1200 (40.0 deg), tilt -300 (10.5 deg), zoom 50 (20.0 %)": the axes the reply had.
std::string PositionText(const actions::Position& position);

class Session {
  public:
    static constexpr std::size_t kFramesKept = 8;
    // How often a lost line is opened again.
    static constexpr Milliseconds kRetryInterval{1000};

    // `actionsCamera` and `menuCamera` hold the same definition; `label` names it. A lost line
    // is opened again every `retryInterval` (tests take a short one).
    Session(std::unique_ptr<Camera> actionsCamera, std::unique_ptr<Camera> menuCamera,
            int32_t address, std::unique_ptr<actions::ReopeningLine> line, std::string label,
            Milliseconds retryInterval = kRetryInterval);

    bool Supports(Feature feature) const;
    // Whether the feature moves by steps, one per command, with no stop (VISCA's iris).
    bool InSteps(Feature feature) const;
    // Why the feature is not supported: "the definition has no zoom (ZOOMIN, ZOOMOUT,
    // ZOOMSTOP)", or where the functions are there but one cannot be stopped, "PANLEFT has no
    // stop: neither PANTILTSTOP nor PANLEFT 0".
    std::string Missing(Feature feature) const;

    // The speeds the keys step through, by the camera now driven.
    KeySpeeds Speeds() const;
    // Speeds in -1..1 as the actions take them (pan > 0 right, tilt > 0 up, zoom > 0 in).
    Done Move(float pan, float tilt, float zoom);
    // The frames that Move would send, without sending them.
    actions::Outcome<std::vector<Bytes>> MoveFrames(float pan, float tilt, float zoom);
    Done Stop(bool panTilt, bool zoom);
    // Pan, tilt and zoom, as far as the definition can stop them.
    Done StopAll();
    Done Focus(float velocity);  // > 0 far
    Done Iris(float velocity);   // > 0 open
    Done Preset(PresetAction action, int32_t number);
    Done Home();
    // Asks for the position and reads it; also the last reply from then on. A request that is
    // not `listed` (one of a watch) is counted apart from the frames.
    actions::Outcome<actions::Position> Position(bool listed = true);
    uint64_t UnlistedRequests() const { return unlistedRequests_; }
    Done Menu(MenuKey key);
    // An absolute move: pan and tilt in degrees from the lower end of their ranges, zoom in
    // percent (left where it is when not given).
    Done GoTo(float pan, float tilt, std::optional<float> zoom);
    // Drives camera `address` from then on, one of the definition's addresses (Addresses()):
    // its cameras are loaded again by `loader` for it. Without a loader the address stays.
    using CameraLoader = std::function<std::unique_ptr<Camera>(int32_t address)>;
    void AllowAddressChange(CameraLoader loader);
    Done SetAddress(int32_t address);
    const AddressSpan& Addresses() const { return addresses_; }

    // Reads what the camera sent, for up to `window` (a VISCA completion or error ends the
    // wait), and names it: VISCA replies by name, other bytes as hex. Empty when nothing came.
    std::vector<std::string> CollectReplies(Milliseconds window);
    // Opens a lost line again, at most once a retry interval. What changed, in one line: "line
    // lost: ...; retrying every second", "line back: NAME"; empty when nothing did.
    std::string Tick(TimePoint now);

    const std::string& Label() const { return label_; }
    int32_t Address() const { return address_; }
    const actions::ReopeningLine& Line() const { return *line_; }
    // The last frames, oldest first, and how many have been sent in all.
    const std::deque<SentFrame>& Frames() const { return frames_; }
    uint64_t FramesSent() const { return framesSent_; }
    const std::string& LastReply() const { return lastReply_; }
    const std::string& LastPosition() const { return lastPosition_; }

  private:
    bool Has(std::string_view function) const;
    // What the definition lacks for the feature, in words that name its functions.
    static std::string MissingText(Feature feature);
    actions::ActionError Unsupported(Feature feature) const;
    const char* MenuFunction(MenuKey key) const;
    // Runs an action and records the frames it wrote.
    template <typename Run>
    auto Recorded(Run run);
    void Record(const std::string& function, int32_t parameter, const Bytes& bytes);
    // What arrived, named; `final` once a VISCA completion or error is among it.
    struct Named {
        std::vector<std::string> texts;
        bool final = false;
    };
    Named Name(const Bytes& bytes);

    int32_t address_;
    actions::ReopeningLine* line_;  // owned by lineShared_
    std::shared_ptr<actions::SharedLine> lineShared_;
    std::unique_ptr<actions::CameraActions> actions_;
    std::unique_ptr<Camera> menuCamera_;
    AddressSpan addresses_;
    CameraLoader loader_;
    std::string label_;
    std::map<std::string, int32_t> firstParameters_;  // function name -> its first parameter
    std::deque<SentFrame> frames_;
    uint64_t framesSent_ = 0;
    uint64_t unlistedRequests_ = 0;
    bool lastWasVisca_ = false;
    transport::ViscaSplitter splitter_;
    std::string lastReply_;
    std::string lastPosition_;
    Milliseconds retryInterval_;
    bool announcedLost_ = false;
    std::optional<TimePoint> nextRetry_;
};

}  // namespace velandrix::control

#endif
