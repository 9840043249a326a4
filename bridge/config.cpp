/*
 * Reads the bridge's TOML file into a BridgeConfig, or gives one error text that names the file
 * and, where a TableReader found the error, its line. LoadConfig parses the document, hands each
 * table to its Read function through a TableReader, and ends with the checks that span several
 * tables. The readers share one error string by reference: the first failure stays in it while
 * reading goes on with defaults, and at the end LoadConfig returns that error in place of the
 * configuration. Relative file paths are resolved against the folder of the configuration file.
 */
#include "bridge/config.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <toml.hpp>

#include "interface/camera.h"
#include "request_log.h"
#include "transport/endpoint.h"
#include "transport/visca_ip.h"

namespace velandrix::bridge {
namespace {

namespace fs = std::filesystem;

// A key that a reader asks for must be listed here too, or RefuseUnknownKeys rejects it first.
// "user" is listed although ReadCamera walks its tables itself.
const std::set<std::string> kCameraKeys = {
    "name",       "definition",  "file",       "address", "port",         "baud",   "parity",
    "data_bits",  "stop_bits",   "tcp",        "udp",     "visca_ip",     "listen", "onvif_port",
    "stream_uri", "home_preset", "state_file", "user",    "snapshot_uri", "fov"};
const std::set<std::string> kUserKeys = {"name", "password", "password_env", "password_file"};
const std::set<std::string> kWebKeys = {"port", "listen"};
// "password" is listed so that ReadMqtt can refuse it with its own advice; left out, it would be
// reported as an unknown key.
const std::set<std::string> kMqttKeys = {
    "url",          "ca_file",       "client_id",  "username", "password",
    "password_env", "password_file", "base_topic", "node",     "discovery_prefix"};
const std::set<std::string> kLimitKeys = {"connections", "connections_per_address",
                                          "request_seconds", "keep_alive_seconds"};
// The error text in ReadLine spells out the same rates, so a change here needs one there.
const std::set<int64_t> kBauds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// The keys of one table, read with the first error kept: once there is one, every read gives
// its default and the error stays the first.
class TableReader {
  public:
    // Table and error are kept by reference and must outlive the reader. Several readers may share
    // one error string, which makes the error kept the first of the whole file, not of one table.
    TableReader(const toml::value& table, std::string context, std::string& error)
        : table_(table), context_(std::move(context)), error_(error) {}

    bool Has(const std::string& key) const { return table_.as_table().count(key) != 0; }
    // Where the key stands, or the table where it is absent.
    const toml::value& At(const std::string& key) const {
        return Has(key) ? table_.at(key) : table_;
    }

    void RefuseUnknownKeys(const std::set<std::string>& known) {
        // toml11 keeps a table in a hash map by default, so with several unknown keys the one
        // reported need not be the first in the file.
        for (const auto& [key, value] : table_.as_table()) {
            if (known.count(key) == 0) {
                Fail(value, "unknown key \"" + key + "\"");
            }
        }
    }

    std::string String(const std::string& key, const std::string& fallback = "") {
        if (!Has(key)) {
            return fallback;
        }
        const toml::value& value = table_.at(key);
        if (!value.is_string()) {
            Fail(value, "key \"" + key + "\" must be a string");
            return fallback;
        }
        return value.as_string().str;
    }

    // Both bounds are allowed. Absent and refused both give nullopt; a caller that requires the
    // key asks Has as well to report the absence.
    std::optional<int64_t> Integer(const std::string& key, int64_t low, int64_t high) {
        if (!Has(key)) {
            return std::nullopt;
        }
        const toml::value& value = table_.at(key);
        if (!value.is_integer() || value.as_integer() < low || value.as_integer() > high) {
            Fail(value, "key \"" + key + "\" must be an integer from " + std::to_string(low) +
                            " to " + std::to_string(high));
            return std::nullopt;
        }
        return value.as_integer();
    }

