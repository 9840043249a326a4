// What travels on the MQTT face's topics (docs/mqtt.md): the commands a client publishes to
// BASE/CAMERA/ACTION, read and checked before anything reaches a line, and the retained state
// and bridge records the bridge publishes. JSON by nlohmann-json.
#ifndef VELANDRIX_BRIDGE_MQTT_PAYLOADS_H
#define VELANDRIX_BRIDGE_MQTT_PAYLOADS_H

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "actions/camera_actions.h"
#include "bridge/config.h"

namespace velandrix::bridge {

// A move without timeout_ms stops after this, so that a lost client never leaves a camera
// turning; a timeout_ms may ask for up to kMaxMqttMoveTimeout.
constexpr std::chrono::milliseconds kDefaultMqttMoveTimeout{5000};
constexpr std::chrono::milliseconds kMaxMqttMoveTimeout{600000};
constexpr std::size_t kMaxMqttPayload = 4096;

enum class MqttAction {
    kMove,
    kStop,
    kHome,
    kPresetGoto,
    kPresetSet,
    kPresetClear,
    kAbsolute,
    kFocus,
    kIris,
};

// BASE/CAMERA/LEAF, BASE/bridges/NODE and BASE/bridges/NODE/availability (the bridge's will).
std::string CameraTopic(const MqttConfig& config, const std::string& camera,
                        const std::string& leaf);
std::string BridgeTopic(const MqttConfig& config, const std::string& node);
std::string BridgeAvailabilityTopic(const MqttConfig& config, const std::string& node);
constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";

// The command topics under BASE/CAMERA/, each with its action.
struct MqttCommandTopic {
    const char* leaf;
    MqttAction action;
};
const std::vector<MqttCommandTopic>& MqttCommandTopics();

// One command, checked: only the fields of its action are set.
struct MqttCommand {
    MqttAction action = MqttAction::kStop;
    actions::Velocity velocity;  // move
    bool panTiltGiven = false;   // move: pan or tilt given (0 stops them)
    bool zoomGiven = false;
    std::chrono::milliseconds timeout = kDefaultMqttMoveTimeout;  // move, focus, iris
    float lens = 0;                                               // focus, iris: -1..1
    int32_t preset = 0;                                           // preset/...
    std::string presetName;                                       // preset/set, optional
    actions::AbsoluteTarget target;                               // absolute
};

// Reads the payload of `action`; `spans` bound an absolute move (degrees of pan and tilt, 100
// percent of zoom). The error is one line for the error topic.
Checked<MqttCommand> ReadMqttCommand(MqttAction action, const std::string& payload,
                                     const Degrees& spans);

// What the state topic says of a camera.
struct MqttState {
    std::optional<actions::Position> reply;  // the last position reply
    actions::AbsoluteTarget target;          // else the target of the last absolute move
    bool panTiltMoving = false;
    bool zoomMoving = false;
    bool focusMoving = false;
    bool irisMoving = false;
    std::optional<int32_t> preset;  // the preset last recalled, until the next move
    std::string line = "ok";
    std::string error;  // the last command's error, empty after a command that was done
};
std::string MqttStateJson(const MqttState& state);

// BASE/bridges/NODE: the cameras a bridge serves, and the reverse.
std::string BridgeRecordJson(const std::vector<std::string>& cameras);
std::optional<std::vector<std::string>> ReadBridgeRecord(const std::string& payload);

// The error topic's payload.
std::string MqttErrorJson(const std::string& command, const std::string& message);

}  // namespace velandrix::bridge

#endif
