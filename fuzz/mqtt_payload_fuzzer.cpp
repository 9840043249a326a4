// The MQTT face's command reader, over any bytes: the first byte picks the command topic, the
// rest is the payload a client published. A command it takes holds only values that the camera
// actions may be given (velocities in -1..1, timeouts in 1..600000 ms, an absolute target within
// the spans); one it refuses gets one line, and the error topic's JSON of it reads back.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_support.h"
#include "mqtt_payloads.h"

namespace {

using velandrix_fuzz::Check;

bool Within(std::optional<float> value, float low, float high) {
    return !value || (*value >= low && *value <= high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& topics = velandrix::bridge::MqttCommandTopics();
    const velandrix::bridge::MqttCommandTopic& topic = topics[data[0] % topics.size()];
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const velandrix::Degrees spans{355, 115, 100};
    const auto command = velandrix::bridge::ReadMqttCommand(topic.action, payload, spans);
    if (!command) {
        const std::string& message = command.GetError();
        Check(!message.empty() && message.find('\n') == std::string::npos,
              "a refusal is not one line");
        const auto error = nlohmann::json::parse(
            velandrix::bridge::MqttErrorJson(topic.leaf, message), nullptr, false);
        Check(error.is_object() && error.at("error") == message,
              "the error JSON does not read back");
        return 0;
    }
    const velandrix::bridge::MqttCommand& taken = command.Value();
    Check(Within(taken.velocity.pan, -1, 1) && Within(taken.velocity.tilt, -1, 1) &&
              Within(taken.velocity.zoom, -1, 1) && Within(taken.lens, -1, 1),
          "a velocity out of -1..1 was taken");
    Check(taken.timeout.count() >= 1 && taken.timeout <= velandrix::bridge::kMaxMqttMoveTimeout,
          "a timeout out of range was taken");
    Check(Within(taken.target.pan, 0, spans.pan) && Within(taken.target.tilt, 0, spans.tilt) &&
              Within(taken.target.zoom, 0, spans.zoom),
          "an absolute target out of its span was taken");
    Check(taken.preset >= 0 && taken.preset <= 65535, "a preset number out of range was taken");
    return 0;
}
