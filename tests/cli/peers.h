// The other ends of the lines that velandrix send and monitor are tested on, written on plain
// POSIX calls so that they share no code with the transport layer: a pseudo-terminal that the
// test opens, TCP and UDP sockets on 127.0.0.1 with ports the system picks, and a VISCA over IP
// camera that answers as a test tells it. Every wait is bounded.
#ifndef VELANDRIX_TESTS_CLI_PEERS_H
#define VELANDRIX_TESTS_CLI_PEERS_H

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velandrix::cli_test {

using Bytes = std::vector<uint8_t>;

// How long a test waits for what should come; never reached when all goes well.
constexpr std::chrono::milliseconds kPatience{5000};

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    int Get() const { return fd_; }
    void Reset(int fd = -1);

  private:
    int fd_;
};

// Reads until `count` bytes came, the other end closed, or `wait` passed with nothing new.
Bytes ReadBytes(int fd, std::size_t count, std::chrono::milliseconds wait = kPatience);
// Whether bytes are waiting now.
bool HasMoreBytes(int fd);
void WriteBytes(int fd, const Bytes& bytes);

// A pseudo-terminal pair: velandrix opens the slave by its name, the test uses the master.
class PseudoTerminal {
  public:
    PseudoTerminal();
    int Master() const { return master_.Get(); }
    const std::string& Name() const { return name_; }
    termios Settings() const;
    // Closes the master: the line disappears under velandrix.
    void CloseMaster() { master_.Reset(); }

  private:
    Fd master_;
    Fd slave_;  // held open so that the line keeps its settings after velandrix has gone
    std::string name_;
};

class TcpListener {
  public:
    TcpListener();
    std::string HostAndPort() const;
    // The connection velandrix makes; an invalid descriptor when none came in time.
    Fd Accept() const;

  private:
    uint16_t port_ = 0;  // first: the socket's construction sets it
    Fd socket_;
};

// A connection to a listener of velandrix.
Fd ConnectTcp(const std::string& hostAndPort);

struct Datagram {
    Bytes bytes;
    uint16_t fromPort = 0;
};

class UdpPeer {
  public:
    UdpPeer();
    uint16_t Port() const { return port_; }
    std::string HostAndPort() const;
    std::optional<Datagram> Receive(std::chrono::milliseconds wait = kPatience);
    void SendTo(uint16_t port, const Bytes& bytes);
    void SendTo(const std::string& hostAndPort, const Bytes& bytes);

  private:
    uint16_t port_ = 0;  // first: the socket's construction sets it
    Fd socket_;
};

// A free-looking port on 127.0.0.1 that nothing listens on: bound and closed again.
std::string ClosedTcpPort();

// A camera of VISCA over IP on 127.0.0.1: it answers a sequence reset with its control reply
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

    explicit ViscaIpPeer(Answer answer);
    ~ViscaIpPeer();
    ViscaIpPeer(const ViscaIpPeer&) = delete;
    ViscaIpPeer& operator=(const ViscaIpPeer&) = delete;

    std::string HostAndPort() const { return peer_.HostAndPort(); }
    std::vector<Received> Commands() const;
    int Resets() const { return resets_.load(); }

  private:
    void Serve();

    UdpPeer peer_;
    Answer answer_;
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
