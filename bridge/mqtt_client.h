// One connection to an MQTT broker (MQTT 3.1.1) by libmosquitto and its own network thread:
// the user name and password, TLS verified against a CA file (the broker's host name checked),
// a retained last will, and reconnection with a backoff of 1 to 30 seconds after a loss. The
// handlers run on the network thread.
#ifndef VELANDRIX_BRIDGE_MQTT_CLIENT_H
#define VELANDRIX_BRIDGE_MQTT_CLIENT_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/config.h"

struct mosquitto;
struct mosquitto_message;

namespace velandrix::bridge {

class MqttClient {
  public:
    struct Handlers {
        std::function<void()> connected;  // after each connection the broker accepted
        std::function<void()> lost;       // a connection lost without Disconnect
        std::function<void(const std::string& topic, const std::string& payload)> message;
    };

    MqttClient(const MqttConfig& config, Handlers handlers);
    ~MqttClient();
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Connects, with `willTopic` (unless empty) set to `willPayload` (retained) by the broker
    // should the connection end without Disconnect, and waits up to `timeout` for the broker's
    // answer; then runs the network thread, which reconnects after a loss.
    Checked<bool> Connect(const std::string& willTopic, const std::string& willPayload,
                          std::chrono::milliseconds timeout);
    // QoS 1 for every subscription and message.
    void Subscribe(const std::vector<std::string>& topics);
    void Publish(const std::string& topic, const std::string& payload, bool retain);
    // Waits up to `timeout` for the messages published and the subscriptions asked for so far
    // to be acknowledged by the broker.
    void Flush(std::chrono::milliseconds timeout);
    // Ends the connection cleanly (no will) and the network thread.
    void Disconnect();

  private:
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnPublish(mosquitto*, void* self, int id);
    static void OnSubscribe(mosquitto*, void* self, int id, int count, const int* granted);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    MqttConfig config_;
    Handlers handlers_;
    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> answer_;           // the first CONNACK's code
    std::optional<std::string> failure_;  // a first connection that ended before it
    std::string lastError_;               // the library's first error before the CONNACK
    int unacknowledged_ = 0;  // publishes and subscriptions the broker has not acknowledged
    bool running_ = false;
};

}  // namespace velandrix::bridge

#endif