    // An array of `count` numbers, each above `low` and at most `high`.
    std::optional<std::vector<double>> Numbers(const std::string& key, std::size_t count,
                                               double low, double high) {
        if (!Has(key)) {
            return std::nullopt;
        }
        const toml::value& value = table_.at(key);
        std::vector<double> numbers;
        if (value.is_array()) {
            for (const toml::value& item : value.as_array()) {
                // Items that are not numbers are skipped here and caught below by the count: [60,
                // "x", 3, 2] has 4 items but leaves 3 numbers, so it is refused.
                if (item.is_floating() || item.is_integer()) {
                    numbers.push_back(item.is_floating() ? item.as_floating()
                                                         : static_cast<double>(item.as_integer()));
                }
            }
        }
        // The range test is written as a negation so that a NaN, which TOML can hold, is refused
        // too: both comparisons are false for it.
        if (!value.is_array() || value.as_array().size() != count || numbers.size() != count ||
            std::any_of(numbers.begin(), numbers.end(),
                        [&](double number) { return !(number > low && number <= high); })) {
            // The bounds are cast to int because to_string of a double prints six decimals; a
            // fractional bound would be cut short in the text.
            Fail(value, "key \"" + key + "\" must be an array of " + std::to_string(count) +
                            " numbers above " + std::to_string(static_cast<int>(low)) +
                            " and at most " + std::to_string(static_cast<int>(high)));
            return std::nullopt;
        }
        return numbers;
    }

    bool Boolean(const std::string& key) {
        if (!Has(key)) {
            return false;
        }
        const toml::value& value = table_.at(key);
        if (!value.is_boolean()) {
            Fail(value, "key \"" + key + "\" must be true or false");
            return false;
        }
        return value.as_boolean();
    }

    // Exactly one of `keys`: its name, or empty after an error.
    std::string OneOf(const std::vector<std::string>& keys) {
        std::vector<std::string> given;
        // The order of `keys` is kept, not that of the file. With "port" and "udp" both given,
        // given[1] is "udp", and the error points at that line.
        std::copy_if(keys.begin(), keys.end(), std::back_inserter(given),
                     [this](const std::string& key) { return Has(key); });
        if (given.size() != 1) {
            std::string list;
            for (const std::string& key : keys) {
                list += (list.empty() ? "\"" : ", \"") + key + "\"";
            }
            Fail(given.empty() ? table_ : table_.at(given[1]), "give exactly one of " + list);
            return "";
        }
        return given.front();
    }

    void Fail(const toml::value& where, const std::string& message) {
        if (error_.empty()) {
            error_ = "line " + std::to_string(where.location().line()) + ": " + context_ + ": " +
                     message;
        }
    }
    void Fail(const std::string& message) { Fail(table_, message); }

  private:
    const toml::value& table_;
    std::string context_;
    std::string& error_;
};

// The name becomes part of a file name in ReadCamera, so a slash is refused, and so is a leading
// dot, which rules out "." and "..". The empty test comes first because front() needs a character.
// The cast to unsigned char is needed because isalnum is undefined for negative values other than
// EOF.
bool IsSafeName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    }) && name.front() != '.';
}

// An absolute path is kept as written. Otherwise the folder /etc/bridge and ../keys/cam.txt give
// /etc/keys/cam.txt; with an empty folder, as for a configuration named without one, the path
// stays relative to the working directory.
std::string FromFolder(const fs::path& folder, const std::string& path) {
    return fs::path(path).is_absolute() ? path : (folder / path).lexically_normal().string();
}

// The first line of a password file, without its line end; the file's text is never shown.
std::optional<std::string> ReadPasswordFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    // A file without any content fails in getline and counts as unreadable, while a blank first
    // line is an empty password.
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    // getline takes off the line feed; a file with Windows line ends would otherwise leave the
    // carriage return in the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// A password and the file it came from (empty for one from the environment).
struct Secret {
    std::string password;
    std::string file;
};

// The password that `key` (password_env or password_file) points to; empty after an error.
Secret ReadSecret(TableReader& reader, const std::string& key, const fs::path& folder,
                  const Environment& environment) {
    // Any key other than password_env is read as password_file, so callers must have dealt with
    // other sources before.
    if (key == "password_env") {
        const std::string variable = reader.String("password_env");
        const std::string password = environment(variable).value_or("");
        if (password.empty()) {
            reader.Fail("key \"password_env\": the environment variable " + variable +
                        " is not set or empty");
        }
        return Secret{password, ""};
    }
    const std::string path = FromFolder(folder, reader.String("password_file"));
    const std::optional<std::string> password = ReadPasswordFile(path);
    if (!password) {
        reader.Fail("key \"password_file\": cannot read " + path);
    }
    return Secret{password.value_or(""), path};
}

