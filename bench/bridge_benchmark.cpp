// The ONVIF bridge in-process, in front of a pseudo-terminal that stands for the camera line
// (PELCO_PELCO-D, camera 1), with a client on one keep-alive loopback connection that signs
// every request with a fresh nonce, as ONVIF clients do:
//   GetStatus and ContinuousMove requests per second (the whole round trip), and
//   the time from a ContinuousMove request leaving the client to the first byte of its frame
//   arriving at the line's other end (median, in microseconds);
//   requests per second and the 99th-percentile latency with 1, 8, 64 and 256 keep-alive
//   clients at once (the default [limits], and for 256 a bridge whose limits admit them);
//   the resident memory after 10^5 and after 10^6 requests (it stays flat);
//   and the time from a Stop on a new connection to its frame on the line while 200
//   connections that never finish their requests are open.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge_bench_support.h"
#include "support/loopback.h"
#include "ws_security.h"

namespace {

using velandrix::test::LoopbackAddress;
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
        // A kept-alive connection may have been closed by the server since the last answer.
        // MSG_NOSIGNAL turns that into an error instead of a SIGPIPE that would end the process,
        // and the whole request is then sent again on a new connection.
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
            // The connection ended before a full answer came. The 0 is no HTTP status, so a caller
            // that compares with 200 sees a failure, and the next request starts on a fresh
            // connection.
            if (count <= 0) {
                Connect();
                return 0;
            }
            text.append(chunk, static_cast<std::size_t>(count));
            // The headers are searched only until their end is found. The length starts 16
            // characters after the match, behind the header's name, colon and space; without such
            // a header before the end, the body counts as empty.
            if (end == std::string::npos && (end = text.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = text.find("Content-Length: ");
                length = at < end ? std::stoul(text.substr(at + 16)) : 0;
            }
            // The 4 is the blank line's own size: with headers ending at 120 and a length of 300,
            // the answer is complete at 424 bytes.
            if (end != std::string::npos && text.size() >= end + 4 + length) {
                break;
            }
        }
        // Reconnects now, so that the next Send does not start on a connection the server is
        // closing.
        if (text.find("Connection: close") != std::string::npos) {
            Connect();
        }
        // In "HTTP/1.1 200 OK" the three digits start at offset 9.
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
        const sockaddr_in address = LoopbackAddress(port_);
        connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }

    uint16_t port_;
    int fd_ = -1;
};

std::string Signed(const std::string& operation) {
    static std::atomic<uint64_t> counter{0};
    const std::string nonce = velandrix::bridge::EncodeBase64(
        std::to_string(++counter) + "-" + std::to_string(Clock::now().time_since_epoch().count()));
    // Milliseconds, as ONVIF clients write them.
    const auto now = std::chrono::system_clock::now();
    const std::string seconds = velandrix::bridge::FormatDateTime(now);
    char millis[8];
    std::snprintf(
        millis, sizeof millis, ".%03dZ",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000));
    const std::string created = seconds.substr(0, seconds.size() - 1) + millis;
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

uint16_t FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// A bridge with one camera, its log kept out of the figures; `limits` for each listener.
struct Rig {
    explicit Rig(velandrix::bridge::ListenerLimits limits = {}) : port(FreePort()) {
        velandrix::bridge::CameraConfig camera;
        camera.name = "bench";
        camera.definition = "Pelco_Pelco-D";
        camera.line.where = pty.path;
        camera.onvifPort = port;
        camera.limits = limits;
        camera.stateFile = "/tmp/velandrix_bridge_bench_" + std::to_string(getpid()) + ".presets";
        camera.users = {{"operator", kPassword}};
        velandrix::bridge::BridgeConfig config;
        config.cameras = {camera};
        bridge = StartBridge(config, log);
        client = std::make_unique<SoapClient>(port);
    }
    Pty pty;
    std::ofstream log{"/dev/null"};
    uint16_t port;
    std::unique_ptr<velandrix::bridge::Bridge> bridge;
    std::unique_ptr<SoapClient> client;
};

Rig& TheRig() {
    // Built at the first call, which the benchmarks make before their timing loop, so starting the
    // bridge is not measured.
    static Rig rig;
    return rig;
}

// Limits that admit 256 clients of one address.
Rig& WideRig() {
    static Rig rig(velandrix::bridge::ListenerLimits{512, 512, std::chrono::seconds(10),
                                                     std::chrono::seconds(5)});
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
        // Empties the line in each round, so that unread move frames cannot fill the terminal's
        // buffer and hold up the bridge's writes.
        rig.pty.Drain();
    }
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetStatus(benchmark::State& state) {
    Requests(state, kGetStatus);
}
// Wall time is used because the client mostly waits for the bridge, and that waiting would not
// appear in this thread's CPU time.
BENCHMARK(BM_GetStatus)->UseRealTime();

void BM_ContinuousMove(benchmark::State& state) {
    Requests(state, kMove);
}
BENCHMARK(BM_ContinuousMove)->UseRealTime();

