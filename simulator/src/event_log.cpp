/*
 * Turns frame events and camera states into JSON text, built from string pieces without a JSON
 * library. Object gathers the members. The helpers above the two public functions each give a
 * value or fill an Object, and EventJson and StateJson join them into one line. Both write the
 * same nine members in the same order, so one reader can take either. Nothing is kept between
 * calls.
 */
#include "simulator/event_log.h"

#include <cstdio>

namespace velandrix::simulator {
namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Members added one at a time, in order.
class Object {
  public:
    Object& Raw(std::string_view key, const std::string& json) {
        // `json` goes in as it is, so the caller must pass a complete JSON value; only the key is
        // quoted here. Repeated keys are not looked for.
        members_ += (members_.empty() ? "" : ",") + Quoted(key) + ":" + json;
        return *this;
    }
    Object& Text(std::string_view key, std::string_view text) { return Raw(key, Quoted(text)); }
    Object& Number(std::string_view key, int64_t value) { return Raw(key, std::to_string(value)); }
    Object& Flag(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    std::string Json() const { return "{" + members_ + "}"; }

  private:
    std::string members_;
};

// Fixed to microseconds, so 1.5 gives 1.500000.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string UnitsJson(const Units& units) {
    return Object()
        .Number("pan", units.pan)
        .Number("tilt", units.tilt)
        .Number("zoom", units.zoom)
        .Json();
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
        case LensMotion::kStopped:
            // A stopped lens leaves the switch for the return below, which also answers for a
            // value outside the enumeration.
            break;
    }
    return "stopped";
}

// The maps are walked in key order, presets by number and flags by name, so equal states give
// equal text. An empty map gives {}.
std::string StateObject(const CameraState& state) {
    Object moving;
    for (AxisName axis : kAxes) {
        moving.Flag(NameOf(axis), state.moving[static_cast<std::size_t>(axis)]);
    }
    Object presets;
    for (const auto& [number, position] : state.presets) {
        // JSON keys must be strings, so preset 3 is written under "3".
        presets.Raw(std::to_string(number), UnitsJson(position));
    }
    Object flags;
    for (const auto& [name, value] : state.flags) {
        flags.Number(name, value);
    }
    return Object()
        .Number("pan", state.position.pan)
        .Number("tilt", state.position.tilt)
        .Number("zoom", state.position.zoom)
        .Raw("moving", moving.Json())
        .Text("focus", LensName(state.focus))
        .Text("iris", LensName(state.iris))
        .Raw("presets", presets.Json())
        .Raw("flags", flags.Json())
        .Json();
}

std::string_view KindName(const FrameEvent& event) {
    // Must come before the test for noise: an unreadable packet has no recognition either and
    // would be logged as noise.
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

// A missing value is written as null, which keeps it apart from a real 0.
std::string OptionalNumber(const std::optional<int32_t>& value) {
    return value ? std::to_string(*value) : "null";
}

// Needs at least one origin, as front() is read unchecked. The first origin gives function,
// parameter and address; of the others only the function names are kept, under "also", which is
// left out when there are none.
void AddOrigins(Object& object, const Recognition& recognition) {
    const FrameOrigin& first = recognition.origins.front();
    object.Text("function", first.function)
        .Number("parameter", first.parameter)
        .Raw("address", OptionalNumber(first.address));
    if (recognition.origins.size() > 1) {
        std::string also;
        for (std::size_t i = 1; i < recognition.origins.size(); ++i) {
            also += (also.empty() ? "" : ",") + Quoted(recognition.origins[i].function);
        }
        object.Raw("also", "[" + also + "]");
    }
    if (const std::optional<AbsoluteReading>& reading = recognition.absolute) {
        // An axis the frame does not set is null in the target.
        object.Raw("target", Object()
                                 .Raw("pan", OptionalNumber(reading->pan))
                                 .Raw("tilt", OptionalNumber(reading->tilt))
                                 .Raw("zoom", OptionalNumber(reading->zoom))
                                 .Json());
        object.Flag("counterclockwise", reading->counterClockwise);
    }
}

}  // namespace

// The bytes 0x81 0x01 give "81 01"; no bytes give an empty text.
std::string HexText(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// `start` is on the same clock as the state's time, so the time logged is the seconds since then,
// taken from the state after the frame.
std::string EventJson(const FrameEvent& event, double start) {
    Object object;
    object.Raw("time", Seconds(event.state.time - start))
        .Text("kind", KindName(event))
        .Text("bytes", HexText(event.frame.bytes));
    if (event.frame.recognition) {
        AddOrigins(object, *event.frame.recognition);
    } else {
        // Noise and unreadable packets keep these three keys, so that a reader finds them on every
        // line.
        object.Raw("function", "null").Raw("parameter", "null").Raw("address", "null");
    }
    std::string replies;
    for (const Bytes& reply : event.replies) {
        replies += (replies.empty() ? "" : ",") + Quoted(HexText(reply));
    }
    return object.Flag("accepted", event.accepted)
        .Raw("replies", "[" + replies + "]")
        .Raw("state", StateObject(event.state))
        .Json();
}

// A state line belongs to no frame, so the frame's members are null, empty or false.
std::string StateJson(const CameraState& state, double start) {
    return Object()
        .Raw("time", Seconds(state.time - start))
        .Text("kind", "state")
        .Text("bytes", "")
        .Raw("function", "null")
        .Raw("parameter", "null")
        .Raw("address", "null")
        .Flag("accepted", false)
        .Raw("replies", "[]")
        .Raw("state", StateObject(state))
        .Json();
}

}  // namespace velandrix::simulator
