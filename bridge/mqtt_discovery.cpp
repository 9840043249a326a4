/*
 * Builds the retained messages by which Home Assistant learns of a camera's buttons, sensors and
 * preset list over MQTT. DescribeCamera reduces a camera's actions to a few flags and its preset
 * numbers; DiscoveryMessages then walks the fixed table from Entities, asks each row whether the
 * camera has it, and joins the row's own keys to those of CommonKeys. A row that does not apply
 * still yields a message, with an empty payload, which clears what the broker retained on that
 * topic once it is published. Nothing is sent from here: the messages are returned to the caller.
 */
#include "mqtt_discovery.h"

#include <functional>

#include "common/json.h"

#include "mqtt_payloads.h"

namespace velandrix::bridge {
namespace {

using actions::Action;
using json = common::Json;

// Discovery's node and object ids take letters, digits, "_" and "-" only.
std::string IdText(const std::string& text) {
    // A name such as front.door becomes front_door. The cast keeps bytes above 127 from reaching
    // isalnum as negative values, for which its behaviour is undefined.
    std::string id = text;
    for (char& c : id) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') {
            c = '_';
        }
    }
    return id;
}

json ShortMove(float pan, float tilt, float zoom) {
    json move = json::object();
    for (const auto& [key, value] :
         {std::pair<const char*, float>{"pan", pan}, {"tilt", tilt}, {"zoom", zoom}}) {
        // An axis at 0 is left out, so that the command names only the axes the button moves: Up
        // carries tilt and timeout_ms but neither pan nor zoom.
        if (value != 0) {
            move[key] = value;
        }
    }
    move["timeout_ms"] = kButtonMoveMs;
    return move;
}

// One entity: its component, object id and the keys of its kind; `offered` says whether the
// camera has it.
struct Entity {
    const char* component;
    const char* object;
    std::function<bool(const AnnouncedCamera&)> offered;
    std::function<json(const MqttConfig&, const AnnouncedCamera&)> keys;
};

json Button(const MqttConfig& config, const AnnouncedCamera& camera, const char* name,
            const char* leaf, const json& press) {
    return {{"name", name},
            {"command_topic", CameraTopic(config, camera.name, leaf)},
            {"payload_press", common::JsonText(press, common::JsonStyle::kPlain)}};
}

// Directions are -1, 0 or 1 and are scaled by kButtonSpeed per axis, so a diagonal button moves
// pan and tilt at the full button speed each.
json DirectionButton(const MqttConfig& config, const AnnouncedCamera& camera, const char* name,
                     float pan, float tilt, float zoom) {
    return Button(config, camera, name, "move",
                  ShortMove(pan * kButtonSpeed, tilt * kButtonSpeed, zoom * kButtonSpeed));
}

json Sensor(const MqttConfig& config, const AnnouncedCamera& camera, const char* name,
            const char* key, const char* unit) {
    return {{"name", name},
            {"state_topic", CameraTopic(config, camera.name, "state")},
            {"value_template", std::string("{{ value_json.") + key + " }}"},
            {"unit_of_measurement", unit},
            {"state_class", "measurement"},
            {"suggested_display_precision", 1}};
}

