#include "config.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <toml.hpp>

#include "interface/camera.h"

namespace velandrix::bridge {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> kCameraKeys = {
    "name",       "definition",  "file",       "address", "port",        "baud",   "parity",
    "data_bits",  "stop_bits",   "tcp",        "udp",     "visca_ip",    "listen", "onvif_port",
    "stream_uri", "home_preset", "state_file", "user",    "snapshot_uri"};
const std::set<std::string> kUserKeys = {"name", "password", "password_env", "password_file"};
const std::set<std::string> kWebKeys = {"port", "listen"};
const std::set<std::string> kLimitKeys = {"connections", "connections_per_address",
                                          "request_seconds", "keep_alive_seconds"};
const std::set<int64_t> kBauds = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// The keys of one table, read with the first error kept: once there is one, every read gives
// its default and the error stays the first.
class TableReader {
  public:
    TableReader(const toml::value& table, std::string context, std::string& error)
        : table_(table), context_(std::move(context)), error_(error) {}

    bool Has(const std::string& key) const { return table_.as_table().count(key) != 0; }

    void RefuseUnknownKeys(const std::set<std::string>& known) {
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

bool IsSafeName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    }) && name.front() != '.';
}

std::string FromFolder(const fs::path& folder, const std::string& path) {
    return fs::path(path).is_absolute() ? path : (folder / path).lexically_normal().string();
}

// The first line of a password file, without its line end; the file's text is never shown.
std::optional<std::string> ReadPasswordFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

UserConfig ReadUser(TableReader& reader, const fs::path& folder, const Environment& environment) {
    reader.RefuseUnknownKeys(kUserKeys);
    UserConfig user;
    user.name = reader.String("name");
    if (user.name.empty()) {
        reader.Fail("key \"name\" must name the user");
    }
    const std::string source = reader.OneOf({"password", "password_env", "password_file"});
    if (source == "password") {
        user.password = reader.String("password");
    } else if (source == "password_env") {
        const std::string variable = reader.String("password_env");
        user.password = environment(variable).value_or("");
        if (user.password.empty()) {
            reader.Fail("key \"password_env\": the environment variable " + variable +
                        " is not set or empty");
        }
    } else if (source == "password_file") {
        const std::string path = FromFolder(folder, reader.String("password_file"));
        const std::optional<std::string> password = ReadPasswordFile(path);
        if (!password) {
            reader.Fail("key \"password_file\": cannot read " + path);
        }
        user.password = password.value_or("");
    }
    if (!source.empty() && user.password.empty()) {
        reader.Fail("user \"" + user.name + "\" has an empty password");
    }
    return user;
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
    serial.parity = parity[0];
    serial.dataBits = static_cast<int>(reader.Integer("data_bits", 7, 8).value_or(8));
    serial.stopBits = static_cast<int>(reader.Integer("stop_bits", 1, 2).value_or(1));
    camera.line.viscaIp = reader.Boolean("visca_ip");
    if (camera.line.viscaIp && kind != "udp") {
        reader.Fail("key \"visca_ip\" is for a \"udp\" line");
    }
}

CameraConfig ReadCamera(TableReader& reader, const toml::value& table, const fs::path& folder,
                        const std::string& configPath, const Environment& environment,
                        std::string& error) {
    reader.RefuseUnknownKeys(kCameraKeys);
    CameraConfig camera;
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
    const std::optional<int64_t> port = reader.Integer("onvif_port", 0, 65535);
    if (!reader.Has("onvif_port")) {
        reader.Fail("key \"onvif_port\" is missing");
    }
    camera.onvifPort = static_cast<uint16_t>(port.value_or(0));
    camera.listen = reader.String("listen", camera.listen);
    camera.streamUri = reader.String("stream_uri");
    camera.snapshotUri = reader.String("snapshot_uri");
    if (const std::optional<int64_t> home = reader.Integer("home_preset", 0, 65535)) {
        camera.homePreset = static_cast<int32_t>(*home);
    }
    camera.stateFile = reader.Has("state_file") ? FromFolder(folder, reader.String("state_file"))
                                                : configPath + "." + camera.name + ".presets";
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
        camera.users.push_back(ReadUser(userReader, folder, environment));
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
    web.listen = reader.String("listen", web.listen);
    return web;
}

// Names, users and listening addresses that must not repeat.
void CheckUnique(const BridgeConfig& config, std::string& error) {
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

Checked<BridgeConfig> LoadConfig(const std::string& path, const Environment& environment) {
    toml::value document;
    try {
        document = toml::parse(path);
    } catch (const toml::syntax_error& failure) {
        return path + ": line " + std::to_string(failure.location().line()) + ": not valid TOML";
    } catch (const std::exception&) {
        return path + ": cannot read the file";
    }
    const fs::path folder = fs::path(path).parent_path();
    std::string error;
    BridgeConfig config;
    ListenerLimits limits;
    for (const auto& [key, value] : document.as_table()) {
        if (key == "web" && value.is_table()) {
            TableReader reader(value, "[web]", error);
            config.web = ReadWeb(reader);
        } else if (key == "limits" && value.is_table()) {
            TableReader reader(value, "[limits]", error);
            limits = ReadLimits(reader);
        } else if (key != "camera") {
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
    if (error.empty()) {
        CheckUnique(config, error);
    }
    if (!error.empty()) {
        return path + ": " + error;
    }
    return config;
}

}  // namespace velandrix::bridge
