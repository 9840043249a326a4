#include "bridge.h"

#include <algorithm>

namespace velandrix::bridge {
namespace {

bool ListensOnAnyAddress(const std::string& address) {
    return address == "0.0.0.0" || address == "::" || address.empty();
}

}  // namespace

actions::Outcome<std::unique_ptr<Bridge>, StartFailure> Bridge::Start(const BridgeConfig& config,
                                                                      const BridgeOptions& options,
                                                                      std::ostream& log) {
    std::unique_ptr<Bridge> bridge(new Bridge(log, options.logFrames));
    for (const CameraConfig& camera : config.cameras) {
        if (std::optional<StartFailure> failure = bridge->AddCamera(camera)) {
            return *failure;
        }
    }
    if (std::optional<StartFailure> failure = bridge->Listen()) {
        return *failure;
    }
    if (config.web) {
        if (std::optional<StartFailure> failure = bridge->ServePage(*config.web)) {
            return *failure;
        }
    }
    if (config.mqtt) {
        if (std::optional<StartFailure> failure = bridge->ConnectBroker(*config.mqtt)) {
            return *failure;
        }
    }
    if (options.discovery) {
        std::vector<DiscoveredCamera> discovered;
        bool loopbackOnly = true;
        for (const auto& camera : bridge->cameras_) {
            const CameraConfig& settings = camera->Config();
            loopbackOnly = loopbackOnly && IsLoopbackHost(settings.listen);
            discovered.push_back(DiscoveredCamera{
                camera->EndpointReference(), camera->Scopes(),
                ListensOnAnyAddress(settings.listen) ? "" : camera->DeviceServiceAddress(""),
                settings.onvifPort});
        }
        bridge->discovery_ = std::make_unique<Discovery>(
            std::move(discovered), options.discoveryPort, loopbackOnly, bridge->log_);
        const Checked<bool> started = bridge->discovery_->Start();
        if (!started) {
            return StartFailure{started.GetError(), false};
        }
    }
    return bridge;
}

std::optional<StartFailure> Bridge::AddCamera(const CameraConfig& config) {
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
    const AddressSpan addresses = camera->Addresses();
    if (config.address < addresses.lowest || config.address > addresses.highest) {
        return StartFailure{context + "key \"address\": " + std::to_string(config.address) +
                                " is outside the addresses " + camera->Name() + " carries (" +
                                std::to_string(addresses.lowest) + "-" +
                                std::to_string(addresses.highest) + ")",
                            true};
    }
    const Checked<std::shared_ptr<actions::SharedLine>> line = lines_.LineFor(config.line);
    if (!line) {
        return StartFailure{context + line.GetError(), false};
    }
    const std::string model = camera->Name();
    actions::ActionOptions options;
    options.homePreset = config.homePreset;
    auto actions = std::make_unique<actions::CameraActions>(std::move(camera), config.address,
                                                            line.Value(), options);
    const std::vector<int32_t> numbers = actions->PresetNumbers();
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

std::optional<StartFailure> Bridge::Listen() {
    for (const auto& camera : cameras_) {
        auto server = std::make_unique<OnvifServer>(*camera, log_);
        const Checked<uint16_t> port = server->Start();
        if (!port) {
            return StartFailure{port.GetError(), false};
        }
        camera->SetPort(port.Value());
        log_.Note(camera->Config().name,
                  "listening on " + camera->DeviceServiceAddress(camera->Config().listen + ":" +
                                                                 std::to_string(port.Value())));
        servers_.push_back(std::move(server));
    }
    return std::nullopt;
}

std::optional<StartFailure> Bridge::ServePage(const WebConfig& config) {
    std::vector<OnvifCamera*> cameras;
    for (const auto& camera : cameras_) {
        cameras.push_back(camera.get());
    }
    web_ = std::make_unique<WebServer>(config, std::move(cameras), log_);
    const Checked<uint16_t> port = web_->Start();
    if (!port) {
        return StartFailure{port.GetError(), false};
    }
    const std::string host =
        config.listen.find(':') == std::string::npos ? config.listen : "[" + config.listen + "]";
    log_.Note("page", "listening on http://" + host + ":" + std::to_string(port.Value()) + "/");
    return std::nullopt;
}

std::optional<StartFailure> Bridge::ConnectBroker(const MqttConfig& config) {
    std::vector<OnvifCamera*> cameras;
    for (const auto& camera : cameras_) {
        cameras.push_back(camera.get());
    }
    mqtt_ = std::make_unique<MqttFace>(config, std::move(cameras), log_);
    if (std::optional<std::pair<std::string, bool>> failure = mqtt_->Start()) {
        mqtt_.reset();
        return StartFailure{failure->first, failure->second};
    }
    return std::nullopt;
}

Bridge::~Bridge() {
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
