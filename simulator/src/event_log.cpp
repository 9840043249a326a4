/*
 * Turns what the simulated camera did into single lines of JSON text. EventJson describes one
 * received frame, the answers to it and the state after it. StateJson describes a state alone
 * under the same main keys, so a reader of the log can treat both sorts of line alike. Both take
 * their state part from StateObject and end in LogLine, which fixes the text style. Details of a
 * recognised frame come in two steps: AddOrigins names the functions behind the bytes, and
 * AddFields adds what the protocol fields read.
 */
#include "simulator/event_log.h"

#include "common/bytes.h"
#include "common/json.h"

namespace velandrix::simulator {
namespace {

using common::Json;

Json UnitsJson(const Units& units) {
    return {{"pan", units.pan}, {"tilt", units.tilt}, {"zoom", units.zoom}};
}

std::string_view LensName(LensMotion motion) {
    switch (motion) {
        case LensMotion::kNear:
            return "near";
        case LensMotion::kFar:
            return "far";
        case LensMotion::kOpening:
            return "opening";
        case LensMotion::kClosing:
            return "closing";
        // A stopped lens leaves the switch and shares the return below it, so every path yields a
        // name.
        case LensMotion::kStopped:
            break;
    }
    return "stopped";
}

// JSON object keys are strings, so a preset's number is written as text: preset 5 gets the key
// "5". The enum value of an axis is its index in state.moving, the same indexing with which
// VirtualCamera::State fills the array.
Json StateObject(const CameraState& state) {
    Json moving = Json::object();
    for (AxisName axis : kAxes) {
        moving[std::string(NameOf(axis))] = state.moving[static_cast<std::size_t>(axis)];
    }
    Json presets = Json::object();
    for (const auto& [number, position] : state.presets) {
        presets[std::to_string(number)] = UnitsJson(position);
    }
    Json flags = Json::object();
    for (const auto& [name, value] : state.flags) {
        flags[name] = value;
    }
    return {{"pan", state.position.pan},      {"tilt", state.position.tilt},
            {"zoom", state.position.zoom},    {"moving", std::move(moving)},
            {"focus", LensName(state.focus)}, {"iris", LensName(state.iris)},
            {"presets", std::move(presets)},  {"flags", std::move(flags)}};
}

// The order of the tests matters: recognition is optional and may only be read after the two early
// returns. An unreadable packet is reported as such whatever its recognition holds.
std::string_view KindName(const FrameEvent& event) {
    if (event.frame.unreadablePacket) {
        return "unreadable";
    }
    if (!event.frame.recognition) {
        return "noise";
    }
    switch (event.frame.recognition->kind) {
        case FrameKind::kAbsolute:
            return "absolute";
        case FrameKind::kRequest:
            return "request";
        case FrameKind::kCommand:
            break;
    }
    return "command";
}

Json OptionalNumber(const std::optional<int32_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// What the fields of the frame's protocol read: its speed bytes, and whether a line of the
// definition builds it.
void AddFields(Json& object, const Recognition& recognition) {
    if (const std::optional<FieldReading>& fields = recognition.fields) {
        object["speeds"] = {{"pan", OptionalNumber(fields->speeds.pan)},
                            {"tilt", OptionalNumber(fields->speeds.tilt)},
                            {"lens", OptionalNumber(fields->speeds.lens)},
                            {"turbo", fields->speeds.turbo}};
    }
    // Written only when false: in a recognised frame, a missing textLine key means that a line of
    // the definition builds it.
    if (!recognition.textLine) {
        object["textLine"] = false;
    }
}

void AddOrigins(Json& object, const Recognition& recognition) {
    // Needs at least one origin. The first one fills the main keys, and the others only appear by
    // function name under "also".
    const FrameOrigin& first = recognition.origins.front();
    object["function"] = first.function;
    object["parameter"] = first.parameter;
    object["address"] = OptionalNumber(first.address);
    if (recognition.origins.size() > 1) {
        Json also = Json::array();
        // Starts at 1 because origin 0 is already logged: with three origins, the array holds the
        // functions of the second and third.
        for (std::size_t i = 1; i < recognition.origins.size(); ++i) {
            also.push_back(recognition.origins[i].function);
        }
        object["also"] = std::move(also);
    }
    if (const std::optional<AbsoluteReading>& reading = recognition.absolute) {
        object["target"] = {{"pan", OptionalNumber(reading->pan)},
                            {"tilt", OptionalNumber(reading->tilt)},
                            {"zoom", OptionalNumber(reading->zoom)}};
        object["counterclockwise"] = reading->counterClockwise;
    }
}

std::string LogLine(const Json& document) {
    return common::JsonText(document, common::JsonStyle::kPlain);
}

}  // namespace

std::string EventJson(const FrameEvent& event, double start) {
    // Times are logged relative to start: a state taken at 12.5 with start 10 gives 2.5. Later
    // replies below use the same scale.
    Json object = {{"time", event.state.time - start},
                   {"kind", KindName(event)},
                   {"bytes", common::HexText(event.frame.bytes)}};
    if (event.frame.recognition) {
        AddOrigins(object, *event.frame.recognition);
    } else {
        // Without a recognition the keys are still written, as null, so that lines keep the same
        // main keys.
        object["function"] = nullptr;
        object["parameter"] = nullptr;
        object["address"] = nullptr;
    }
    Json replies = Json::array();
    for (const Bytes& reply : event.replies) {
        replies.push_back(common::HexText(reply));
    }
    object["accepted"] = event.accepted;
    object["replies"] = std::move(replies);
    // The key is left out when no reply is pending, so readers must not expect it on each line.
    if (!event.later.empty()) {
        Json later = Json::array();
        for (const LaterReply& reply : event.later) {
            later.push_back({{"time", reply.due - start}, {"bytes", common::HexText(reply.bytes)}});
        }
        object["later"] = std::move(later);
    }
    object["state"] = StateObject(event.state);
    if (event.frame.recognition) {
        AddFields(object, *event.frame.recognition);
    }
    return LogLine(object);
}

std::string StateJson(const CameraState& state, double start) {
    return LogLine({{"time", state.time - start},
                    {"kind", "state"},
                    {"bytes", ""},
                    {"function", nullptr},
                    {"parameter", nullptr},
                    {"address", nullptr},
                    {"accepted", false},
                    {"replies", Json::array()},
                    {"state", StateObject(state)}});
}

}  // namespace velandrix::simulator
