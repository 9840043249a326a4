/*
 * Brings up the configured cameras with the network services in front of them, and takes them down
 * again. Bridge::Start builds a Services object, which warns about readable password files, loads
 * every camera with its line, sends each a stop, and then opens the ONVIF servers, the page, the
 * broker connection and discovery in that order. The first failure ends the start and comes back
 * as a StartFailure, whose flag tells a configuration fault from a line, port or socket that could
 * not be used. The services are built on the objects in cameras_, so that list is filled before
 * serving and has to outlive them.
 */
#include "bridge/bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "camera_lines.h"
#include "discovery.h"
#include "mqtt_face.h"
#include "onvif_camera.h"
#include "onvif_server.h"
#include "request_log.h"
#include "web_server.h"

namespace velandrix::bridge {
namespace {

bool ListensOnAnyAddress(const std::string& address) {
    return address == "0.0.0.0" || address == "::" || address.empty();
}

// The files that hold passwords (password files, a configuration with a password in it).
std::set<std::string> PasswordSources(const BridgeConfig& config) {
    // A set, so that a file shared by several users is warned about once.
    std::set<std::string> files;
    if (config.mqtt && !config.mqtt->passwordFile.empty()) {
        files.insert(config.mqtt->passwordFile);
    }
    for (const CameraConfig& camera : config.cameras) {
        for (const UserConfig& user : camera.users) {
            if (!user.passwordSource.empty()) {
                files.insert(user.passwordSource);
            }
        }
    }
    return files;
}

// Tests the read bit for others alone: mode 0644 gives true, 0640 false. A path that stat cannot
// examine gives false, so it brings no warning here.
bool ReadableByOthers(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IROTH) != 0;
}

}  // namespace

class Bridge::Services {
  public:
    // The callback captures this, so the object has to stay where it was built; Bridge::Start puts
    // it on the heap and passes on only the pointer.
    Services(std::ostream& log, bool logFrames)
        : log_(log, logFrames), lines_([this](const std::string& cameras, const std::string& text) {
              log_.Note(cameras, text);
          }) {}
    ~Services();

    std::optional<StartFailure> Start(const BridgeConfig& config, const BridgeOptions& options);
    void StopCameras();
    void FlushLog() { log_.Flush(); }
    // Whether any service was started (then it may not be closed at once).
    bool Serving() const { return serving_; }

  private:
    std::optional<StartFailure> AddCamera(const CameraConfig& camera);
    // After a crash a camera may still be moving: each gets its stop once.
    void StopAtStart();
    // The services: each camera's, the page's, the broker's and discovery.
    std::optional<StartFailure> Serve(const BridgeConfig& config, const BridgeOptions& options);
    std::optional<StartFailure> Listen();
    std::optional<StartFailure> ServePage(const WebConfig& config);
    std::optional<StartFailure> ConnectBroker(const MqttConfig& config);

    // Members are destroyed in reverse order, so log_ outlives lines_, whose callback writes to
    // it, and cameras_ outlives the servers, page, discovery and broker face. Keep that order when
    // adding a member.
    RequestLog log_;
    CameraLines lines_;
    std::vector<std::unique_ptr<OnvifCamera>> cameras_;
    std::vector<std::unique_ptr<OnvifServer>> servers_;
    std::unique_ptr<WebServer> web_;
    std::unique_ptr<Discovery> discovery_;
    std::unique_ptr<MqttFace> mqtt_;
    bool serving_ = false;
};

Bridge::Bridge(std::unique_ptr<Services> services) : services_(std::move(services)) {}

// Defined here, where Services is a complete type, because unique_ptr needs that to delete it.
Bridge::~Bridge() = default;

void Bridge::StopCameras() {
    services_->StopCameras();
}

actions::Outcome<std::unique_ptr<Bridge>, StartFailure> Bridge::Start(const BridgeConfig& config,
                                                                      const BridgeOptions& options,
                                                                      std::ostream& log) {
    auto services = std::make_unique<Services>(log, options.logFrames);
    if (std::optional<StartFailure> failure = services->Start(config, options)) {
        services->FlushLog();  // what it logged comes before the failure's line
        if (services->Serving()) {
            // A service started a moment ago may not listen yet, and closing it then would wait
            // for ever: a bridge that failed to serve is left to the end of the process, which
            // follows.
            (void)services.release();
        }
        return *failure;
    }
    return std::unique_ptr<Bridge>(new Bridge(std::move(services)));
}

