// A joystick or gamepad beside the keys, read through the kernel's joystick interface
// (<linux/joystick.h>: records of struct js_event, each an axis's position or a button's state,
// the first ones flagged JS_EVENT_INIT with the state at opening).
//
// The mapping: axis 0 pans (right positive), axis 1 tilts (pushed forward, negative values, is
// up), a third axis (2 unless told) zooms (positive values in). Each position is a velocity: 0
// within a dead zone around the centre, beyond it the rest of the travel scaled to 0..1. The
// three are one velocity, sent through Session::Move, which gives each speed byte in proportion
// over the camera's whole range; a move is sent only when its frames would differ from the ones
// the joystick sent last (or other frames went out since), and at most once a frame interval.
// An axis that comes back into the dead zone stops at once, through Session::Stop as the keys
// stop; button 0 stops pan, tilt and zoom as the space key does, and the sticks then move the
// camera again only once they have all been back in the dead zone. A device that goes away (a
// read error, no such device, the end of the file) stops the axes it moved at once; the keys go
// on working. Nothing is sent while the camera's line is lost; a stop owed goes once it is back.
#ifndef VELANDRIX_CONTROL_JOYSTICK_H
#define VELANDRIX_CONTROL_JOYSTICK_H

#include <linux/joystick.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "control/session.h"

namespace velandrix::control {

// Which of the device's axes and buttons do what.
struct JoystickLayout {
    uint8_t pan = 0;
    uint8_t tilt = 1;
    std::optional<uint8_t> zoom = 2;  // none: the joystick does not zoom
    uint8_t stopButton = 0;
};

// The part of an axis's travel around its centre that moves nothing.
constexpr float kJoystickDeadZone = 0.1f;
// The shortest time between two moves the joystick sends (stops go at once).
constexpr Milliseconds kJoystickFrameInterval{50};

// An axis's position (-32767..32767; -32768 counts as -32767) as a velocity in -1..1.
float AxisVelocity(int16_t position);

// What the joystick's records ask of the camera, sent through the session.
class JoystickControl {
  public:
    JoystickControl(Session& session, JoystickLayout layout,
                    Milliseconds interval = kJoystickFrameInterval)
        : session_(session), layout_(layout), interval_(interval) {}

    // One record of the device, acted on at once where the frame interval allows, else by Tick.
    void Take(const js_event& event, TimePoint now);
    // Sends the move that waited for the frame interval, and a stop that the line did not take
    // once it is back.
    void Tick(TimePoint now);
    // When Tick has a move to send: the end of the frame interval; nothing when none waits.
    std::optional<TimePoint> Due() const;
    // The device is gone: the axes the joystick moved stop at once, and nothing moves from then.
    void Lose(const std::string& reason);

    // The velocity the sticks stand at (pan > 0 right, tilt > 0 up, zoom > 0 in); 0 once lost.
    Velocity Sticks() const;
    bool PanTiltMoving() const { return panTiltMoving_; }
    bool ZoomMoving() const { return zoomMoving_; }
    bool IsLost() const { return lost_.has_value(); }
    // "joystick: pan 0.42 tilt -0.10 zoom 0.00", with what holds it back or went wrong;
    // "joystick lost: PATH: REASON; its moves stopped" once the device is gone (or "not stopped
    // yet" while the line does not take the stops).
    std::string State() const;

  private:
    // Whether a zoom axis is given and the definition can zoom; else that axis is left alone.
    bool Zooms() const;
    void Act(TimePoint now);
    void StopStill(bool panTilt, bool zoom);
    bool Report(const actions::Done& done);

    Session& session_;
    JoystickLayout layout_;
    Milliseconds interval_;
    int16_t pan_ = 0;
    int16_t tilt_ = 0;
    int16_t zoom_ = 0;
    // After the stop button, until every axis has been back in the dead zone.
    bool held_ = false;
    bool panTiltMoving_ = false;
    bool zoomMoving_ = false;
    // The frames of the last move sent, and the count of frames sent once it was.
    std::vector<Bytes> lastMove_;
    uint64_t sentAfterMove_ = 0;
    std::optional<TimePoint> nextMove_;
    bool waiting_ = false;  // a move waits for the frame interval
    std::string problem_;   // why the last command was not done
    std::optional<std::string> lost_;
};

// The device file: opened without blocking, read for whole records as they come.
class JoystickDevice {
  public:
    // The device at `path`, or the reason it cannot be opened (the system's words).
    static common::Result<std::unique_ptr<JoystickDevice>, std::string> Open(
        const std::string& path);
    // The first of FOLDER/js0, js1, ... there is, by number; nothing when there is none.
    static std::optional<std::string> FirstIn(const std::string& folder = "/dev/input");

    ~JoystickDevice();
    JoystickDevice(const JoystickDevice&) = delete;
    JoystickDevice& operator=(const JoystickDevice&) = delete;

    struct Records {
        std::vector<js_event> events;
        std::optional<std::string> lost;  // why the device is gone
    };
    // The records there are now, without waiting; once lost, the device is closed.
    Records Read();
    // The descriptor to wait on; -1 once lost.
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

  private:
    JoystickDevice(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Close();

    int fd_;
    std::string path_;
    // A record that came in parts (a pipe may split one).
    unsigned char partial_[sizeof(js_event)] = {};
    std::size_t partialSize_ = 0;
};

// A device and what its records do, for the tool's loops.
class Joystick {
  public:
    Joystick(std::unique_ptr<JoystickDevice> device, Session& session, JoystickLayout layout)
        : device_(std::move(device)), control_(session, layout) {}

    // Reads what the device sent and acts on it, and sends a move that waited; true when the
    // device was lost just now.
    bool Serve(TimePoint now);
    // How long a loop may wait for the device or its keys before Serve has work: `longest`, or
    // less when a move waits for its frame interval.
    Milliseconds Wait(TimePoint now, Milliseconds longest) const;
    int Fd() const { return device_->Fd(); }
    const std::string& Path() const { return device_->Path(); }
    const JoystickControl& Control() const { return control_; }

  private:
    std::unique_ptr<JoystickDevice> device_;
    JoystickControl control_;
};

}  // namespace velandrix::control

#endif