UserConfig ReadUser(TableReader& reader, const fs::path& folder, const std::string& configPath,
                    const Environment& environment) {
    reader.RefuseUnknownKeys(kUserKeys);
    UserConfig user;
    user.name = reader.String("name");
    if (user.name.empty()) {
        reader.Fail("key \"name\" must name the user");
    }
    const std::string source = reader.OneOf({"password", "password_env", "password_file"});
    if (source == "password") {
        user.password = reader.String("password");
        // passwordSource is the file that holds the password: the configuration itself here, the
        // password file below, or empty for one from the environment.
        user.passwordSource = configPath;
    } else if (!source.empty()) {
        Secret secret = ReadSecret(reader, source, folder, environment);
        user.password = std::move(secret.password);
        user.passwordSource = std::move(secret.file);
    }
    // Catches password = "" and a password file with a blank first line. Where ReadSecret has
    // failed already, its more exact error stays.
    if (!source.empty() && user.password.empty()) {
        reader.Fail("user \"" + user.name + "\" has an empty password");
    }
    return user;
}

// A HOST:PORT of "tcp" or "udp", as the line will read it (VISCA over IP may leave the port out).
void CheckLineEndpoint(TableReader& reader, const std::string& key, const std::string& text,
                       bool viscaIp) {
    // A VISCA over IP line hands the parser a default port; for other lines nullopt is passed and
    // the text has to bring its own.
    const std::optional<uint16_t> defaultPort =
        viscaIp ? std::optional<uint16_t>(transport::kViscaIpPort) : std::nullopt;
    const transport::Result<transport::Endpoint> endpoint =
        transport::ParseEndpoint(text, defaultPort);
    if (!endpoint) {
        reader.Fail(reader.At(key), "key \"" + key + "\": " + endpoint.GetError().message);
    }
}

// An address to listen on: an IPv4 or IPv6 address, or a host name.
bool IsListenAddress(const std::string& text) {
    // inet_pton needs a place for its result, which is not used; the 16 bytes of an in6_addr also
    // hold the 4 of an IPv4 address.
    unsigned char address[sizeof(in6_addr)];
    // A colon leaves IPv6 as the one choice, so an IPv4 address or a name with a port behind it is
    // refused.
    if (text.find(':') != std::string::npos) {
        return inet_pton(AF_INET6, text.c_str(), address) == 1;
    }
    // Text of digits and dots must be a whole IPv4 address; without this branch 1.2.3 would pass
    // as a host name. Empty text also lands here, since all_of is true for it, and inet_pton
    // refuses it.
    const bool dotted = std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
    if (dotted) {
        return inet_pton(AF_INET, text.c_str(), address) == 1;
    }
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
}

std::string ReadListen(TableReader& reader, const std::string& fallback) {
    const std::string listen = reader.String("listen", fallback);
    if (!IsListenAddress(listen)) {
        reader.Fail(reader.At("listen"), "key \"listen\": \"" + listen +
                                             "\" is not an IPv4 or IPv6 address or a host name");
    }
    return listen;
}

