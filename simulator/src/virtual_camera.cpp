/*
 * Plays a camera that receives control bytes, moves its axes and answers. Receive and Idle pass
 * frames from the reader to Handle, which checks the address, lets Apply change the state,
 * collects the replies and gives one event to the sink. Positions are not stored: axes_ compute
 * them from the clock, while focus, iris, presets and flags live in lens_. Changes must be applied
 * before replies are built, since position replies and arrival times are read from the axes.
 */
#include "simulator/virtual_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "interface/frame_reader.h"
#include "interface/protocol_fields.h"
#include "interface/visca.h"

namespace velandrix::simulator {
namespace {

constexpr std::string_view kHome = "PANTILTHOME";
constexpr std::string_view kPresetSet = "PRESETSET";
constexpr std::string_view kPresetGoTo = "PRESETGOTO";
constexpr std::string_view kPresetClear = "PRESETCLEAR";
constexpr std::string_view kRelativeMove = "SETRELATIVE";
constexpr uint8_t kViscaInquiry = 0x09;
constexpr uint8_t kViscaCamera = 0x04;
constexpr uint8_t kViscaPanTilter = 0x06;

// What a focus or iris move does: lens direction 1 focuses far or opens.
LensMotion LensMotionOf(const MoveFunction& move) {
    if (move.axis == MoveAxis::kFocus) {
        return move.lens > 0 ? LensMotion::kFar : LensMotion::kNear;
    }
    // Any axis other than focus ends up here as iris, so callers may pass only those two.
    return move.lens > 0 ? LensMotion::kOpening : LensMotion::kClosing;
}

// The range attributes of each axis, read as the library reads numbers (up to the first
// character that is no digit).
constexpr std::string_view kRangeNames[][2] = {
    {"PMIN", "PMAX"}, {"TMIN", "TMAX"}, {"ZMIN", "ZMAX"}};

double ReadNumber(const Camera& camera, std::string_view name) {
    const std::string text(AttributeValue(camera, name).value_or("0"));
    // A missing attribute reads as 0, text without leading digits too, and "100x" reads as 100.
    return static_cast<double>(std::strtol(text.c_str(), nullptr, 10));
}

Axis CoreAxis(AxisName axis) {
    // Converts by number, so both enums must keep the same order of axes.
    return static_cast<Axis>(static_cast<int>(axis));
}

float DegreesOn(const Degrees& degrees, AxisName axis) {
    switch (axis) {
        case AxisName::kPan:
            return degrees.pan;
        case AxisName::kTilt:
            return degrees.tilt;
        case AxisName::kZoom:
            break;
    }
    return degrees.zoom;
}

int32_t& UnitOf(Units& units, AxisName axis) {
    return axis == AxisName::kPan ? units.pan : axis == AxisName::kTilt ? units.tilt : units.zoom;
}

Units UnitsOn(AxisName axis, int32_t value) {
    Units units;
    UnitOf(units, axis) = value;
    return units;
}

// Without a range an axis spans the 16 bits of a template value and stops at its ends, since
// no range says that it turns fully: pan 0..65535 over 360 degrees, tilt -32768..32767 over 180
// degrees (0 level), zoom 0..65535 over 100 percent. A pan range of 360 degrees is a full turn.
AxisRange UnrangedAxis(AxisName axis) {
    switch (axis) {
        case AxisName::kPan:
            // The third value is units per step, here per degree: 65535 / 360 is about 182 units.
            // RateOf multiplies by it to turn a rate into units.
            return AxisRange{0, 65535, 65535 / 360.0, false};
        case AxisName::kTilt:
            return AxisRange{-32768, 32767, 65535 / 180.0, false};
        case AxisName::kZoom:
            break;
    }
    return AxisRange{0, 65535, 65535 / 100.0, false};
}

AxisRange RangeOf(Camera& camera, AxisName axis) {
    if (!camera.HasRange(CoreAxis(axis))) {
        return UnrangedAxis(axis);
    }
    AxisRange range;
    const auto& names = kRangeNames[static_cast<std::size_t>(axis)];
    const double first = ReadNumber(camera, names[0]);
    const double last = ReadNumber(camera, names[1]);
    // The camera itself converts both ends to degrees, which gives the scale without repeating its
    // formula here. Only the value of this axis is read back from each conversion.
    const float firstDegrees =
        DegreesOn(camera.ToDegrees(UnitsOn(axis, static_cast<int32_t>(first))), axis);
    const float lastDegrees =
        DegreesOn(camera.ToDegrees(UnitsOn(axis, static_cast<int32_t>(last))), axis);
    const double span = std::abs(static_cast<double>(lastDegrees - firstDegrees));
    // The first end may be the larger one, so the ends are sorted, and the span above is taken as
    // an absolute value.
    range.minimum = std::min(first, last);
    range.maximum = std::max(first, last);
    // If PMIN 0 and PMAX 36000 convert to 0 and 360 degrees, a step is 100 units. Ends that
    // convert to the same angle would divide by zero and get 1 instead.
    range.unitsPerStep = span > 0 ? (range.maximum - range.minimum) / span : 1;
    // Only pan can wrap. The tolerance is needed because the angles are floats, so a full circle
    // may not come out as exactly 360.
    range.wraps = axis == AxisName::kPan && std::abs(span - 360.0) < 1e-3;
    return range;
}

// Unit 0, or the end of the range nearest to it: where the camera starts and where home is.
int32_t ZeroIn(const AxisRange& range) {
    // A range of 100 to 500 gives 100, one of -500 to -100 gives -100, and one that contains 0
    // gives 0.
    return static_cast<int32_t>(std::clamp(0.0, range.minimum, range.maximum));
}

MovingAxis StandingAtZero(const AxisRange& range) {
    return MovingAxis(range, ZeroIn(range));
}

std::array<MovingAxis, 3> AxesOf(Camera& camera) {
    return {StandingAtZero(RangeOf(camera, AxisName::kPan)),
            StandingAtZero(RangeOf(camera, AxisName::kTilt)),
            StandingAtZero(RangeOf(camera, AxisName::kZoom))};
}

// The speed ranges of the definition (PSPEED, TSPEED, ZSPEED), by axis.
std::array<std::optional<common::SpeedBytes>, 3> SpeedBytesOf(const Camera& camera) {
    std::array<std::optional<common::SpeedBytes>, 3> bytes;
    constexpr SpeedAxis kSpeedAxes[] = {SpeedAxis::kPan, SpeedAxis::kTilt, SpeedAxis::kZoom};
    for (AxisName axis : kAxes) {
        const std::size_t index = static_cast<std::size_t>(axis);
        // An axis without a speed range keeps an empty entry, and RateOf then uses the speed
        // parameter instead of the frame's byte.
        if (const std::optional<SpeedRange> range = camera.SpeedsOf(kSpeedAxes[index])) {
            bytes[index] = common::SpeedBytesOf(*range);
        }
    }
    return bytes;
}

// The speed byte of the axis in a frame's fields: pan, tilt, or the lens speed for zoom.
std::optional<int32_t> SpeedByteOn(const FieldSpeeds& speeds, AxisName axis) {
    return axis == AxisName::kPan    ? speeds.pan
           : axis == AxisName::kTilt ? speeds.tilt
                                     : speeds.lens;
}

int32_t Rounded(double units) {
    // Rounds to the nearest unit, with halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. A
    // plain cast would cut towards zero.
    return static_cast<int32_t>(std::lround(units));
}

Bytes ViscaAck(int32_t address) {
    return {visca::ReplyHeader(address), 0x41, 0xFF};
}

Bytes ViscaCompletion(int32_t address) {
    return {visca::ReplyHeader(address), 0x51, 0xFF};
}

Bytes ViscaSyntaxError(int32_t address) {
    return {visca::ReplyHeader(address), 0x60, 0x02, 0xFF};
}

Bytes ViscaPowerOn(int32_t address) {
    return {visca::ReplyHeader(address), 0x50, 0x02, 0xFF};
}

// The address set that leaves the last camera of a chain of `cameras` that got it with `first`.
Bytes ViscaAddressSet(int32_t first, std::size_t cameras) {
    // Each camera in the chain takes one number and passes on the next. With a first address of 1
    // and two cameras, the packet leaves with 3.
    return {visca::CommandHeader(visca::kBroadcast), 0x30,
            static_cast<uint8_t>(first + static_cast<int32_t>(cameras)), 0xFF};
}

Bytes ViscaInterfaceClear() {
    return {visca::CommandHeader(visca::kBroadcast), 0x01, 0x00, 0x01, 0xFF};
}

// The VISCA messages every VISCA camera answers and that change nothing of its state.
bool IsViscaMessage(std::string_view function) {
    return function == visca_messages::kAddressSet || function == visca_messages::kInterfaceClear ||
           function == visca_messages::kPowerInquiry;
}

// Whether a VISCA camera completes the frame only once the move it starts has ended: an
// absolute or relative move, a preset recall, home.
bool CompletesOnArrival(const Recognition& recognition, std::string_view function) {
    // Relative moves are covered by the first test, because the recogniser marks every template
    // match that is no position request as kAbsolute.
    return recognition.kind == FrameKind::kAbsolute || function == kPresetGoTo || function == kHome;
}

}  // namespace

// The argument is empty once it has been moved, so the other members are built from *camera_.
// Members are initialised in the order of their declaration in the class, so camera_ has to be
// declared before those that read it.
VirtualCamera::VirtualCamera(std::unique_ptr<Camera> camera, CameraOptions options, Clock clock)
    : camera_(std::move(camera)),
      options_(std::move(options)),
      clock_(std::move(clock)),
      recogniser_(*camera_),
      reader_(recogniser_),
      axes_(AxesOf(*camera_)),
      speedBytes_(SpeedBytesOf(*camera_)) {}

void VirtualCamera::Receive(const uint8_t* data, std::size_t count, const EventSink& sink) {
    // The lambda holds sink by reference, so it must not be kept beyond this call.
    reader_.Feed(data, count, [&](ReceivedFrame&& frame) { Handle(std::move(frame), sink); });
}

void VirtualCamera::Idle(const EventSink& sink) {
    // Leftover bytes take the same way through Handle as frames do, so they also produce events
    // with a state.
    reader_.FlushNoise([&](ReceivedFrame&& frame) { Handle(std::move(frame), sink); });
}

CameraState VirtualCamera::State() const {
    const double now = clock_();
    // The copy brings focus, iris, presets and flags; time, position and moving are then
    // overwritten with values for this moment. One clock reading serves them all, so they belong
    // together.
    CameraState state = lens_;
    state.time = now;
    state.position = PositionAt(now);
    for (AxisName axis : kAxes) {
        state.moving[static_cast<std::size_t>(axis)] =
            axes_[static_cast<std::size_t>(axis)].MovingAt(now);
    }
    return state;
}

Units VirtualCamera::PositionAt(double now) const {
    Units units;
    for (AxisName axis : kAxes) {
        UnitOf(units, axis) = Rounded(axes_[static_cast<std::size_t>(axis)].PositionAt(now));
    }
    return units;
}

// A frame without an address concerns every camera. The broadcast address counts only on a VISCA
// camera; elsewhere the same number is an ordinary address and must be in the options.
bool VirtualCamera::Answers(const std::optional<int32_t>& address) const {
    if (!address || (IsVisca() && *address == visca::kBroadcast)) {
        return true;
    }
    return std::find(options_.addresses.begin(), options_.addresses.end(), *address) !=
           options_.addresses.end();
}

void VirtualCamera::Handle(ReceivedFrame&& frame, const EventSink& sink) {
    const double now = clock_();
    FrameEvent event;
    if (frame.unreadablePacket) {
        const int32_t address = visca::CommandAddress(frame.bytes[0]);
        event.accepted = Answers(address);
        // A broadcast packet that cannot be read is accepted but gets no error reply, just as
        // AnswerVisca leaves ordinary broadcast commands unanswered.
        if (event.accepted && address != visca::kBroadcast) {
            event.replies.push_back(ViscaSyntaxError(address));
        }
    } else if (frame.recognition) {
        // Fields are filled in before Apply, which takes the speed bytes from them. Values that
        // the recognition already carries are kept.
        if (!frame.recognition->fields) {
            frame.recognition->fields =
                recogniser_.FieldsOf(frame.bytes.data(), frame.bytes.size());
        }
        const Recognition& recognition = *frame.recognition;
        const FrameOrigin* answered = nullptr;
        // The same bytes can stand for several functions, and each one with a matching address is
        // applied, all at the same time now. A later one can therefore replace the motion of an
        // earlier one. Only the first is remembered, for the reply.
        for (const FrameOrigin& origin : recognition.origins) {
            if (Answers(origin.address)) {
                event.accepted = true;
                answered = answered ? answered : &origin;
                Apply(origin, recognition, now);
            }
        }
        // answered is set whenever accepted is true in this branch, so it can be read here. A
        // request without an address is answered as camera 1.
        if (event.accepted && recognition.kind == FrameKind::kRequest) {
            event.replies = PositionReplies(now, answered->address.value_or(1), frame.bytes,
                                            recognition.absolute);
        } else if (event.accepted && IsVisca() && answered->address) {
            AnswerVisca(recognition, *answered, event, now);
        }
    }
    // The frame is moved only now, because recognition and answered point into it. Nothing after
    // this line may use them.
    event.frame = std::move(frame);
    // State reads the clock again, so the time in the event can be a little later than now.
    event.state = State();
    sink(std::move(event));
}

void VirtualCamera::AnswerVisca(const Recognition& recognition, const FrameOrigin& origin,
                                FrameEvent& event, double now) const {
    const int32_t address = *origin.address;
    const bool broadcast = address == visca::kBroadcast;
    // Address set and interface clear come before the broadcast test, since they are answered even
    // when sent to all cameras. Other broadcast commands end there without a reply.
    if (origin.function == visca_messages::kAddressSet) {
        event.replies = {ViscaAddressSet(origin.parameter, options_.addresses.size())};
    } else if (origin.function == visca_messages::kInterfaceClear) {
        event.replies = {broadcast ? ViscaInterfaceClear() : ViscaCompletion(address)};
    } else if (broadcast) {
        return;
    } else if (origin.function == visca_messages::kPowerInquiry) {
        event.replies = {ViscaPowerOn(address)};
    } else if (CompletesOnArrival(recognition, origin.function) && ArrivalAt(now) > now) {
        // The ack goes out at once and the completion is due when the last axis arrives. If
        // nothing has to travel, ArrivalAt returns now and both replies are sent together in the
        // last branch.
        event.replies = {ViscaAck(address)};
        event.later = {LaterReply{ArrivalAt(now), ViscaCompletion(address)}};
    } else {
        event.replies = {ViscaAck(address), ViscaCompletion(address)};
    }
}

double VirtualCamera::ArrivalAt(double now) const {
    double arrival = now;
    for (const MovingAxis& axis : axes_) {
        // An axis without a target, or one that arrived earlier, counts as now, so the result is
        // never before now. With now 10, pan arriving at 12.5 and tilt at 11, the result is 12.5.
        arrival = std::max(arrival, axis.ArrivesAt().value_or(now));
    }
    return arrival;
}

void VirtualCamera::Apply(const FrameOrigin& origin, const Recognition& recognition, double now) {
    const std::string_view function = origin.function;
    if (recognition.kind == FrameKind::kRequest || IsViscaMessage(function)) {
        return;
    }
    // The absolute reading belongs to one function only. Another origin with the same bytes fails
    // this test and is handled as a command below.
    if (recognition.absolute && recognition.absolute->function == function) {
        ApplyTemplate(*recognition.absolute, now);
        return;
    }
    const FieldSpeeds* bytes = recognition.fields ? &recognition.fields->speeds : nullptr;
    // Moves are tried first; false means that the function is no move and the tests below decide.
    // A missing address is taken as camera 1.
    if (ApplyMove(function, origin.parameter, bytes, origin.address.value_or(1), now)) {
        return;
    }
    if (const std::optional<MoveAxis> stopped = AxisStoppedBy(function)) {
        StopAxis(*stopped, now);
    } else if (function == kHome) {
        // Starts from the present position so that zoom gets its own value as target: home leaves
        // the zoom where it is, but ends a zoom move that is under way.
        Units home = PositionAt(now);
        home.pan = ZeroIn(AxisOf(AxisName::kPan).Range());
        home.tilt = ZeroIn(AxisOf(AxisName::kTilt).Range());
        GoTo(home, now);
    } else if (function == kPresetSet) {
        lens_.presets[origin.parameter] = PositionAt(now);
    } else if (function == kPresetGoTo) {
        const auto preset = lens_.presets.find(origin.parameter);
        // Recalling a preset that was never set changes nothing, and motion under way goes on.
        if (preset != lens_.presets.end()) {
            GoTo(preset->second, now);
        }
    } else if (function == kPresetClear) {
        lens_.presets.erase(origin.parameter);
    } else {
        // Every function not handled above is remembered with its latest parameter, which is how
        // it shows up in the logged state.
        lens_.flags[std::string(function)] = origin.parameter;
        ApplyFieldMoves(recognition, origin.address.value_or(1), now);
    }
}

// A line of another function whose bytes are a move of the protocol (Pelco-D's OSDLEFT is pan
// left at 20 hex) moves the camera as its fields say, as a camera does outside its menu.
void VirtualCamera::ApplyFieldMoves(const Recognition& recognition, int32_t address, double now) {
    if (!recognition.fields) {
        return;
    }
    const FieldReading& fields = *recognition.fields;
    for (std::size_t i = 0; i < fields.actionCount; ++i) {
        // Speed 1 skips the stop test in ApplyMove, which is meant for parameter 0. It sets the
        // rate only where no speed byte can be used.
        ApplyMove(fields.actions[i].function, 1, &fields.speeds, address, now);
    }
}

bool VirtualCamera::ApplyMove(std::string_view function, int32_t speed, const FieldSpeeds* bytes,
                              int32_t address, double now) {
    const MoveFunction* move = FindMove(function);
    if (move == nullptr) {
        return false;
    }
    // A definition without stop lines stops a move with its own parameter 0 (VCL's FOCUSIN 0).
    if (speed == 0) {
        // Asks how a move at speed 1 is stopped. Only if the answer is this same function with
        // parameter 0 does the frame stop the axis; otherwise speed 0 is treated as a move below
        // and RateOf decides its rate.
        const std::optional<MoveStop> stop = camera_->StopOf(function, 1, address);
        if (stop && stop->function == function && stop->parameter == 0) {
            StopAxis(move->axis, now);
            return true;
        }
    }
    switch (move->axis) {
        case MoveAxis::kPanTilt:
            // Both axes get a new rate from the direction factors. A factor of 0 gives rate 0, so
            // a move along one axis halts the other.
            AxisOf(AxisName::kPan).Move(now, move->pan * RateOf(AxisName::kPan, speed, bytes));
            AxisOf(AxisName::kTilt).Move(now, move->tilt * RateOf(AxisName::kTilt, speed, bytes));
            break;
        case MoveAxis::kZoom:
            AxisOf(AxisName::kZoom).Move(now, move->lens * RateOf(AxisName::kZoom, speed, bytes));
            break;
        case MoveAxis::kFocus:
            lens_.focus = LensMotionOf(*move);
            break;
        case MoveAxis::kIris:
            lens_.iris = LensMotionOf(*move);
            break;
    }
    return true;
}

void VirtualCamera::StopAxis(MoveAxis axis, double now) {
    switch (axis) {
        case MoveAxis::kPanTilt:
            AxisOf(AxisName::kPan).Stop(now);
            AxisOf(AxisName::kTilt).Stop(now);
            break;
        case MoveAxis::kZoom:
            AxisOf(AxisName::kZoom).Stop(now);
            break;
        case MoveAxis::kFocus:
            lens_.focus = LensMotion::kStopped;
            break;
        case MoveAxis::kIris:
            lens_.iris = LensMotion::kStopped;
            break;
    }
}

void VirtualCamera::ApplyTemplate(const AbsoluteReading& reading, double now) {
    if (reading.function == kRelativeMove) {
        // Steps from where the camera is, as signed 16-bit values.
        Units target = PositionAt(now);
        // The cast makes the upper half of the raw values negative: 0xFFF6 becomes -10. A missing
        // value adds nothing. The sum may leave the range, since MoveTo brings the target back by
        // wrapping or clamping.
        target.pan += static_cast<int16_t>(reading.rawPan.value_or(0));
        target.tilt += static_cast<int16_t>(reading.rawTilt.value_or(0));
        GoTo(target, now);
        return;
    }
    const std::optional<int32_t> values[] = {reading.pan, reading.tilt, reading.zoom};
    for (AxisName axis : kAxes) {
        // An axis that the template does not carry is left alone and continues its motion, unlike
        // in GoTo, which gives all three axes a new target.
        if (const std::optional<int32_t>& value = values[static_cast<std::size_t>(axis)]) {
            // Only a counterclockwise pan is forced to go down. In all other cases the empty value
            // lets MoveTo pick the shorter way, which matters only on an axis that wraps.
            const std::optional<bool> downwards = axis == AxisName::kPan && reading.counterClockwise
                                                      ? std::optional(true)
                                                      : std::nullopt;
            AxisOf(axis).MoveTo(now, *value, FastestRate(axis), downwards);
        }
    }
}

void VirtualCamera::GoTo(const Units& target, double now) {
    // UnitOf hands out a changeable reference and so cannot take the const target.
    Units copy = target;
    for (AxisName axis : kAxes) {
        AxisOf(axis).MoveTo(now, UnitOf(copy, axis), FastestRate(axis));
    }
}

double VirtualCamera::RateOf(AxisName axis, int32_t speed, const FieldSpeeds* bytes) const {
    const std::size_t index = static_cast<std::size_t>(axis);
    const std::optional<int32_t> speedByte =
        bytes ? SpeedByteOn(*bytes, axis) : std::optional<int32_t>();
    // The frame's speed byte is used only when the definition has a speed range to scale it by;
    // failing either, the speed parameter selects the rate.
    const double rate = speedBytes_[index] && speedByte
                            ? options_.rates.RateOfByte(axis, *speedBytes_[index], *speedByte)
                            : options_.rates.RateOf(axis, speed);
    // Rates are given in steps and the axis works in units: a rate of 10 at 100 units per step
    // gives 1000 units.
    return rate * axes_[index].Range().unitsPerStep;
}

double VirtualCamera::FastestRate(AxisName axis) const {
    // Moves to a target run at the top rate of each axis separately, so axes may arrive at
    // different times. ArrivalAt therefore waits for the slowest.
    return options_.rates.Fastest(axis) *
           axes_[static_cast<std::size_t>(axis)].Range().unitsPerStep;
}

// A VISCA inquiry (8x 09 cc ...) asks the pan-tilter (cc 06) for pan and tilt, the camera
// (cc 04) for zoom; any other position request is answered with every reply template, but for
// a request of one query per reply (PositionReplies).
bool VirtualCamera::AsksFor(const Bytes& request, AxisName axis) const {
    // The size test must come before the bytes are read. Returning true means no restriction, so a
    // frame that is not an inquiry gets the replies for all axes.
    if (!IsVisca() || request.size() < 3 || request[1] != kViscaInquiry) {
        return true;
    }
    if (request[2] == kViscaPanTilter) {
        return axis != AxisName::kZoom;
    }
    // The camera is asked for zoom alone; an inquiry to any other part falls back to all axes.
    return request[2] != kViscaCamera || axis == AxisName::kZoom;
}

std::vector<Bytes> VirtualCamera::PositionReplies(
    double now, int32_t address, const Bytes& request,
    const std::optional<AbsoluteReading>& reading) const {
    const Units position = PositionAt(now);
    std::vector<Bytes> replies;
    for (AxisName axis : kAxes) {
        if (!AsksFor(request, axis)) {
            continue;
        }
        if (const std::optional<Frame> frame =
                PositionReplyFrame(*camera_, CoreAxis(axis), position, address)) {
            Bytes bytes = frame->ToVector();
            // A definition may report several axes in one frame, and then the loop builds the same
            // bytes for each of them. Comparing whole frames keeps that reply from being sent more
            // than once. An axis without a reply frame adds nothing.
            if (std::find(replies.begin(), replies.end(), bytes) == replies.end()) {
                replies.push_back(std::move(bytes));
            }
        }
    }
    // A request of several frames, one for each reply (Pelco-D's queries 51, 53 and 55 for pan,
    // tilt and zoom): each frame is one query, answered by its own reply, in the same order.
    if (reading && reading->parts > 1 && reading->parts == replies.size()) {
        // part counts from 0: with three parts and three replies, part 1 gets the second reply. If
        // the counts differ, frames and replies cannot be paired, so all replies are returned.
        return {std::move(replies[reading->part])};
    }
    return replies;
}

}  // namespace velandrix::simulator
