// The whole bridge: every camera of a configuration loaded, its line opened, its ONVIF
// service listening, the operator page and the MQTT face where the configuration has them, and
// discovery answering for all of them, until the bridge is destroyed.
#ifndef VELANDRIX_BRIDGE_BRIDGE_H
#define VELANDRIX_BRIDGE_BRIDGE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "actions/outcome.h"
#include "bridge/config.h"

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

    // Stops every axis the bridge set moving, on every camera; from then on the cameras take
    // stops only. For the bridge's end, before its services close.
    void StopCameras();

  private:
    // The cameras, their lines and the services that face them (bridge.cpp).
    class Services;
    explicit Bridge(std::unique_ptr<Services> services);
    std::unique_ptr<Services> services_;
};

}  // namespace velandrix::bridge

#endif
