// The bridge's MQTT face in-process, in front of one pseudo-terminal per camera (PELCO_PELCO-D,
// camera 1 on each), with a mosquitto broker of its own on a free 127.0.0.1 port and a client
// that publishes moves (QoS 1) to BASE/CAMERA/move, the cameras in turn:
//   commands per second from the client through the broker to the lines (batches of 100
//   publishes, each batch ended when all its frames have arrived), and
//   the time from a publish to the first byte of its frame at the line's far end (median and
//   99th percentile, in microseconds),
// with 1 camera and with 60 cameras on the bridge.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge_bench_support.h"
#include "mqtt_client.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFrameBytes = 7;  // a Pelco-D frame
constexpr int kBatch = 100;

uint16_t FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = velandrix::test::LoopbackAddress(0);
    bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

bool Listening(uint16_t port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = velandrix::test::LoopbackAddress(port);
    const bool listening =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return listening;
}

// mosquitto on a free loopback port, anonymous clients allowed, until the process ends.
struct Broker {
    Broker() : port(FreePort()) {
        const std::string config =
            "/tmp/velandrix_mqtt_bench_" + std::to_string(getpid()) + ".conf";
        std::ofstream(config) << "listener " << port << " 127.0.0.1\nallow_anonymous true\n"
                              << "persistence false\n"
                              << (geteuid() == 0 ? "user root\n" : "");
        pid = fork();
        if (pid == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("mosquitto", "mosquitto", "-c", config.c_str(), nullptr);
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", config.c_str(), nullptr);
            _exit(127);
        }
        for (int attempt = 0; attempt < 100 && !Listening(port); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::remove(config.c_str());
    }
    ~Broker() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    uint16_t port;
    pid_t pid = -1;
};

Broker& TheBroker() {
    static Broker broker;
    return broker;
}

std::string CameraName(int cameras, int index) {
    return "cam" + std::to_string(cameras) + "_" + std::to_string(index);
}

// A bridge of `cameras` cameras on the broker, and a client that drives them.
struct Rig {
    explicit Rig(int cameras) : ptys(static_cast<std::size_t>(cameras)) {
        velandrix::bridge::BridgeConfig config;
        for (int index = 0; index < cameras; ++index) {
            velandrix::bridge::CameraConfig camera;
            camera.name = CameraName(cameras, index);
            camera.definition = "Pelco_Pelco-D";
            camera.line.where = ptys[static_cast<std::size_t>(index)].path;
            camera.stateFile = "/tmp/velandrix_mqtt_bench_" + std::to_string(getpid()) + "_" +
                               camera.name + ".presets";
            camera.users = {{"operator", "bench-password"}};
            config.cameras.push_back(camera);
        }
        velandrix::bridge::MqttConfig mqtt;
        mqtt.url = "mqtt://127.0.0.1:" + std::to_string(TheBroker().port);
        mqtt.host = "127.0.0.1";
        mqtt.port = TheBroker().port;
        mqtt.node = "bench" + std::to_string(cameras);
        mqtt.discoveryPrefix = "";
        config.mqtt = mqtt;
        bridge = StartBridge(config, log);
        mqtt.node = "bench-client" + std::to_string(cameras);
        client = std::make_unique<velandrix::bridge::MqttClient>(
            mqtt, velandrix::bridge::MqttClient::Handlers{});
        if (!client->Connect("", "", std::chrono::seconds(5))) {
            std::fprintf(stderr, "the benchmark's client cannot connect\n");
            std::exit(1);
        }
        for (int index = 0; index < cameras; ++index) {
            topics.push_back("velandrix/" + CameraName(cameras, index) + "/move");
        }
    }
    std::size_t DrainAll() {
        std::size_t bytes = 0;
        for (const Pty& pty : ptys) {
            bytes += pty.Drain();
        }
        return bytes;
    }
    // Moves left and right in turn, so that each command is a frame of its own.
    const char* Move() { return (++count % 2) != 0 ? "{\"pan\":-0.5}" : "{\"pan\":0.5}"; }

    std::vector<Pty> ptys;
    std::ostringstream log;
    std::unique_ptr<velandrix::bridge::Bridge> bridge;
    std::unique_ptr<velandrix::bridge::MqttClient> client;
    std::vector<std::string> topics;
    uint64_t count = 0;
};

// The rigs, ended in main before the broker and the core's static tables go.
std::map<int, std::unique_ptr<Rig>>& Rigs() {
    static std::map<int, std::unique_ptr<Rig>> rigs;
    return rigs;
}

Rig& TheRig(int cameras) {
    std::unique_ptr<Rig>& rig = Rigs()[cameras];
    if (!rig) {
        rig = std::make_unique<Rig>(cameras);
    }
    return *rig;
}

// Waits for `bytes` more bytes on any of the lines, up to a second.
bool AwaitBytes(Rig& rig, std::size_t bytes) {
    std::size_t arrived = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
    std::vector<pollfd> ready;
    for (const Pty& pty : rig.ptys) {
        ready.push_back(pollfd{pty.master, POLLIN, 0});
    }
    while (arrived < bytes && Clock::now() < end) {
        if (poll(ready.data(), ready.size(), 100) > 0) {
            arrived += rig.DrainAll();
        }
    }
    return arrived >= bytes;
}

void BM_MqttCommandsToTheLine(benchmark::State& state) {
    const int cameras = static_cast<int>(state.range(0));
    Rig& rig = TheRig(cameras);
    rig.DrainAll();
    std::size_t next = 0;
    for (auto _ : state) {
        for (int command = 0; command < kBatch; ++command) {
            rig.client->Publish(rig.topics[next++ % rig.topics.size()], rig.Move(), false);
        }
        if (!AwaitBytes(rig, kBatch * kFrameBytes)) {
            state.SkipWithError("the frames of a batch did not arrive within 1 s");
            break;
        }
    }
    state.counters["commands_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MqttCommandsToTheLine)->Arg(1)->Arg(60)->UseRealTime();

// From the publish to its frame's first byte at the far end of its camera's line.
void BM_MqttPublishToFrame(benchmark::State& state) {
    const int cameras = static_cast<int>(state.range(0));
    Rig& rig = TheRig(cameras);
    std::vector<double> microseconds;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t camera = next++ % rig.topics.size();
        rig.DrainAll();
        const Clock::time_point sent = Clock::now();
        rig.client->Publish(rig.topics[camera], rig.Move(), false);
        pollfd ready{rig.ptys[camera].master, POLLIN, 0};
        if (poll(&ready, 1, 1000) != 1) {
            state.SkipWithError("no frame on the line within 1 s");
            break;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    if (!microseconds.empty()) {
        std::sort(microseconds.begin(), microseconds.end());
        state.counters["median_us"] = microseconds[microseconds.size() / 2];
        state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
    }
}
BENCHMARK(BM_MqttPublishToFrame)->Arg(1)->Arg(60)->UseRealTime()->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    Rigs().clear();  // each bridge stops while its broker is there
    benchmark::Shutdown();
    return 0;
}
