// WS-Discovery for the bridge's cameras: a Probe on UDP (multicast 239.255.255.250 or
// unicast) is answered, to the prober, with one ProbeMatches message for each camera whose types
// and scopes it asks for; Hello is sent at the start and Bye at the end, on every interface that
// carries multicast. The addresses named are those of the interface the probe reached (Hello:
// the interface it goes out on), never 0.0.0.0.
//
// When every camera listens on a loopback address, no other host could reach them: discovery
// then listens on 127.0.0.1 only, answers unicast probes and sends no Hello or Bye.
//
// So that the bridge cannot be used to reflect traffic at a forged source, only probes that came
// by multicast, or unicast from the subnet of the interface they reached, are answered; at most
// a few a second from one source and a bounded number in all; and a probe whose MessageID (which
// the answers echo) is longer than needed gets none.
#ifndef VELANDRIX_BRIDGE_DISCOVERY_H
#define VELANDRIX_BRIDGE_DISCOVERY_H

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "onvif_camera.h"
#include "request_log.h"

namespace velandrix::bridge {

// What a camera tells discovery about itself.
struct DiscoveredCamera {
    std::string endpoint;  // urn:uuid:...
    std::vector<std::string> scopes;
    std::string xaddr;  // empty: made from the local address that the probe came to
    uint16_t port = 0;
};

// The ProbeMatches answers to `datagram`, one message for each camera it matches (clients take
// one device from each message), with `localAddress` in the addresses of cameras that listen
// on every address; none when the datagram is no Probe or no camera matches.
std::vector<std::string> AnswerProbe(std::string_view datagram,
                                     const std::vector<DiscoveredCamera>& cameras,
                                     const std::string& localAddress);

// Which probes are answered, by their source, counted in windows of a second.
class ProbeFilter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kPerSource = 4;
    static constexpr int kTotal = 64;
    static constexpr std::size_t kSources = 4096;

    // `reachable`: the probe came by multicast, or unicast from the receiving interface's subnet.
    bool Allow(in_addr source, bool reachable, Clock::time_point now);

  private:
    Clock::time_point window_{};
    int total_ = 0;
    std::map<uint32_t, int> perSource_;
};

// An IPv4 interface address and its netmask.
struct InterfaceNet {
    unsigned index = 0;
    in_addr address{};
    in_addr mask{};
};

// Whether `peer` lies in a subnet of the interface `index`.
bool OnSubnet(in_addr peer, unsigned index, const std::vector<InterfaceNet>& nets);

class Discovery {
  public:
    Discovery(std::vector<DiscoveredCamera> cameras, uint16_t port, bool loopbackOnly,
              RequestLog& log);
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    Checked<bool> Start();
    void Stop();

  private:
    void Run();
    void Announce(bool hello);

    std::vector<DiscoveredCamera> cameras_;
    uint16_t port_;
    bool loopbackOnly_;
    RequestLog& log_;
    ProbeFilter filter_;
    int socket_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velandrix::bridge

#endif
