/*
 * Runs one broker connection on libmosquitto's network thread and turns the library's callbacks
 * into results that callers can wait for. Connect sets the client up, starts the thread and sleeps
 * on changed_ until OnConnect, OnLog or OnDisconnect records the outcome of the first attempt in
 * answer_ or failure_. Publish and Subscribe raise unacknowledged_, the acknowledgement callbacks
 * lower it, and Flush waits for it to run out. The threads share these fields under mutex_, which
 * is released before a handler runs or the library is asked to send or stop.
 */
#include "mqtt_client.h"

#include <mosquitto.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace velandrix::bridge {
namespace {

constexpr int kQos = 1;
// A broker that hears nothing for one and a half times this, 15 s here, ends the connection and
// publishes the will, so this sets how soon a dead bridge is noticed.
constexpr int kKeepAliveSeconds = 10;
constexpr unsigned kFirstRetrySeconds = 1;
constexpr unsigned kLastRetrySeconds = 30;

void InitialiseLibrary() {
    // A local static runs the library's initialisation once per process, for the first client,
    // even when clients are made on several threads.
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

std::string Reason(int code) {
    return code == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(code);
}

}  // namespace

MqttClient::MqttClient(const MqttConfig& config, Handlers handlers)
    : config_(config), handlers_(std::move(handlers)) {
    InitialiseLibrary();
    // A broker drops the older of two connections with one client id: a second bridge of the
    // same node would take over the first one's connection, so the default id is the process's.
    const std::string id = config_.clientId.empty()
                               ? "velandrix-" + config_.node + "-" + std::to_string(getpid())
                               : config_.clientId;
    // The `true` asks for a clean session: the broker keeps no subscriptions between connections,
    // so they have to be asked for again after each one. `this` comes back as `self` in the
    // callbacks.
    client_ = mosquitto_new(id.c_str(), true, this);
}

MqttClient::~MqttClient() {
    Disconnect();
    mosquitto_destroy(client_);
}

Checked<bool> MqttClient::Connect(const std::string& willTopic, const std::string& willPayload,
                                  std::chrono::milliseconds timeout) {
    const std::string where = "mqtt: " + config_.url + ": ";
    if (client_ == nullptr) {
        return where + "cannot make a client";
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &MqttClient::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MqttClient::OnDisconnect);
    mosquitto_message_callback_set(client_, &MqttClient::OnMessage);
    mosquitto_publish_callback_set(client_, &MqttClient::OnPublish);
    mosquitto_subscribe_callback_set(client_, &MqttClient::OnSubscribe);
    mosquitto_log_callback_set(client_, &MqttClient::OnLog);
    // An empty password is passed as null, which sends the user name with no password at all
    // rather than an empty one.
    if (!config_.username.empty() &&
        mosquitto_username_pw_set(client_, config_.username.c_str(),
                                  config_.password.empty() ? nullptr : config_.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        return where + "the user name or password is too long";
    }
    if (config_.tls) {
        // The peer's certificate must chain to ca_file and name the host of the url.
        if (mosquitto_tls_set(client_, config_.caFile.c_str(), nullptr, nullptr, nullptr,
                              nullptr) != MOSQ_ERR_SUCCESS ||
            mosquitto_tls_opts_set(client_, 1, nullptr, nullptr) != MOSQ_ERR_SUCCESS ||
            mosquitto_tls_insecure_set(client_, false) != MOSQ_ERR_SUCCESS) {
            return where + "cannot read ca_file " + config_.caFile;
        }
    }
    // The will travels in the CONNECT packet, so it has to be set before connecting. It is
    // retained, so a client that subscribes later sees it too.
    if (!willTopic.empty() &&
        mosquitto_will_set(client_, willTopic.c_str(), static_cast<int>(willPayload.size()),
                           willPayload.data(), kQos, true) != MOSQ_ERR_SUCCESS) {
        return where + "cannot set the last will";
    }
    mosquitto_reconnect_delay_set(client_, kFirstRetrySeconds, kLastRetrySeconds, true);
    // Without waiting for the TCP connection, so that a host that does not answer is given up
    // after `timeout` below rather than the system's connect timeout.
    const int connected =
        mosquitto_connect_async(client_, config_.host.c_str(), config_.port, kKeepAliveSeconds);
    if (connected != MOSQ_ERR_SUCCESS) {
        // The library's log has the detail of a TLS failure ("host name verification failed").
        std::lock_guard<std::mutex> hold(mutex_);
        return where + "cannot connect: " +
               (failure_ && !failure_->empty() ? *failure_ : Reason(connected));
    }
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) {
        return where + "cannot start the network thread";
    }
    running_ = true;
    std::unique_lock<std::mutex> hold(mutex_);
    // Either field ends the wait. A refusal by the broker counts as an answer, so failure_ without
    // answer_ means that the attempt failed before any CONNACK.
    if (!changed_.wait_for(hold, timeout,
                           [this] { return answer_.has_value() || failure_.has_value(); })) {
        // Disconnect joins the network thread, whose callbacks take mutex_, so holding the lock
        // across it could block both threads for good.
        hold.unlock();
        Disconnect();
        return where + "the broker did not answer within " +
               std::to_string(timeout.count() / 1000) + " s";
    }
    if (!answer_) {
        // The TLS handshake runs on the network thread: a certificate that does not verify
        // fails there, with the library's reason in its log.
        const std::string reason = *failure_;
        hold.unlock();
        Disconnect();
        return where + "cannot connect: " + reason;
    }
    if (*answer_ != 0) {
        const int code = *answer_;
        hold.unlock();
        Disconnect();
        return where + "the broker refused the connection: " + mosquitto_connack_string(code);
    }
    return true;
}

void MqttClient::Subscribe(const std::vector<std::string>& topics) {
    std::vector<char*> filters;
    for (const std::string& topic : topics) {
        filters.push_back(const_cast<char*>(topic.c_str()));
    }
    if (filters.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Counted before the call, because the acknowledgement can arrive on the network thread
        // before the call returns. One is enough for all the filters: they go in one SUBSCRIBE
        // packet, which is acknowledged once.
        ++unacknowledged_;
    }
    if (mosquitto_subscribe_multiple(client_, nullptr, static_cast<int>(filters.size()),
                                     filters.data(), kQos, 0, nullptr) != MOSQ_ERR_SUCCESS) {
        std::lock_guard<std::mutex> hold(mutex_);
        --unacknowledged_;
    }
}

void MqttClient::Publish(const std::string& topic, const std::string& payload, bool retain) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ++unacknowledged_;
    }
    // Not under mutex_: the network thread takes it in OnPublish.
    if (mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, retain) != MOSQ_ERR_SUCCESS) {
        std::lock_guard<std::mutex> hold(mutex_);
        --unacknowledged_;
    }
}