std::optional<StartFailure> Bridge::Services::Start(const BridgeConfig& config,
                                                    const BridgeOptions& options) {
    for (const std::string& file : PasswordSources(config)) {
        if (ReadableByOthers(file)) {
            log_.Note("bridge", "warning: " + file +
                                    " holds passwords and other users can read it (chmod o-r)");
        }
    }
    // All cameras are loaded before anything listens, so a mistake in the last entry ends the
    // start with no port open.
    for (const CameraConfig& camera : config.cameras) {
        if (std::optional<StartFailure> failure = AddCamera(camera)) {
            return failure;
        }
    }
    // Comes before Serve, so that this stop cannot cut short a movement a client has just asked
    // for.
    StopAtStart();
    lines_.Watch();
    // Set before the call, because Serve can fail halfway, for example at the second camera's port
    // when the first server is already running.
    serving_ = true;
    return Serve(config, options);
}

std::optional<StartFailure> Bridge::Services::Serve(const BridgeConfig& config,
                                                    const BridgeOptions& options) {
    // Has to come first: it gives each camera its port, and the discovery entries below ask the
    // cameras for their service addresses.
    if (std::optional<StartFailure> failure = Listen()) {
        return failure;
    }
    if (config.web) {
        if (std::optional<StartFailure> failure = ServePage(*config.web)) {
            return failure;
        }
    }
    if (config.mqtt) {
        if (std::optional<StartFailure> failure = ConnectBroker(*config.mqtt)) {
            return failure;
        }
    }
    if (!options.discovery) {
        return std::nullopt;
    }
    std::vector<DiscoveredCamera> discovered;
    // Stays true only while every camera listens on a loopback host; a single other address makes
    // it false for the whole of discovery.
    bool loopbackOnly = true;
    for (const auto& camera : cameras_) {
        const CameraConfig& settings = camera->Config();
        loopbackOnly = loopbackOnly && IsLoopbackHost(settings.listen);
        discovered.push_back(DiscoveredCamera{
            camera->EndpointReference(), camera->Scopes(),
            ListensOnAnyAddress(settings.listen) ? "" : camera->DeviceServiceAddress(""),
            settings.onvifPort});
    }
    discovery_ = std::make_unique<Discovery>(std::move(discovered), options.discoveryPort,
                                             loopbackOnly, log_);
    const Checked<bool> started = discovery_->Start();
    if (!started) {
        return StartFailure{started.GetError(), false};
    }
    return std::nullopt;
}

// Builds one camera from the inside out: definition, address check, line, actions, ONVIF face,
// presets. It joins cameras_ only after the last check, so a failed one is never served.
std::optional<StartFailure> Bridge::Services::AddCamera(const CameraConfig& config) {
    const std::string context = "camera \"" + config.name + "\": ";
    auto camera = std::make_unique<Camera>();
    const bool loaded = config.file.empty() ? camera->LoadBuiltIn(config.definition, config.address)
                                            : camera->LoadFile(config.file, config.address);
    if (!loaded) {
        const LoadError& error = *camera->LastLoadError();
        return StartFailure{
            context + "key \"" + (config.file.empty() ? "definition" : "file") + "\": " +
                error.reason + (error.line > 0 ? " (line " + std::to_string(error.line) + ")" : ""),
            true};
    }
    // The limits come from the loaded definition, so this check cannot come before loading. Both
    // ends are allowed: with 1-7, address 7 passes and 8 is refused.
    const AddressSpan addresses = camera->Addresses();
    if (config.address < addresses.lowest || config.address > addresses.highest) {
        return StartFailure{context + "key \"address\": " + std::to_string(config.address) +
                                " is outside the addresses " + camera->Name() + " carries (" +
                                std::to_string(addresses.lowest) + "-" +
                                std::to_string(addresses.highest) + ")",
                            true};
    }
    const Checked<std::shared_ptr<actions::SharedLine>> line =
        lines_.LineFor(config.line, config.name);
    if (!line) {
        return StartFailure{context + line.GetError(), false};
    }
    // Copied now, because the camera is moved into its actions below.
    const std::string model = camera->Name();
    actions::ActionOptions options;
    options.homePreset = config.homePreset;
    auto actions = std::make_unique<actions::CameraActions>(std::move(camera), config.address,
                                                            line.Value(), options);
    const std::vector<int32_t> numbers = actions->PresetNumbers();
    // A home preset needs both the set-home action and its number among the definition's presets;
    // without one configured, neither is asked for.
    if (config.homePreset &&
        (!actions->Supports(actions::Action::kSetHome) ||
         std::find(numbers.begin(), numbers.end(), *config.homePreset) == numbers.end())) {
        return StartFailure{context + "key \"home_preset\": the definition has no preset " +
                                std::to_string(*config.homePreset),
                            true};
    }
    auto onvif = std::make_unique<OnvifCamera>(config, std::move(actions), model);
    const Checked<bool> presets = onvif->LoadPresets();
    if (!presets) {
        return StartFailure{context + "key \"state_file\": " + presets.GetError(), true};
    }
    cameras_.push_back(std::move(onvif));
    return std::nullopt;
}

