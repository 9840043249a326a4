// Home Assistant's MQTT discovery for the cameras of a bridge: each camera a device with
// buttons (the eight directions and zoom in and out as short moves, stop, home), a select of its
// presets, sensors of pan, tilt and zoom, and a binary sensor of its moving, each a retained
// config on PREFIX/COMPONENT/NODE_ID/OBJECT/config. An entity a camera lacks, and every entity
// of a camera that has left the configuration, gets an empty retained payload, which removes it.
#ifndef VELANDRIX_BRIDGE_MQTT_DISCOVERY_H
#define VELANDRIX_BRIDGE_MQTT_DISCOVERY_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/camera_actions.h"
#include "bridge/config.h"

namespace velandrix::bridge {

// The velocity and duration of a button's short move.
constexpr float kButtonSpeed = 0.5f;
constexpr int kButtonMoveMs = 500;

// What a camera offers, as far as discovery shows it.
struct AnnouncedCamera {
    std::string name;
    std::string model;  // the definition's name
    bool panTilt = false;
    bool zoom = false;
    bool stop = false;
    bool home = false;
    bool panTiltPosition = false;  // a position reply or an absolute pan-tilt move
    bool zoomPosition = false;
    std::vector<int32_t> presets;
};
AnnouncedCamera DescribeCamera(const std::string& name, const std::string& model,
                               const actions::CameraActions& actions);

struct RetainedMessage {
    std::string topic;
    std::string payload;  // empty: removes the retained message
};

// Every entity's config topic with its payload; without `camera`, the removal of every entity
// of the camera `name`.
std::vector<RetainedMessage> DiscoveryMessages(const MqttConfig& config, const std::string& name,
                                               const std::optional<AnnouncedCamera>& camera);

}  // namespace velandrix::bridge

#endif