void MqttClient::Flush(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The result of the wait is dropped: a caller is not told whether the count ran out or the
    // time did.
    changed_.wait_for(hold, timeout, [this] { return unacknowledged_ <= 0; });
}

void MqttClient::Disconnect() {
    if (!running_) {
        return;
    }
    running_ = false;
    // The disconnect has to come first: without force, mosquitto_loop_stop waits for the network
    // thread to finish, which it does once the client has asked to disconnect.
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
}

void MqttClient::OnConnect(mosquitto*, void* self, int code) {
    auto& client = *static_cast<MqttClient*>(self);
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(client.mutex_);
        // Only the first CONNACK's code is kept, as the answer Connect waits for; later
        // reconnections leave it as it is.
        first = !client.answer_.has_value();
        if (first) {
            client.answer_ = code;
        }
        client.unacknowledged_ = 0;  // the broker has not kept what a lost session had not sent
    }
    client.changed_.notify_all();
    // Called without mutex_, so that the handler can call Publish or Subscribe, which lock it. It
    // runs again after each accepted reconnection.
    if (code == 0 && client.handlers_.connected) {
        client.handlers_.connected();
    }
}

void MqttClient::OnLog(mosquitto*, void* self, int level, const char* text) {
    auto& client = *static_cast<MqttClient*>(self);
    if (level != MOSQ_LOG_ERR || text == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(client.mutex_);
        if (client.answer_ || client.failure_) {
            return;
        }
        client.failure_ = text;  // the first attempt failed (TLS), and the library tries again
    }
    client.changed_.notify_all();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int code) {
    auto& client = *static_cast<MqttClient*>(self);
    {
        std::lock_guard<std::mutex> hold(client.mutex_);
        if (!client.answer_ && !client.failure_) {
            client.failure_ = Reason(code);
        }
    }
    client.changed_.notify_all();
    // Code 0 means that the client asked for the disconnect itself, so only other ends are
    // reported as lost.
    if (code != 0 && client.handlers_.lost) {
        client.handlers_.lost();
    }
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& client = *static_cast<MqttClient*>(self);
    if (client.handlers_.message) {
        // The payload is bytes with a length, not a terminated string, and may be null for an
        // empty message.
        const char* payload = static_cast<const char*>(message->payload);
        client.handlers_.message(
            message->topic,
            payload == nullptr
                ? std::string()
                : std::string(payload, static_cast<std::size_t>(message->payloadlen)));
    }
}

void MqttClient::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    OnPublish(nullptr, self, 0);  // one more packet acknowledged
}

void MqttClient::OnPublish(mosquitto*, void* self, int) {
    auto& client = *static_cast<MqttClient*>(self);
    {
        std::lock_guard<std::mutex> hold(client.mutex_);
        --client.unacknowledged_;
    }
    client.changed_.notify_all();
}

}  // namespace velandrix::bridge