// A camera that cannot be stopped is only logged, so one dead line does not keep the bridge from
// starting.
void Bridge::Services::StopAtStart() {
    for (const auto& camera : cameras_) {
        if (const actions::Done stopped = camera->Halt(true, true); !stopped) {
            log_.Note(camera->Config().name, "stop at start: " + stopped.GetError().message);
        }
    }
}

// Goes on past a failure, so that the remaining cameras still get their stop.
void Bridge::Services::StopCameras() {
    for (const auto& camera : cameras_) {
        if (const actions::Done stopped = camera->Actions().StopAndClose(); !stopped) {
            log_.Note(camera->Config().name, "stop at the end: " + stopped.GetError().message);
        }
    }
}

std::optional<StartFailure> Bridge::Services::Listen() {
    for (const auto& camera : cameras_) {
        auto server = std::make_unique<OnvifServer>(*camera, log_);
        const Checked<uint16_t> port = server->Start();
        if (!port) {
            return StartFailure{port.GetError(), false};
        }
        // Start returns the port in use; the camera has to know it before the next line asks for
        // its address.
        camera->SetPort(port.Value());
        log_.Note(camera->Config().name,
                  "listening on " + camera->DeviceServiceAddress(camera->Config().listen + ":" +
                                                                 std::to_string(port.Value())));
        servers_.push_back(std::move(server));
    }
    return std::nullopt;
}

std::optional<StartFailure> Bridge::Services::ServePage(const WebConfig& config) {
    std::vector<OnvifCamera*> cameras;
    for (const auto& camera : cameras_) {
        cameras.push_back(camera.get());
    }
    web_ = std::make_unique<WebServer>(config, std::move(cameras), log_);
    const Checked<uint16_t> port = web_->Start();
    if (!port) {
        return StartFailure{port.GetError(), false};
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 becomes
    // [::1].
    const std::string host =
        config.listen.find(':') == std::string::npos ? config.listen : "[" + config.listen + "]";
    log_.Note("page", "listening on http://" + host + ":" + std::to_string(port.Value()) + "/");
    return std::nullopt;
}

std::optional<StartFailure> Bridge::Services::ConnectBroker(const MqttConfig& config) {
    std::vector<OnvifCamera*> cameras;
    for (const auto& camera : cameras_) {
        cameras.push_back(camera.get());
    }
    mqtt_ = std::make_unique<MqttFace>(config, std::move(cameras), log_);
    if (std::optional<std::pair<std::string, bool>> failure = mqtt_->Start()) {
        // Destroyed here because serving_ is already true: Bridge::Start will abandon the services
        // after this failure, and their destructor will not run. The failure holds its own copy of
        // the message.
        mqtt_.reset();
        return StartFailure{failure->first, failure->second};
    }
    return std::nullopt;
}

// Shuts down in the reverse of the order in which Serve started things, while the cameras and
// lines still exist. Members never created, such as web_ without a page, are passed over.
Bridge::Services::~Services() {
    mqtt_.reset();       // offline, and nothing moving, while the lines are open
    discovery_.reset();  // Bye while the services still answer
    if (web_) {
        web_->Stop();
    }
    for (const auto& server : servers_) {
        server->Stop();
    }
}

}  // namespace velandrix::bridge
