// onvif: each camera of a configuration file as an ONVIF device, until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "bridge/bridge.h"
#include "failure.h"
#include "numbers.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

struct OnvifOptions {
    std::string config;
    bridge::BridgeOptions bridge;
    bool noDiscovery = false;
};

// Given to LoadConfig as its lookup of variables. An unset variable gives no value, while one set
// to nothing gives an empty text.
std::optional<std::string> FromEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Blocked before any thread starts, so that every thread inherits the mask and the signals
// wait for sigwait here.
sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// How long the services may take to close once the cameras are stopped, whatever their
// clients do.
constexpr std::chrono::seconds kCloseWithin{2};
constexpr long kSignalPollNanoseconds = 20'000'000;

// The bridge's end after the first signal: every camera stopped (each write bounded by the
// line's timeouts), then the services closed within kCloseWithin; clients that hold them longer
// are left, and a second signal ends the process at once, even while the stops go out.
void Close(std::unique_ptr<bridge::Bridge> running, const sigset_t& signals) {
    std::atomic<bool> stopped{false};
    std::atomic<bool> closed{false};
    std::thread closing([&running, &stopped, &closed] {
        running->StopCameras();
        stopped.store(true);
        running.reset();
        closed.store(true);
    });
    std::optional<std::chrono::steady_clock::time_point> end;
    while (!closed.load() && (!end || std::chrono::steady_clock::now() < *end)) {
        const timespec slice{0, kSignalPollNanoseconds};
        siginfo_t info;
        if (sigtimedwait(&signals, &info, &slice) > 0) {
            std::_Exit(128 + info.si_signo);
        }
        if (!end && stopped.load()) {
            end = std::chrono::steady_clock::now() + kCloseWithin;
        }
    }
    if (!closed.load()) {
        std::cerr << "velandrix onvif: clients held the services open for 2 s: ending without them"
                  << std::endl;
        std::_Exit(0);
    }
    closing.join();
}

void RunOnvif(OnvifOptions& options) {
    const bridge::Checked<bridge::BridgeConfig> config =
        bridge::LoadConfig(options.config, FromEnvironment);
    if (!config) {
        FailUsage(config.GetError());
    }
    options.bridge.discovery = !options.noDiscovery;
    const sigset_t signals = BlockStopSignals();
    auto started = bridge::Bridge::Start(config.Value(), options.bridge, std::cerr);
    if (!started) {
        if (started.GetError().configuration) {
            FailUsage(options.config + ": " + started.GetError().message);
        }
        FailNotDone(started.GetError().message);
    }
    int received = 0;
    sigwait(&signals, &received);
    Close(std::move(started).Value(), signals);
}

}  // namespace

void AddOnvifCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<OnvifOptions>();
    CLI::App* onvif = app.add_subcommand(
        "onvif", "serve each camera of a configuration as an ONVIF device (PTZ, media, discovery)");
    onvif->add_option("--config", options->config, "the TOML configuration (docs/onvif.md)")
        ->type_name("FILE")
        ->required();
    onvif->add_flag("--no-discovery", options->noDiscovery,
                    "answer no WS-Discovery probes and send no Hello or Bye");
    onvif
        ->add_option("--discovery-port", options->bridge.discoveryPort,
                     "UDP port for WS-Discovery (default 3702)")
        ->check(WholeNumberIn(1, 65535));
    onvif->add_flag("--log-frames", options->bridge.logFrames,
                    "add the bytes each request wrote to its log line");
    onvif->footer(
        "Example: velandrix onvif --config /etc/velandrix/onvif.toml\n"
        "Output: one log line per request on standard error; runs until SIGINT or SIGTERM.");
    subcommands.push_back({onvif, [options] { RunOnvif(*options); }});
}

}  // namespace velandrix::cli
