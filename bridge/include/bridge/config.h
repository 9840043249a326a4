// The bridge's configuration: a TOML file with one [[camera]] table per camera, read and
// checked as a whole before anything is opened. An error is one line that names the file's
// line, the camera and the key.
//
//     [[camera]]
//     name = "lobby"                  # letters, digits, "-", "_" and "."
//     definition = "Pelco_Pelco-D"    # a built-in definition, or file = "PATH"
//     address = 1
//     port = "/dev/ttyUSB0"           # or tcp = "HOST:PORT", udp = "HOST:PORT"
//     baud = 2400                     # parity, data_bits, stop_bits; visca_ip = true for UDP
//     onvif_port = 8080               # 0 picks a free port, which the log names
//     listen = "127.0.0.1"            # the default
//     stream_uri = "rtsp://10.0.0.5/stream1"
//     snapshot_uri = "http://10.0.0.5/snapshot.jpg"   # optional: what GetSnapshotUri answers
//     home_preset = 32                # optional: the preset that stands for home
//     fov = [60.0, 34.0, 3.0, 1.7]    # optional: field of view in degrees, wide H, V, tele H, V
//     state_file = "lobby.presets"    # optional: where preset names are kept
//     [[camera.user]]
//     name = "operator"
//     password_env = "LOBBY_PASSWORD" # or password_file = "PATH", or password = "..."
//
//     [web]                           # optional: the operator's page for every camera
//     port = 8000                     # 0 picks a free port, which the log names
//     listen = "127.0.0.1"            # the default
//
//     [mqtt]                          # optional: every camera on an MQTT broker (docs/mqtt.md)
//     url = "mqtts://broker:8883"     # or mqtt://HOST:PORT; mqtts needs ca_file
//     ca_file = "ca.pem"
//     username = "bridge-north"       # with password_env or password_file, never a password
//     password_file = "mqtt.password"
//     node = "north"                  # this bridge's name; the host name by default
//     [limits]                        # optional: for each listener (each camera's, the page's)
//     connections = 128               # open at once, a worker thread each
//     connections_per_address = 64    # from one client address
//     request_seconds = 10            # for a whole request header and body
//     keep_alive_seconds = 5          # an idle connection is closed after this
#ifndef VELANDRIX_BRIDGE_CONFIG_H
#define VELANDRIX_BRIDGE_CONFIG_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace velandrix::bridge {

// WS-Discovery's port, where probes come by multicast.
constexpr uint16_t kDiscoveryPort = 3702;

template <typename T>
using Checked = common::Result<T, std::string>;  // a value, or one line saying why not

struct SerialSettings {
    int baud = 9600;
    char parity = 'n';  // n, e or o
    int dataBits = 8;
    int stopBits = 1;
};

struct LineConfig {
    enum class Kind { kSerial, kTcp, kUdp };
    Kind kind = Kind::kSerial;
    std::string where;  // the device path, or HOST:PORT
    SerialSettings serial;
    bool viscaIp = false;  // VISCA over IP framing (UDP)
};

// The bounds of each HTTP listener (http_guard.h).
struct ListenerLimits {
    std::size_t connections = 128;
    std::size_t perAddress = 64;
    std::chrono::seconds requestTime{10};
    std::chrono::seconds keepAlive{5};
};

struct UserConfig {
    std::string name;
    std::string password;  // resolved from the file, the environment or a password file
    // The file that holds the password (the password file, or the configuration for a password
    // written in it); empty for one from the environment.
    std::string passwordSource = {};
};

// The picture's field of view in degrees, horizontal and vertical, at zoom wide and tele.
struct FieldOfView {
    float wideHorizontal = 0;
    float wideVertical = 0;
    float teleHorizontal = 0;
    float teleVertical = 0;
};

struct CameraConfig {
    std::string name;
    std::string definition;  // a built-in name; empty when `file` is given
    std::string file;
    int32_t address = 1;
    LineConfig line;
    uint16_t onvifPort = 0;
    std::string listen = "127.0.0.1";
    std::string streamUri;
    std::string snapshotUri;
    std::optional<int32_t> homePreset;
    std::optional<FieldOfView> fov;  // for relative moves by a fraction of the picture
    std::string stateFile;           // absolute or relative to the working directory
    std::vector<UserConfig> users;
    ListenerLimits limits;
};

// The operator's page and its JSON API, one listener for every camera.
struct WebConfig {
    uint16_t port = 0;
    std::string listen = "127.0.0.1";
    ListenerLimits limits;
};

// The MQTT face: one connection to a broker for every camera (docs/mqtt.md).
struct MqttConfig {
    std::string url;  // as given, for the log: it holds no credentials
    std::string host;
    uint16_t port = 1883;
    bool tls = false;          // mqtts://, verified against caFile
    std::string caFile;        // absolute or relative to the working directory
    std::string clientId;      // empty: velandrix-NODE-PID, so that two processes never share one
    std::string username;      // empty: the broker must let anonymous clients in
    std::string password;      // from password_env or password_file
    std::string passwordFile;  // the password file, when the password is in one
    std::string baseTopic = "velandrix";
    std::string node;                               // this bridge's name
    std::string discoveryPrefix = "homeassistant";  // empty: no discovery
};

struct BridgeConfig {
    std::vector<CameraConfig> cameras;
    std::optional<WebConfig> web;
    std::optional<MqttConfig> mqtt;
};

// Looks up an environment variable; empty when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string&)>;

// Whether a host name or address is this host's loopback (127.x.x.x, ::1, localhost): what no
// other host reaches.
bool IsLoopbackHost(const std::string& host);

// Reads and checks the file at `path`. Relative paths in it (file, password_file, state_file,
// ca_file) are taken from the file's folder; state_file defaults to PATH.NAME.presets.
Checked<BridgeConfig> LoadConfig(const std::string& path, const Environment& environment);

}  // namespace velandrix::bridge

#endif