void ReadLine(TableReader& reader, CameraConfig& camera) {
    const std::string kind = reader.OneOf({"port", "tcp", "udp"});
    camera.line.where = kind.empty() ? "" : reader.String(kind);
    camera.line.kind = kind == "tcp"   ? LineConfig::Kind::kTcp
                       : kind == "udp" ? LineConfig::Kind::kUdp
                                       : LineConfig::Kind::kSerial;
    for (const char* key : {"baud", "parity", "data_bits", "stop_bits"}) {
        if (kind != "port" && reader.Has(key)) {
            reader.Fail(std::string("key \"") + key + "\" is for a serial port");
        }
    }
    SerialSettings& serial = camera.line.serial;
    // The wide range is a first sieve: 0 gets the range error, while 14400 passes it and gets the
    // list of rates.
    const std::optional<int64_t> baud = reader.Integer("baud", 1, 4000000);
    if (baud && kBauds.count(*baud) == 0) {
        reader.Fail(
            "key \"baud\" must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, "
            "115200, 230400");
    }
    serial.baud = static_cast<int>(baud.value_or(9600));
    const std::string parity = reader.String("parity", "none");
    if (parity != "none" && parity != "even" && parity != "odd") {
        reader.Fail("key \"parity\" must be \"none\", \"even\" or \"odd\"");
    }
    // One letter is passed on: 'n', 'e' or 'o', the last two being what the opening of the line
    // matches. An empty string is refused above, and parity[0] is still defined for it as the null
    // character.
    serial.parity = parity[0];
    serial.dataBits = static_cast<int>(reader.Integer("data_bits", 7, 8).value_or(8));
    serial.stopBits = static_cast<int>(reader.Integer("stop_bits", 1, 2).value_or(1));
    camera.line.viscaIp = reader.Boolean("visca_ip");
    if (camera.line.viscaIp && kind != "udp") {
        reader.Fail("key \"visca_ip\" is for a \"udp\" line");
    }
    if (kind == "tcp" || kind == "udp") {
        CheckLineEndpoint(reader, kind, camera.line.where, camera.line.viscaIp);
    }
}

// fov = [WIDE_H, WIDE_V, TELE_H, TELE_V], each above 0 and at most 179 degrees; tele no wider
// than wide.
void ReadFieldOfView(TableReader& reader, CameraConfig& camera) {
    const std::optional<std::vector<double>> fov = reader.Numbers("fov", 4, 0, 179);
    if (!fov) {
        return;
    }
    // The order is wide horizontal, wide vertical, tele horizontal, tele vertical. [60, 35, 3, 2]
    // passes, as 3 is at most 60 and 2 at most 35; equal values pass too, as for a lens without
    // zoom.
    const std::vector<double>& v = *fov;
    if (v[2] > v[0] || v[3] > v[1]) {
        reader.Fail(
            "key \"fov\": the tele field of view (the last two) must be no wider than "
            "the wide one (the first two)");
        return;
    }
    camera.fov = FieldOfView{static_cast<float>(v[0]), static_cast<float>(v[1]),
                             static_cast<float>(v[2]), static_cast<float>(v[3])};
}

// `table` must be the same table that `reader` reads; it is needed beside it because TableReader
// has no way to hand out an array of tables.
CameraConfig ReadCamera(TableReader& reader, const toml::value& table, const fs::path& folder,
                        const std::string& configPath, const Environment& environment,
                        std::string& error) {
    reader.RefuseUnknownKeys(kCameraKeys);
    CameraConfig camera;
    if (!reader.Has("name")) {
        reader.Fail("key \"name\" is missing");
    }
    camera.name = reader.String("name");
    const std::string source = reader.OneOf({"definition", "file"});
    if (source == "definition") {
        camera.definition = reader.String("definition");
        if (!BuiltInStoredName(camera.definition)) {
            reader.Fail("key \"definition\": no built-in definition \"" + camera.definition +
                        "\" (velandrix definitions lists them)");
        }
    } else if (source == "file") {
        camera.file = FromFolder(folder, reader.String("file"));
    }
    camera.address = static_cast<int32_t>(reader.Integer("address", 0, 255).value_or(1));
    ReadLine(reader, camera);
    // A value out of range has failed in Integer already, so the Has test below adds the error for
    // an absent key. 0 is accepted, and CheckUnique leaves it out of its comparison.
    const std::optional<int64_t> port = reader.Integer("onvif_port", 0, 65535);
    if (!reader.Has("onvif_port")) {
        reader.Fail("key \"onvif_port\" is missing");
    }
    camera.onvifPort = static_cast<uint16_t>(port.value_or(0));
    camera.listen = ReadListen(reader, camera.listen);
    camera.streamUri = reader.String("stream_uri");
    camera.snapshotUri = reader.String("snapshot_uri");
    if (const std::optional<int64_t> home = reader.Integer("home_preset", 0, 65535)) {
        camera.homePreset = static_cast<int32_t>(*home);
    }
    ReadFieldOfView(reader, camera);
    // Without state_file the path is built from that of the configuration: bridge.toml and a
    // camera hall give bridge.toml.hall.presets, so two camera names do not share a default file.
    camera.stateFile = reader.Has("state_file") ? FromFolder(folder, reader.String("state_file"))
                                                : configPath + "." + camera.name + ".presets";
    // The order of the tests matters: at() throws on an absent key and as_array on a value that is
    // no array. A [camera.user] in single brackets is a table, not an array, and is refused here.
    if (!reader.Has("user") || !table.at("user").is_array() ||
        table.at("user").as_array().empty()) {
        reader.Fail("give at least one [[camera.user]] with a name and a password");
        return camera;
    }
    for (const toml::value& entry : table.at("user").as_array()) {
        if (!entry.is_table()) {
            reader.Fail(entry, "each user must be a [[camera.user]] table");
            continue;
        }
        TableReader userReader(entry, "camera \"" + camera.name + "\"", error);
        camera.users.push_back(ReadUser(userReader, folder, configPath, environment));
    }
    return camera;
}

