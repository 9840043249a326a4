// A camera driven by a definition: it reads the bytes a controller sends, recognises every
// frame the definition builds, moves in device units as a camera would, and says what to answer.
//
//     velandrix::simulator::VirtualCamera camera(std::move(loaded), {}, clock);
//     camera.Receive(bytes.data(), bytes.size(), [&](velandrix::simulator::FrameEvent&& e) {
//         for (const auto& reply : e.replies) line.Write(reply);
//     });
//
// Time comes from the clock given (seconds, from any origin), so that tests can set it.
#ifndef VELANDRIX_SIMULATOR_VIRTUAL_CAMERA_H
#define VELANDRIX_SIMULATOR_VIRTUAL_CAMERA_H

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/camera.h"
#include "interface/frame_recogniser.h"
#include "interface/stream_reader.h"
#include "simulator/motion.h"

namespace velandrix::simulator {

using Bytes = std::vector<uint8_t>;

enum class LensMotion { kStopped, kNear, kFar, kOpening, kClosing };

struct CameraState {
    double time = 0;
    Units position;  // pan, tilt and zoom in device units, rounded
    std::array<bool, 3> moving{};
    LensMotion focus = LensMotion::kStopped;  // kNear (FOCUSIN), kFar (FOCUSOUT)
    LensMotion iris = LensMotion::kStopped;   // kOpening (IRISOPEN), kClosing (IRISCLOSE)
    std::map<int32_t, Units> presets;
    // The functions that neither move nor answer (OSDON, BLC, DAYNIGHT, aux, ...), each with
    // the first parameter of its last frame.
    std::map<std::string, int32_t, std::less<>> flags;
};

struct CameraOptions {
    std::vector<int32_t> addresses = {1};  // the camera addresses it answers to
    Rates rates;
};

// A reply that waits for what the frame started: a VISCA completion once a move has ended.
struct LaterReply {
    double due = 0;  // on the camera's clock
    Bytes bytes;
};

// What one frame (or run of noise) did.
struct FrameEvent {
    ReceivedFrame frame;
    bool accepted = false;          // for an address answered (or a frame every camera takes)
    std::vector<Bytes> replies;     // to send back at once, in order
    std::vector<LaterReply> later;  // to send back at their time, after the replies
    CameraState state;              // after the frame
};

class VirtualCamera {
  public:
    using Clock = std::function<double()>;
    using EventSink = std::function<void(FrameEvent&&)>;

    // `camera` holds the loaded definition.
    VirtualCamera(std::unique_ptr<Camera> camera, CameraOptions options, Clock clock);

    // Reads bytes as they came from the line; one event per frame and noise run completed.
    void Receive(const uint8_t* data, std::size_t count, const EventSink& sink);
    // Hands on the noise bytes held back (a controller that stopped sending).
    void Idle(const EventSink& sink);
    CameraState State() const;
    double Now() const { return clock_(); }
    bool IsVisca() const { return recogniser_.IsVisca(); }

  private:
    void Handle(ReceivedFrame&& frame, const EventSink& sink);
    bool Answers(const std::optional<int32_t>& address) const;
    // The answer of a VISCA camera to the frame of `origin`, the first it answers.
    void AnswerVisca(const Recognition& recognition, const FrameOrigin& origin, FrameEvent& event,
                     double now) const;
    // When the moves to a target under way have ended: now, when none is under way.
    double ArrivalAt(double now) const;
    void Apply(const FrameOrigin& origin, const Recognition& recognition, double now);
    // `speed` is the speed parameter; `bytes` the speed bytes the frame carries where its
    // protocol's fields read them, else null.
    bool ApplyMove(std::string_view function, int32_t speed, const FieldSpeeds* bytes,
                   int32_t address, double now);
    // The moves the protocol's fields read in a frame that a line builds as another function,
    // each at its speed bytes (speed 1 for an axis without).
    void ApplyFieldMoves(const Recognition& recognition, int32_t address, double now);
    void StopAxis(MoveAxis axis, double now);
    void ApplyTemplate(const AbsoluteReading& reading, double now);
    void GoTo(const Units& target, double now);
    // The reply frames of camera `address` to the position request `request`.
    std::vector<Bytes> PositionReplies(double now, int32_t address, const Bytes& request,
                                       const std::optional<AbsoluteReading>& reading) const;
    bool AsksFor(const Bytes& request, AxisName axis) const;
    Units PositionAt(double now) const;
    MovingAxis& AxisOf(AxisName axis) { return axes_[static_cast<std::size_t>(axis)]; }
    // Units a second: at the speed byte where the frame carries one for an axis with a speed
    // range, else at the speed parameter.
    double RateOf(AxisName axis, int32_t speed, const FieldSpeeds* bytes) const;
    double FastestRate(AxisName axis) const;

    std::unique_ptr<Camera> camera_;
    CameraOptions options_;
    Clock clock_;
    FrameRecogniser recogniser_;
    StreamReader reader_;
    std::array<MovingAxis, 3> axes_;
    std::array<std::optional<common::SpeedBytes>, 3> speedBytes_;  // the definition's ranges
    CameraState lens_;  // focus, iris, presets and flags; positions come from axes_
};

}  // namespace velandrix::simulator

#endif
