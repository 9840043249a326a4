/*
 * Checks what clients publish and writes what the bridge publishes, with the topic names for both.
 * ReadMqttCommand limits the payload's size and hands it to the reader for its action, which gives
 * either a filled MqttCommand or one line of error text. The readers parse without exceptions and
 * look at a value's type before they convert it, so bad input ends as an error text. Outgoing
 * records are built as Json values and turned into text by JsonText. Nothing is kept between calls
 * but the constant topic table.
 */
#include "mqtt_payloads.h"

#include <cmath>
#include <set>

#include "common/json.h"
#include "request_log.h"

namespace velandrix::bridge {
namespace {

using common::Json;
using common::JsonStyle;
using common::JsonText;
using json = nlohmann::json;  // what clients send is read as it is

// A JSON object, or nothing for anything else (an empty payload, text, an array).
std::optional<json> ReadObject(const std::string& payload) {
    // With the last argument false, malformed text gives a discarded value instead of an
    // exception, so the test below catches it together with arrays, numbers and strings.
    json value = json::parse(payload, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// Gives the first key that is not known, so that a misspelt key is refused and not silently
// ignored. The library keeps object keys sorted, so {"zom": 1, "pann": 1} reports "pann".
std::optional<std::string> UnknownKey(const json& object, const std::set<std::string>& known) {
    for (const auto& [key, value] : object.items()) {
        if (known.count(key) == 0) {
            return key;
        }
    }
    return std::nullopt;
}

// A number within low..high under `key`, absent (nothing), or `bad` set.
std::optional<float> Number(const json& object, const char* key, double low, double high,
                            bool& bad) {
    // `bad` is set but never cleared here, so a caller can pass one flag through several calls and
    // test it once at the end. A key that holds null counts as present and is bad.
    if (!object.contains(key)) {
        return std::nullopt;
    }
    const json& value = object.at(key);
    // The type test has to come first, because get<double>() throws on a string or an object.
    // Integers count as numbers, and both ends of the range are accepted.
    if (!value.is_number() || value.get<double>() < low || value.get<double>() > high) {
        bad = true;
        return std::nullopt;
    }
    return value.get<float>();
}

// In these readers a returned std::string is the error and the other type is the value, which is
// why literals are wrapped in std::string.
Checked<std::chrono::milliseconds> Timeout(const json& object) {
    if (!object.contains("timeout_ms")) {
        return kDefaultMqttMoveTimeout;
    }
    const json& value = object.at("timeout_ms");
    // Only integers pass: 1000 is accepted, while 1000.0, "1000", 0 and 600001 are refused. The
    // limit in the message is taken from the constant, so the two stay in step.
    if (!value.is_number_integer() || value.get<int64_t>() < 1 ||
        value.get<int64_t>() > kMaxMqttMoveTimeout.count()) {
        return std::string("timeout_ms must be a whole number of milliseconds from 1 to ") +
               std::to_string(kMaxMqttMoveTimeout.count());
    }
    return std::chrono::milliseconds(value.get<int64_t>());
}

// A client's key as the message shows it: printable and short, so that it stays one line.
std::string Unknown(const std::string& key) {
    constexpr std::size_t kShown = 64;
    // The cut is made on the raw key, before Printable: a key of 70 bytes shows its first 64 and
    // then "...", one of exactly 64 is shown whole.
    return "unknown key \"" + Printable(key.substr(0, kShown)) +
           (key.size() > kShown ? "...\"" : "\"");
}

// {"pan": -0.5} becomes velocity -0.5, 0, 0 with panTiltGiven true, zoomGiven false and the
// default timeout of 5000 ms.
Checked<MqttCommand> ReadMove(const std::string& payload) {
    const std::optional<json> object = ReadObject(payload);
    if (!object) {
        return std::string("give a JSON object such as {\"pan\": -0.5, \"timeout_ms\": 1000}");
    }
    if (const auto key = UnknownKey(*object, {"pan", "tilt", "zoom", "timeout_ms"})) {
        return Unknown(*key);
    }
    bool bad = false;
    const std::optional<float> pan = Number(*object, "pan", -1, 1, bad);
    const std::optional<float> tilt = Number(*object, "tilt", -1, 1, bad);
    const std::optional<float> zoom = Number(*object, "zoom", -1, 1, bad);
    if (bad) {
        return std::string("pan, tilt and zoom are numbers from -1 to 1");
    }
    // This asks whether an axis is present, not whether it is other than zero: {"pan": 0} is a
    // valid command, {"timeout_ms": 1000} alone is not.
    if (!pan && !tilt && !zoom) {
        return std::string("give pan, tilt or zoom");
    }
    const Checked<std::chrono::milliseconds> timeout = Timeout(*object);
    if (!timeout) {
        return timeout.GetError();
    }
    MqttCommand command;
    command.action = MqttAction::kMove;
    // An absent axis becomes 0 here just like one given as 0, so the two flags below have to carry
    // the difference.
    command.velocity = actions::Velocity{pan.value_or(0), tilt.value_or(0), zoom.value_or(0)};
    // Tests the optionals, not their numbers, so a pan of 0 still sets the flag.
    command.panTiltGiven = pan || tilt;
    command.zoomGiven = zoom.has_value();
    command.timeout = timeout.Value();
    return command;
}

Checked<MqttCommand> ReadLens(MqttAction action, const std::string& payload) {
    const std::optional<json> object = ReadObject(payload);
    if (!object) {
        return std::string("give a JSON object such as {\"velocity\": 0.5}");
    }
    if (const auto key = UnknownKey(*object, {"velocity", "timeout_ms"})) {
        return Unknown(*key);
    }
    bool bad = false;
    const std::optional<float> velocity = Number(*object, "velocity", -1, 1, bad);
    // Unlike the axes of a move, velocity is required, so a missing one gets the same message as
    // one out of range. 0 is accepted.
    if (bad || !velocity) {
        return std::string("velocity is a number from -1 to 1");
    }
    const Checked<std::chrono::milliseconds> timeout = Timeout(*object);
    if (!timeout) {
        return timeout.GetError();
    }
    MqttCommand command;
    command.action = action;
    command.lens = *velocity;
    command.timeout = timeout.Value();
    return command;
}

// Takes 0 to 65535 and gives nothing for the rest, such as -1, 65536, 3.0 or "3". A discarded
// parse result is no integer either, so it may be passed in.
std::optional<int32_t> WholeNumber(const json& value) {
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 65535) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value.get<int64_t>());
}

// A preset number alone (`3`); preset/set also takes {"number": 3, "name": "door"}.
Checked<MqttCommand> ReadPreset(MqttAction action, const std::string& payload) {
    // Parsed directly and not with ReadObject, since a bare number is valid here. Malformed text
    // is neither a number nor an object and so falls through to the preset number error.
    const json value = json::parse(payload, nullptr, false);
    MqttCommand command;
    command.action = action;
    std::optional<int32_t> number = WholeNumber(value);
    // For preset/goto and preset/clear an object is not opened, so {"number": 3} leaves `number`
    // empty and is refused.
    if (action == MqttAction::kPresetSet && value.is_object()) {
        if (const auto key = UnknownKey(value, {"number", "name"})) {
            return Unknown(*key);
        }
        // Must stay ahead of the value() call below, which supplies a default for a missing name
        // but throws when the name has another type.
        if (value.contains("name") && !value.at("name").is_string()) {
            return std::string("name is a string");
        }
        number = value.contains("number") ? WholeNumber(value.at("number")) : std::nullopt;
        command.presetName = value.value("name", "");
    }
    if (!number) {
        return std::string("give a preset number, such as 3");
    }
    command.preset = *number;
    return command;
}

// The upper ends come from `spans`: with a pan span of 360, a pan of 360 is accepted and 361
// refused.
Checked<MqttCommand> ReadAbsolute(const std::string& payload, const Degrees& spans) {
    const std::optional<json> object = ReadObject(payload);
    if (!object) {
        return std::string("give a JSON object such as {\"pan\": 90, \"tilt\": 10, \"zoom\": 50}");
    }
    if (const auto key = UnknownKey(*object, {"pan", "tilt", "zoom"})) {
        return Unknown(*key);
    }
    MqttCommand command;
    command.action = MqttAction::kAbsolute;
    const std::pair<const char*, float> axes[] = {
        {"pan", spans.pan}, {"tilt", spans.tilt}, {"zoom", spans.zoom}};
    // Runs parallel to `axes`, so one index picks an axis's name, its span and the field it fills;
    // both arrays must keep the same order.
    std::optional<float>* values[] = {&command.target.pan, &command.target.tilt,
                                      &command.target.zoom};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // A fresh flag for each axis, so that the error can name the axis and its own range.
        bool bad = false;
        *values[axis] = Number(*object, axes[axis].first, 0, axes[axis].second, bad);
        if (bad) {
            char span[32];
            // %g drops trailing zeros, so the message says 360 and not 360.000000.
            std::snprintf(span, sizeof span, "%g", axes[axis].second);
            return std::string(axes[axis].first) + " must be a number from 0 to " + span;
        }
    }
    if (command.target.pan.has_value() != command.target.tilt.has_value()) {
        return std::string("give pan and tilt together");
    }
    // Pan and tilt are both present or both absent by now, so testing pan is enough. Zoom alone is
    // a valid move.
    if (!command.target.pan && !command.target.zoom) {
        return std::string("give pan and tilt (degrees), zoom (percent) or both");
    }
    return command;
}

// An unknown value is written as null, so its key stays in the record and readers find the same
// keys each time.
Json Optional(const std::optional<float>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json Optional(const std::optional<int32_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

// Joins the parts with slashes as they are: base "ptz", camera "door" and leaf "move" give
// "ptz/door/move".
std::string CameraTopic(const MqttConfig& config, const std::string& camera,
                        const std::string& leaf) {
    return config.baseTopic + "/" + camera + "/" + leaf;
}

std::string BridgeTopic(const MqttConfig& config, const std::string& node) {
    return config.baseTopic + "/bridges/" + node;
}

std::string BridgeAvailabilityTopic(const MqttConfig& config, const std::string& node) {
    return BridgeTopic(config, node) + "/availability";
}

// Built at the first call and kept until the program ends, so callers may hold the reference. The
// preset leaves span two topic levels, which matters to code that splits topics or subscribes with
// a one-level wildcard.
const std::vector<MqttCommandTopic>& MqttCommandTopics() {
    static const std::vector<MqttCommandTopic> topics = {
        {"move", MqttAction::kMove},
        {"stop", MqttAction::kStop},
        {"home", MqttAction::kHome},
        {"preset/goto", MqttAction::kPresetGoto},
        {"preset/set", MqttAction::kPresetSet},
        {"preset/clear", MqttAction::kPresetClear},
        {"absolute", MqttAction::kAbsolute},
        {"focus", MqttAction::kFocus},
        {"iris", MqttAction::kIris},
    };
    return topics;
}

Checked<MqttCommand> ReadMqttCommand(MqttAction action, const std::string& payload,
                                     const Degrees& spans) {
    // Comes before any parsing: 4096 bytes pass, 4097 do not. The message spells the limit out by
    // hand and has to change with kMaxMqttPayload.
    if (payload.size() > kMaxMqttPayload) {
        return std::string("the payload is larger than 4 KiB");
    }
    switch (action) {
        case MqttAction::kMove:
            return ReadMove(payload);
        case MqttAction::kFocus:
        case MqttAction::kIris:
            return ReadLens(action, payload);
        case MqttAction::kPresetGoto:
        case MqttAction::kPresetSet:
        case MqttAction::kPresetClear:
            return ReadPreset(action, payload);
        case MqttAction::kAbsolute:
            return ReadAbsolute(payload, spans);
        case MqttAction::kStop:
            break;  // a stop is never refused, whatever it carries
        case MqttAction::kHome:
            // An empty optional is unequal to any value, so this one comparison refuses malformed
            // text and arrays as well as objects with keys in them.
            if (!payload.empty() && ReadObject(payload) != json::object()) {
                return std::string("give an empty payload or {}");
            }
            break;
    }
    MqttCommand command;
    command.action = action;
    return command;
}

std::string MqttStateJson(const MqttState& state) {
    // These start as null and keep their keys in the record when neither a reply nor a target is
    // known.
    Json position[3] = {nullptr, nullptr, nullptr};
    Json units = nullptr;
    Json source = nullptr;
    // A reply wins as a whole: an axis it lacks is written as null and not filled in from the
    // target.
    if (state.reply) {
        position[0] = Optional(state.reply->pan);
        position[1] = Optional(state.reply->tilt);
        position[2] = Optional(state.reply->zoom);
        units = {{"pan", Optional(state.reply->units.pan)},
                 {"tilt", Optional(state.reply->units.tilt)},
                 {"zoom", Optional(state.reply->units.zoom)}};
        source = "reply";
    } else if (state.target.pan || state.target.zoom) {
        // Reached without a reply, when the target has pan or zoom. Units stay null, since they
        // come with a reply only.
        position[0] = Optional(state.target.pan);
        position[1] = Optional(state.target.tilt);
        position[2] = Optional(state.target.zoom);
        source = "target";
    }
    Json out = {{"pan", position[0]}, {"tilt", position[1]}, {"zoom", position[2]}};
    out["units"] = units;
    out["source"] = source;
    out["moving"] = {{"pan_tilt", state.panTiltMoving},
                     {"zoom", state.zoomMoving},
                     {"focus", state.focusMoving},
                     {"iris", state.irisMoving}};
    out["preset"] = Optional(state.preset);
    out["line"] = state.line;
    out["error"] = state.error.empty() ? Json(nullptr) : Json(state.error);
    return JsonText(out, JsonStyle::kPlain);
}

std::string BridgeRecordJson(const std::vector<std::string>& cameras) {
    return JsonText(Json{{"cameras", cameras}}, JsonStyle::kPlain);
}

// Gives nothing when the payload is no record, which includes the empty payload that clears a
// retained MQTT message. {"cameras": []} is a record and gives an empty list, so callers can tell
// the two apart.
std::optional<std::vector<std::string>> ReadBridgeRecord(const std::string& payload) {
    const std::optional<json> object = ReadObject(payload);
    if (!object || !object->contains("cameras") || !object->at("cameras").is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> cameras;
    for (const json& name : object->at("cameras")) {
        // Entries that are not strings are skipped without refusing the rest: ["door", 7] gives
        // "door".
        if (name.is_string()) {
            cameras.push_back(name.get<std::string>());
        }
    }
    return cameras;
}

// Goes through Json and is not joined by hand, because messages can hold quotes, as the one for an
// unknown key does.
std::string MqttErrorJson(const std::string& command, const std::string& message) {
    return JsonText(Json{{"command", command}, {"error", message}}, JsonStyle::kPlain);
}

}  // namespace velandrix::bridge