ListenerLimits ReadLimits(TableReader& reader) {
    reader.RefuseUnknownKeys(kLimitKeys);
    ListenerLimits limits;
    limits.connections = static_cast<std::size_t>(
        reader.Integer("connections", 8, 4096).value_or(static_cast<int64_t>(limits.connections)));
    limits.perAddress =
        static_cast<std::size_t>(reader.Integer("connections_per_address", 1, 4096)
                                     .value_or(static_cast<int64_t>(limits.perAddress)));
    limits.requestTime = std::chrono::seconds(
        reader.Integer("request_seconds", 1, 300).value_or(limits.requestTime.count()));
    limits.keepAlive = std::chrono::seconds(
        reader.Integer("keep_alive_seconds", 1, 300).value_or(limits.keepAlive.count()));
    return limits;
}

WebConfig ReadWeb(TableReader& reader) {
    reader.RefuseUnknownKeys(kWebKeys);
    WebConfig web;
    const std::optional<int64_t> port = reader.Integer("port", 0, 65535);
    if (!reader.Has("port")) {
        reader.Fail("key \"port\" is missing");
    }
    web.port = static_cast<uint16_t>(port.value_or(0));
    web.listen = ReadListen(reader, web.listen);
    return web;
}

// A topic prefix: levels of printable characters without the wildcards + and #, no empty level.
bool IsTopicPrefix(const std::string& topic) {
    if (topic.empty() || topic.size() > 128 || topic.front() == '/' || topic.back() == '/' ||
        topic.find("//") != std::string::npos) {
        return false;
    }
    // Bytes outside ASCII are refused whether char is signed or not: they are negative and fail
    // the first test, or lie above 127 and fail the second.
    return std::all_of(topic.begin(), topic.end(),
                       [](char c) { return c > ' ' && c < 127 && c != '+' && c != '#'; });
}

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (an IPv6 address in brackets), into `mqtt`.
bool ReadBrokerUrl(const std::string& url, MqttConfig& mqtt) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return false;
    }
    const std::string kind = url.substr(0, scheme);
    if (kind != "mqtt" && kind != "mqtts") {
        return false;
    }
    mqtt.tls = kind == "mqtts";
    std::string authority = url.substr(scheme + 3);
    if (!authority.empty() && authority.back() == '/') {
        authority.pop_back();
    }
    if (authority.find_first_of("/@?# ") != std::string::npos) {
        return false;  // no path, and credentials belong in username and password_*
    }
    std::string port;
    // The brackets keep the colons of the address apart from the one before the port. For
    // [::1]:1884, close is 4, the host is the 3 characters from position 1, and the port starts at
    // close + 2 = 6.
    if (authority.rfind('[', 0) == 0) {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            return false;
        }
        mqtt.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return false;
            }
            port = authority.substr(close + 2);
        }
    } else {
        // An IPv6 address without brackets splits at its first colon, and the rest then fails the
        // digits test as a port. substr takes npos as the end, so a host without a port is taken
        // whole.
        const std::size_t colon = authority.find(':');
        mqtt.host = authority.substr(0, colon);
        port = colon == std::string::npos ? "" : authority.substr(colon + 1);
    }
    // 8883 and 1883 are the usual MQTT ports with and without TLS; they stay where the port is
    // absent or where nothing follows the colon.
    mqtt.port = mqtt.tls ? 8883 : 1883;
    if (!port.empty()) {
        // stoi throws on text without a number and on overflow, so the length and digit tests must
        // come first; five digits are at most 99999, which fits an int.
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            std::stoi(port) < 1 || std::stoi(port) > 65535) {
            return false;
        }
        mqtt.port = static_cast<uint16_t>(std::stoi(port));
    }
    return !mqtt.host.empty();
}