const std::vector<Entity>& Entities() {
    const auto panTilt = [](const AnnouncedCamera& c) { return c.panTilt; };
    const auto zoom = [](const AnnouncedCamera& c) { return c.zoom; };
    // The inner lambda copies its values, because the table outlives this call; the name stays a
    // pointer, which holds for the string literals used below.
    const auto direction = [](const char* name, float pan, float tilt) {
        return [name, pan, tilt](const MqttConfig& config, const AnnouncedCamera& camera) {
            return DirectionButton(config, camera, name, pan, tilt, 0);
        };
    };
    // Built once, on the first call, and shared by all cameras: what differs is decided by
    // `offered` and `keys` at each use. The object ids go into topics and unique ids, so changing
    // one makes a new entity and leaves the old topic retained on the broker.
    static const std::vector<Entity> entities = {
        {"button", "up", panTilt, direction("Up", 0, 1)},
        {"button", "down", panTilt, direction("Down", 0, -1)},
        {"button", "left", panTilt, direction("Left", -1, 0)},
        {"button", "right", panTilt, direction("Right", 1, 0)},
        {"button", "up_left", panTilt, direction("Up left", -1, 1)},
        {"button", "up_right", panTilt, direction("Up right", 1, 1)},
        {"button", "down_left", panTilt, direction("Down left", -1, -1)},
        {"button", "down_right", panTilt, direction("Down right", 1, -1)},
        {"button", "zoom_in", zoom,
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return DirectionButton(config, camera, "Zoom in", 0, 0, 1);
         }},
        {"button", "zoom_out", zoom,
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return DirectionButton(config, camera, "Zoom out", 0, 0, -1);
         }},
        {"button", "stop", [](const AnnouncedCamera& c) { return c.stop; },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return Button(config, camera, "Stop", "stop", json::object());
         }},
        {"button", "home", [](const AnnouncedCamera& c) { return c.home; },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return Button(config, camera, "Home", "home", json::object());
         }},
        {"select", "preset", [](const AnnouncedCamera& c) { return !c.presets.empty(); },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             json options = json::array();
             for (const int32_t number : camera.presets) {
                 // Options are text, and the chosen one is what is sent to preset/goto; the
                 // state's preset has to render to the same text to be shown as selected.
                 options.push_back(std::to_string(number));
             }
             return json{{"name", "Preset"},
                         {"command_topic", CameraTopic(config, camera.name, "preset/goto")},
                         {"options", options},
                         {"state_topic", CameraTopic(config, camera.name, "state")},
                         {"value_template", "{{ value_json.preset }}"}};
         }},
        {"sensor", "pan", [](const AnnouncedCamera& c) { return c.panTiltPosition; },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return Sensor(config, camera, "Pan", "pan", "°");
         }},
        {"sensor", "tilt", [](const AnnouncedCamera& c) { return c.panTiltPosition; },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return Sensor(config, camera, "Tilt", "tilt", "°");
         }},
        {"sensor", "zoom", [](const AnnouncedCamera& c) { return c.zoomPosition; },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             return Sensor(config, camera, "Zoom", "zoom", "%");
         }},
        {"binary_sensor", "moving", [](const AnnouncedCamera& c) { return c.panTilt || c.zoom; },
         [](const MqttConfig& config, const AnnouncedCamera& camera) {
             // ON and OFF are the payloads a binary sensor expects by default, so the template
             // maps the two flags to them: either one set gives ON.
             return json{{"name", "Moving"},
                         {"state_topic", CameraTopic(config, camera.name, "state")},
                         {"value_template",
                          "{{ 'ON' if value_json.moving.pan_tilt or value_json.moving.zoom "
                          "else 'OFF' }}"},
                         {"device_class", "moving"}};
         }},
    };
    return entities;
}

// The keys every entity of a camera shares: its id, its availability (the bridge's and the
// camera's, both online) and its device.
json CommonKeys(const MqttConfig& config, const AnnouncedCamera& camera, const char* object) {
    // With base topic velandrix and camera lobby, the device is velandrix_lobby and its up button
    // velandrix_lobby_up. The same identifier in each entity groups them as one device.
    const std::string device = IdText(config.baseTopic + "_" + camera.name);
    return {{"unique_id", device + "_" + object},
            {"availability",
             json::array({{{"topic", BridgeAvailabilityTopic(config, config.node)}},
                          {{"topic", CameraTopic(config, camera.name, "availability")}}})},
            {"availability_mode", "all"},
            {"device",
             {{"identifiers", json::array({device})},
              {"name", camera.name},
              {"manufacturer", "Velandrix"},
              {"model", camera.model}}}};
}

}  // namespace

AnnouncedCamera DescribeCamera(const std::string& name, const std::string& model,
                               const actions::CameraActions& actions) {
    AnnouncedCamera camera;
    camera.name = name;
    camera.model = model;
    camera.panTilt = actions.Supports(Action::kPanTiltMove);
    camera.zoom = actions.Supports(Action::kZoomMove);
    camera.stop = actions.Supports(Action::kPanTiltStop) || actions.Supports(Action::kZoomStop);
    camera.home = actions.Supports(Action::kHome);
    const bool position = actions.Supports(Action::kPosition);
    // A camera that supports kAbsoluteZoom but neither kPosition nor kAbsolutePanTilt gets the
    // zoom sensor and no pan or tilt sensor.
    camera.panTiltPosition = position || actions.Supports(Action::kAbsolutePanTilt);
    camera.zoomPosition = position || actions.Supports(Action::kAbsoluteZoom);
    if (actions.Supports(Action::kPreset)) {
        camera.presets = actions.PresetNumbers();
    }
    return camera;
}

std::vector<RetainedMessage> DiscoveryMessages(const MqttConfig& config, const std::string& name,
                                               const std::optional<AnnouncedCamera>& camera) {
    std::vector<RetainedMessage> messages;
    // This is the camera's discovery node, not config.node. The name comes apart from `camera` so
    // that the topics can still be made, and the entities withdrawn by empty payloads, when there
    // is no camera to describe.
    const std::string node = IdText(config.baseTopic + "_" + name);
    for (const Entity& entity : Entities()) {
        // For the up button of lobby with the default prefix and base topic:
        // homeassistant/button/velandrix_lobby/up/config.
        RetainedMessage message{config.discoveryPrefix + "/" + entity.component + "/" + node + "/" +
                                    entity.object + "/config",
                                ""};
        if (camera && entity.offered(*camera)) {
            json keys = CommonKeys(config, *camera, entity.object);
            // The update overwrites keys of the same name, so a row's own keys would win over the
            // common ones.
            keys.update(entity.keys(config, *camera));
            message.payload = common::JsonText(keys, common::JsonStyle::kPlain);
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

}  // namespace velandrix::bridge
