// The whole bridge: every camera of a configuration loaded, its line opened, its ONVIF
// service listening, the operator page and the MQTT face where the configuration has them, and
// discovery answering for all of them, until the bridge is destroyed.
#ifndef VELANDRIX_BRIDGE_BRIDGE_H
#define VELANDRIX_BRIDGE_BRIDGE_H

#include <memory>
#include <ostream>
#include <vector>

#include "camera_lines.h"
#include "config.h"
#include "discovery.h"
#include "mqtt_face.h"
#include "onvif_camera.h"
#include "onvif_server.h"
#include "request_log.h"
#include "web_server.h"

namespace velandrix::bridge {

struct BridgeOptions {
    bool discovery = true;
    uint16_t discoveryPort = kDiscoveryPort;
    bool logFrames = false;
};

// Why the bridge did not start; `configuration` when the configuration is at fault (a
// definition that does not load, a preset state file that cannot be read), otherwise a line,
// a port or the discovery socket.
struct StartFailure {
    std::string message;
    bool configuration = false;
};

class Bridge {
  public:
    static actions::Outcome<std::unique_ptr<Bridge>, StartFailure> Start(
        const BridgeConfig& config, const BridgeOptions& options, std::ostream& log);
    ~Bridge();

  private:
    Bridge(std::ostream& log, bool logFrames) : log_(log, logFrames) {}
    std::optional<StartFailure> AddCamera(const CameraConfig& camera);
    std::optional<StartFailure> Listen();
    std::optional<StartFailure> ServePage(const WebConfig& config);
    std::optional<StartFailure> ConnectBroker(const MqttConfig& config);

    RequestLog log_;
    CameraLines lines_;
    std::vector<std::unique_ptr<OnvifCamera>> cameras_;
    std::vector<std::unique_ptr<OnvifServer>> servers_;
    std::unique_ptr<WebServer> web_;
    std::unique_ptr<Discovery> discovery_;
    std::unique_ptr<MqttFace> mqtt_;
};

}  // namespace velandrix::bridge

#endif