// The microseconds from the request's first byte sent to its frame's first byte on the line's
// far end; nothing when no frame comes within a second.
std::optional<double> ToFrame(Rig& rig, SoapClient& client, const std::string& body) {
    rig.pty.Drain();
    const Clock::time_point sent = Clock::now();
    client.Send(body);
    pollfd ready{rig.pty.master, POLLIN, 0};
    if (poll(&ready, 1, 1000) != 1) {
        return std::nullopt;
    }
    const double microseconds =
        std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
    client.Receive();
    return microseconds;
}

void BM_ContinuousMoveToFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<double> microseconds;
    for (auto _ : state) {
        const std::optional<double> time = ToFrame(rig, *rig.client, Signed(kMove));
        if (!time) {
            state.SkipWithError("no frame on the line within 1 s");
            break;
        }
        microseconds.push_back(*time);
    }
    if (!microseconds.empty()) {
        std::sort(microseconds.begin(), microseconds.end());
        state.counters["median_us"] = microseconds[microseconds.size() / 2];
        state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
    }
}
BENCHMARK(BM_ContinuousMoveToFrame)->UseRealTime()->Iterations(2000);

double Percentile(std::vector<double> values, int percent) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() * static_cast<std::size_t>(percent) / 100];
}

// `clients` keep-alive connections at once, each asking GetStatus `each` times; the
// microseconds of every round trip.
std::vector<double> Clients(Rig& rig, int clients, int each, std::atomic<int>& failed) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&rig, &times, &failed, c, each] {
            SoapClient client(rig.port);
            std::vector<double>& mine = times[static_cast<std::size_t>(c)];
            for (int i = 0; i < each; ++i) {
                const std::string body = Signed(kGetStatus);
                const Clock::time_point sent = Clock::now();
                client.Send(body);
                if (client.Receive() != 200) {
                    ++failed;
                }
                mine.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<double> all;
    for (const std::vector<double>& mine : times) {
        all.insert(all.end(), mine.begin(), mine.end());
    }
    return all;
}

// range(0) clients; range(1) 1 for the bridge whose limits admit 256 of one address.
void BM_KeepAliveClients(benchmark::State& state) {
    Rig& rig = state.range(1) == 1 ? WideRig() : TheRig();
    const int clients = static_cast<int>(state.range(0));
    const int each = std::max(40, 20000 / clients);
    std::atomic<int> failed{0};
    std::vector<double> times;
    double seconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        times = Clients(rig, clients, each, failed);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rig.pty.Drain();
    }
    state.counters["requests_per_s"] = static_cast<double>(times.size()) / seconds;
    state.counters["p50_us"] = Percentile(times, 50);
    state.counters["p99_us"] = Percentile(times, 99);
    state.counters["failed"] = failed.load();
}
BENCHMARK(BM_KeepAliveClients)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({64, 0})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The resident memory of the process (bridge and clients) after 10^5 and after 10^6 requests
// of 8 keep-alive clients: what the bridge keeps per request (nonces, logins, connections) is
// bounded.
void BM_ResidentAfterRequests(benchmark::State& state) {
    Rig& rig = TheRig();
    std::atomic<int> failed{0};
    long after100k = 0;
    long after1m = 0;
    for (auto _ : state) {
        Clients(rig, 8, 12500, failed);
        after100k = ResidentKiB();
        for (int round = 0; round < 9; ++round) {
            Clients(rig, 8, 12500, failed);
            rig.pty.Drain();
        }
        after1m = ResidentKiB();
    }
    state.counters["rss_kib_after_1e5"] = static_cast<double>(after100k);
    state.counters["rss_kib_after_1e6"] = static_cast<double>(after1m);
    state.counters["failed"] = failed.load();
}
BENCHMARK(BM_ResidentAfterRequests)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Connections that sent the start of a request header and nothing more.
std::vector<int> Slowloris(uint16_t port, int count) {
    std::vector<int> sockets;
    const std::string start = "POST /onvif/ptz_service HTTP/1.1\r\nHost: x";
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = LoopbackAddress(port);
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        sockets.push_back(fd);
    }
    return sockets;
}

// From a Stop's first byte, sent on a new connection, to its frame's first byte on the line,
// with 200 connections open that never finish their requests (opened again every 50 stops).
void BM_StopToFrameWith200Slowloris(benchmark::State& state) {
    Rig& rig = TheRig();
    const char* const stop =
        "<Stop xmlns=\"http://www.onvif.org/ver20/ptz/wsdl\"><ProfileToken>profile_1"
        "</ProfileToken></Stop>";
    std::vector<int> held;
    std::vector<double> microseconds;
    for (auto _ : state) {
        if (microseconds.size() % 50 == 0) {
            for (const int fd : held) {
                close(fd);
            }
            held = Slowloris(rig.port, 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // open, not arriving
        }
        SoapClient client(rig.port);
        const std::optional<double> time = ToFrame(rig, client, Signed(stop));
        if (!time) {
            state.SkipWithError("no stop on the line within 1 s");
            break;
        }
        microseconds.push_back(*time);
    }
    for (const int fd : held) {
        close(fd);
    }
    state.counters["median_us"] = Percentile(microseconds, 50);
    state.counters["p99_us"] = Percentile(microseconds, 99);
    state.counters["max_us"] =
        microseconds.empty() ? 0 : *std::max_element(microseconds.begin(), microseconds.end());
}
BENCHMARK(BM_StopToFrameWith200Slowloris)->Iterations(200)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
