// The bridge's MQTT face (docs/mqtt.md): every camera of the configuration on one broker.
// Commands on BASE/CAMERA/ACTION go through the same camera actions as the ONVIF service and
// the page (moves with the same move timer, so that a move without a stop ends); the retained
// state on BASE/CAMERA/state follows the camera; bad payloads are answered on BASE/CAMERA/error
// and write nothing. The bridge's record on BASE/bridges/NODE lists its cameras: a bridge that
// finds one of them claimed by another bridge online refuses to start. After a lost connection
// every moving camera is stopped; after the reconnection everything is published again.
#ifndef VELANDRIX_BRIDGE_MQTT_FACE_H
#define VELANDRIX_BRIDGE_MQTT_FACE_H

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/config.h"
#include "move_timer.h"
#include "mqtt_client.h"
#include "mqtt_payloads.h"
#include "onvif_camera.h"
#include "request_log.h"

namespace velandrix::bridge {

class MqttFace {
  public:
    MqttFace(MqttConfig config, std::vector<OnvifCamera*> cameras, RequestLog& log);
    ~MqttFace();

    // Connects, checks that no other bridge online claims a camera of ours, then publishes
    // and subscribes; the reason when it could not, `configuration` for a claimed camera.
    std::optional<std::pair<std::string, bool>> Start();
    // Stops what moves, publishes `offline` and disconnects.
    void Stop();

  private:
    struct Camera {
        OnvifCamera* camera = nullptr;
        Degrees spans;
        bool reportsPosition = false;  // the definition has position replies
        std::mutex mutex;              // the fields below
        MqttState state;               // its reply, preset, line, error and lens fields
        std::string published;
        std::chrono::steady_clock::time_point lastCommand;
        std::chrono::steady_clock::time_point readAt;
        bool read = false;                     // a position request was made since the start
        std::mutex lensMotion;                 // a lens move and its deadline, or a timeout's stop
        std::unique_ptr<MoveTimer> lensTimer;  // its axes stand for focus (panTilt) and iris
    };
    struct Route {
        Camera* camera = nullptr;
        MqttCommandTopic topic;
    };
    // What the claim check gathers from BASE/bridges/...
    struct Claims {
        std::map<std::string, std::vector<std::string>> cameras;  // by node
        std::map<std::string, std::string> availability;          // by node
        bool probed = false;
    };

    std::optional<std::pair<std::string, bool>> CheckClaims(std::vector<std::string>& before);
    void ReadClaim(Claims& claims, const std::string& topic, const std::string& payload,
                   const std::string& probe) const;
    void RemoveLeftCameras(const std::vector<std::string>& before);
    void Announce();
    void OnConnected();
    void OnLost();
    void OnMessage(const std::string& topic, const std::string& payload);
    void Execute(Camera& camera, const MqttCommandTopic& topic, const std::string& payload);
    actions::Done Perform(Camera& camera, const MqttCommand& command);
    actions::Done Lens(Camera& camera, bool focus, float velocity,
                       std::chrono::milliseconds timeout);
    void StopExpiredLens(Camera& camera);
    void StopMoving(Camera& camera);
    void StopLens(Camera& camera);
    void PublishStates();
    void ReadPositionIfDue(Camera& camera);
    void PublishState(Camera& camera, bool force);
    std::vector<std::string> CommandTopics() const;

    MqttConfig config_;
    RequestLog& log_;
    std::vector<std::unique_ptr<Camera>> cameras_;
    std::map<std::string, Route> routes_;  // by command topic
    std::unique_ptr<MqttClient> client_;
    std::atomic<bool> claimed_{false};
    std::atomic<bool> connected_{false};
    // The state thread: publishes each camera's state on change, reads positions while due.
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    bool stateDue_ = false;
    bool republish_ = false;
    bool ending_ = false;
    std::thread stateThread_;
};

}  // namespace velandrix::bridge

#endif
