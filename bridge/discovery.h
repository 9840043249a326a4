// WS-Discovery for the bridge's cameras: a Probe on UDP (multicast 239.255.255.250 or
// unicast) is answered, to the prober, with one ProbeMatches message for each camera whose types
// and scopes it asks for; Hello is sent at the start and Bye at the end, on every interface that
// carries multicast. The addresses named are those of the interface the probe reached (Hello:
// the interface it goes out on), never 0.0.0.0.
//
// When every camera listens on a loopback address, no other host could reach them: discovery
// then listens on 127.0.0.1 only, answers unicast probes and sends no Hello or Bye.
#ifndef VELANDRIX_BRIDGE_DISCOVERY_H
#define VELANDRIX_BRIDGE_DISCOVERY_H

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "onvif_camera.h"
#include "request_log.h"

namespace velandrix::bridge {

constexpr uint16_t kDiscoveryPort = 3702;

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
    int socket_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velandrix::bridge

#endif
