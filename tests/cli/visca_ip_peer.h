// A camera of VISCA over IP that the tool's tests send to, on the shared test peers.
#ifndef VELANDRIX_TESTS_CLI_VISCA_IP_PEER_H
#define VELANDRIX_TESTS_CLI_VISCA_IP_PEER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/peers.h"

namespace velandrix::cli_test {

using Bytes = std::vector<uint8_t>;

// A camera of VISCA over IP on 127.0.0.1: it answers a sequence reset with a control reply
// and each command with the replies that `answer` gives for it, carrying the command's
// sequence number, and records the commands and when they came.
class ViscaIpPeer {
  public:
    struct Received {
        Bytes packet;
        uint32_t sequence = 0;
        std::chrono::steady_clock::time_point when;
    };
    using Answer = std::vector<Bytes> (*)(const Bytes& packet);

    // `resetAnswer`: the payload of the control reply to a sequence reset.
    explicit ViscaIpPeer(Answer answer, Bytes resetAnswer = {0x01});
    ~ViscaIpPeer();
    ViscaIpPeer(const ViscaIpPeer&) = delete;
    ViscaIpPeer& operator=(const ViscaIpPeer&) = delete;

    std::string HostAndPort() const { return peer_.HostAndPort(); }
    std::vector<Received> Commands() const;
    int Resets() const { return resets_.load(); }

  private:
    void Serve();

    test::TestUdpSocket peer_;
    Answer answer_;
    Bytes resetAnswer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> resets_{0};
    mutable std::mutex mutex_;
    std::vector<Received> commands_;
    std::thread thread_;
};

// Replies of camera 1 in socket 1.
const Bytes kAck = {0x90, 0x41, 0xFF};
const Bytes kCompletion = {0x90, 0x51, 0xFF};
const Bytes kSyntaxError = {0x90, 0x61, 0x02, 0xFF};

}  // namespace velandrix::cli_test

#endif