std::string HostName() {
    // Zero-filled and with one byte held back, since gethostname need not terminate a name that it
    // cuts. A failure gives an empty name, which IsSafeName refuses.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

MqttConfig ReadMqtt(TableReader& reader, const fs::path& folder, const Environment& environment) {
    reader.RefuseUnknownKeys(kMqttKeys);
    MqttConfig mqtt;
    mqtt.url = reader.String("url");
    if (!reader.Has("url")) {
        reader.Fail("key \"url\" is missing");
    } else if (!ReadBrokerUrl(mqtt.url, mqtt)) {
        reader.Fail("key \"url\" must be mqtt://HOST:PORT or mqtts://HOST:PORT");
    }
    if (reader.Has("ca_file")) {
        mqtt.caFile = FromFolder(folder, reader.String("ca_file"));
    }
    // ReadBrokerUrl must have run before this, as it sets tls. Both mismatches are refused, so a
    // ca_file cannot sit unused beside a url without TLS.
    if (mqtt.tls && mqtt.caFile.empty()) {
        reader.Fail(
            "an mqtts:// url needs key \"ca_file\", the CA that signed the broker's certificate");
    } else if (!mqtt.tls && !mqtt.caFile.empty()) {
        reader.Fail("key \"ca_file\" is for an mqtts:// url");
    }
    mqtt.username = reader.String("username");
    if (reader.Has("password")) {
        reader.Fail(
            "key \"password\": give password_env or password_file, so that the password "
            "is not in the configuration");
    }
    if (reader.Has("password_env") || reader.Has("password_file")) {
        const std::string source = reader.OneOf({"password_env", "password_file"});
        if (mqtt.username.empty()) {
            reader.Fail("a password needs key \"username\"");
        } else if (!source.empty()) {
            Secret secret = ReadSecret(reader, source, folder, environment);
            mqtt.password = std::move(secret.password);
            mqtt.passwordFile = std::move(secret.file);
        }
    }
    mqtt.baseTopic = reader.String("base_topic", mqtt.baseTopic);
    if (!IsTopicPrefix(mqtt.baseTopic)) {
        reader.Fail("key \"base_topic\" must be topic levels without +, # or empty levels");
    }
    mqtt.discoveryPrefix = reader.String("discovery_prefix", mqtt.discoveryPrefix);
    if (!mqtt.discoveryPrefix.empty() && !IsTopicPrefix(mqtt.discoveryPrefix)) {
        reader.Fail("key \"discovery_prefix\" must be topic levels without +, # or empty levels");
    }
    mqtt.node = reader.Has("node") ? reader.String("node") : HostName();
    if (!IsSafeName(mqtt.node)) {
        reader.Fail(std::string(reader.Has("node") ? "key \"node\""
                                                   : "the host name \"" + Printable(mqtt.node) +
                                                         "\" (give key \"node\")") +
                    " must be letters, digits, \"-\", \"_\" or \".\" (at most 64, not starting "
                    "with \".\")");
    }
    mqtt.clientId = reader.String("client_id");
    if (reader.Has("client_id") && (mqtt.clientId.empty() || mqtt.clientId.size() > 128)) {
        reader.Fail("key \"client_id\" must be 1 to 128 characters");
    }
    return mqtt;
}

// Names, users and listening addresses that must not repeat.
void CheckUnique(const BridgeConfig& config, std::string& error) {
    // Runs on a configuration without errors and so writes to `error` directly. The page's
    // endpoint goes in first, so a camera on the same one is the one named in the error. Addresses
    // are compared as text.
    const std::vector<CameraConfig>& cameras = config.cameras;
    std::set<std::string> names;
    std::set<std::pair<std::string, uint16_t>> endpoints;
    if (config.web && config.web->port != 0) {
        endpoints.insert({config.web->listen, config.web->port});
    }
    for (const CameraConfig& camera : cameras) {
        if (!names.insert(camera.name).second) {
            error = "camera \"" + camera.name + "\": the name is given to two cameras";
            return;
        }
        if (camera.onvifPort != 0 && !endpoints.insert({camera.listen, camera.onvifPort}).second) {
            error = "camera \"" + camera.name + "\": key \"onvif_port\" " +
                    std::to_string(camera.onvifPort) + " on " + camera.listen +
                    " is taken by another camera or the page";
            return;
        }
        // A fresh set for each camera: two cameras may have a user of the same name.
        std::set<std::string> users;
        for (const UserConfig& user : camera.users) {
            if (!users.insert(user.name).second) {
                error = "camera \"" + camera.name + "\": user \"" + user.name + "\" is given twice";
                return;
            }
        }
    }
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
    return host.rfind("127.", 0) == 0 || host == "::1" || host == "localhost";
}

Checked<BridgeConfig> LoadConfig(const std::string& path, const Environment& environment) {
    toml::value document;
    // syntax_error derives from std::exception, so its handler must stand first, or a typing error
    // would be reported as an unreadable file.
    try {
        document = toml::parse(path);
    } catch (const toml::syntax_error& failure) {
        const std::string text = failure.location().line_str();
        return path + ": line " + std::to_string(failure.location().line()) + ": not valid TOML" +
               (text.empty() ? "" : ": " + text);
    } catch (const std::exception&) {
        return path + ": cannot read the file";
    }
    const fs::path folder = fs::path(path).parent_path();
    std::string error;
    BridgeConfig config;
    // Held apart because the tables come in no fixed order: [web] may be read before [limits], so
    // the limits are copied once the loop is over.
    ListenerLimits limits;
    for (const auto& [key, value] : document.as_table()) {
        if (key == "web" && value.is_table()) {
            TableReader reader(value, "[web]", error);
            config.web = ReadWeb(reader);
        } else if (key == "mqtt" && value.is_table()) {
            TableReader reader(value, "[mqtt]", error);
            config.mqtt = ReadMqtt(reader, folder, environment);
        } else if (key == "limits" && value.is_table()) {
            TableReader reader(value, "[limits]", error);
            limits = ReadLimits(reader);
        } else if (key != "camera") {
            // Reached also by web, mqtt or limits when the value is not a table, as in web = 1.
            TableReader(document, "the file", error).Fail(value, "unknown key \"" + key + "\"");
        }
    }
    if (!document.contains("camera") || !document.at("camera").is_array() ||
        document.at("camera").as_array().empty()) {
        return path + ": give at least one [[camera]] table";
    }
    for (const toml::value& table : document.at("camera").as_array()) {
        if (!table.is_table()) {
            return path + ": each camera must be a [[camera]] table";
        }
        std::string context = "camera";
        if (table.contains("name") && table.at("name").is_string()) {
            context += " \"" + table.at("name").as_string().str + "\"";
        }
        TableReader reader(table, context, error);
        CameraConfig camera = ReadCamera(reader, table, folder, path, environment, error);
        if (error.empty() && !IsSafeName(camera.name)) {
            reader.Fail(
                "key \"name\" must be letters, digits, \"-\", \"_\" or \".\" (at most "
                "64, not starting with \".\")");
        }
        camera.limits = limits;
        config.cameras.push_back(std::move(camera));
    }
    if (config.web) {
        config.web->limits = limits;
    }
    // After an error the values may be defaults: two cameras without names would both be "" and be
    // reported as duplicates.
    if (error.empty()) {
        CheckUnique(config, error);
    }
    if (!error.empty()) {
        return path + ": " + error;
    }
    return config;
}

}  // namespace velandrix::bridge
