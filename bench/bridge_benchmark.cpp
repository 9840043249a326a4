// The ONVIF bridge in-process, in front of a pseudo-terminal that stands for the camera line
// (PELCO_PELCO-D, camera 1), with a client on one keep-alive loopback connection that signs
// every request with a fresh nonce, as ONVIF clients do:
//   GetStatus and ContinuousMove requests per second (the whole round trip), and
//   the time from a ContinuousMove request leaving the client to the first byte of its frame
//   arriving at the line's other end (median, in microseconds).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bridge.h"
#include "bridge_bench_support.h"
#include "ws_security.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kPassword = "bench-password";

// A minimal HTTP/1.1 client on one connection: enough for SOAP posts and their answers.
class SoapClient {
  public:
    explicit SoapClient(uint16_t port) : port_(port) { Connect(); }
    ~SoapClient() { close(fd_); }

    void Send(const std::string& body) {
        const std::string request =
            "POST /onvif/ptz_service HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
            Connect();
            send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        }
    }

    // The status of the answer; its body is read and dropped.
    int Receive() {
        std::string text;
        char chunk[4096];
        std::size_t end = std::string::npos;
        std::size_t length = 0;
        for (;;) {
            const ssize_t count = recv(fd_, chunk, sizeof chunk, 0);
            if (count <= 0) {
                Connect();
                return 0;
            }
            text.append(chunk, static_cast<std::size_t>(count));
            if (end == std::string::npos && (end = text.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = text.find("Content-Length: ");
                length = at < end ? std::stoul(text.substr(at + 16)) : 0;
            }
            if (end != std::string::npos && text.size() >= end + 4 + length) {
                break;
            }
        }
        if (text.find("Connection: close") != std::string::npos) {
            Connect();
        }
        return std::stoi(text.substr(9, 3));
    }

  private:
    void Connect() {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }

    uint16_t port_;
    int fd_ = -1;
};

std::string Signed(const std::string& operation) {
    static uint64_t counter = 0;
    const std::string nonce = velandrix::bridge::EncodeBase64(
        std::to_string(++counter) + "-" + std::to_string(Clock::now().time_since_epoch().count()));
    const std::string created = velandrix::bridge::FormatDateTime(std::chrono::system_clock::now());
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header>"
           "<Security xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-secext-1.0.xsd\"><UsernameToken><Username>operator"
           "</Username><Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           velandrix::bridge::PasswordDigest(nonce, created, kPassword) + "</Password><Nonce>" +
           nonce + "</Nonce><Created>" + created +
           "</Created></UsernameToken></Security></s:Header><s:Body>" + operation +
           "</s:Body></s:Envelope>";
}

const char* const kGetStatus =
    "<GetStatus xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>profile_1"
    "</ProfileToken></GetStatus>";
const char* const kMove =
    "<ContinuousMove xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>profile_1"
    "</ProfileToken><Velocity><PanTilt x=\"-0.5\" y=\"0\" "
    "xmlns=\"http://www.onvif.org/ver10/schema\"/></Velocity></ContinuousMove>";

// One bridge for all the benchmarks, its log kept out of the figures.
struct Rig {
    Rig() {
        velandrix::bridge::CameraConfig camera;
        camera.name = "bench";
        camera.definition = "Pelco_Pelco-D";
        camera.line.where = pty.path;
        camera.stateFile = "/tmp/velandrix_bridge_bench_" + std::to_string(getpid()) + ".presets";
        camera.users = {{"operator", kPassword}};
        velandrix::bridge::BridgeConfig config;
        config.cameras = {camera};
        bridge = StartBridge(config, log);
        std::smatch match;
        const std::string text = log.str();
        std::regex_search(text, match, std::regex("127\\.0\\.0\\.1:(\\d+)/"));
        client = std::make_unique<SoapClient>(static_cast<uint16_t>(std::stoi(match[1])));
    }
    Pty pty;
    std::ostringstream log;
    std::unique_ptr<velandrix::bridge::Bridge> bridge;
    std::unique_ptr<SoapClient> client;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void Requests(benchmark::State& state, const char* operation) {
    Rig& rig = TheRig();
    for (auto _ : state) {
        rig.client->Send(Signed(operation));
        if (rig.client->Receive() != 200) {
            state.SkipWithError("a request was not answered with 200");
            break;
        }
        rig.pty.Drain();
    }
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetStatus(benchmark::State& state) {
    Requests(state, kGetStatus);
}
BENCHMARK(BM_GetStatus)->UseRealTime();

void BM_ContinuousMove(benchmark::State& state) {
    Requests(state, kMove);
}
BENCHMARK(BM_ContinuousMove)->UseRealTime();

// From the request's first byte sent to its frame's first byte on the line's far end.
void BM_ContinuousMoveToFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<double> microseconds;
    for (auto _ : state) {
        const std::string body = Signed(kMove);
        rig.pty.Drain();
        const Clock::time_point sent = Clock::now();
        rig.client->Send(body);
        pollfd ready{rig.pty.master, POLLIN, 0};
        if (poll(&ready, 1, 1000) != 1) {
            state.SkipWithError("no frame on the line within 1 s");
            break;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        rig.client->Receive();
    }
    if (!microseconds.empty()) {
        std::sort(microseconds.begin(), microseconds.end());
        state.counters["median_us"] = microseconds[microseconds.size() / 2];
        state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
    }
}
BENCHMARK(BM_ContinuousMoveToFrame)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
