// The other ends that the transport and tool tests talk to, written on plain POSIX calls so that
// they share no code with the lines they test: a pseudo-terminal opened by the test, and TCP and
// UDP sockets on 127.0.0.1 with ports that the system picks. Every wait is bounded.
#ifndef VELANDRIX_TESTS_SUPPORT_PEERS_H
#define VELANDRIX_TESTS_SUPPORT_PEERS_H

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velandrix::test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// How long a test waits for what should come; never reached when all goes well.
constexpr std::chrono::milliseconds kPatience{5000};

// An open file descriptor, closed with the object.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }

    int Fd() const { return fd_; }
    void Reset();

  private:
    int fd_;
};

// Writes every byte (a stream) or one datagram to the socket's connected peer.
void SendAll(int fd, const Bytes& bytes);
// The bytes that arrive within `wait` of the call: everything, once the first has come and
// `gap` passes with nothing more. Empty when nothing came.
Bytes ReceiveWithin(int fd, std::chrono::milliseconds wait = kPatience,
                    std::chrono::milliseconds gap = 50ms);
// Reads until `count` bytes came, the other end closed, or `wait` passed with nothing new.
Bytes ReadBytes(int fd, std::size_t count, std::chrono::milliseconds wait = kPatience);
// Whether bytes are waiting now.
bool HasMoreBytes(int fd);

// What the test does with the slave end before the line under test opens it.
enum class SlaveEnd {
    kUntouched,  // as the system made it: the line under test has to set it up
    // Raw and held open by the test: the bytes the test writes pass as they are from the
    // start, and the settings outlive the process under test.
    kHeldRaw,
};

// A pseudo-terminal opened by the test; its slave is the serial line under test.
class TestPty {
  public:
    explicit TestPty(SlaveEnd slave = SlaveEnd::kUntouched);
    int Master() const { return master_.Fd(); }
    const std::string& SlavePath() const { return slavePath_; }
    // The settings of the line, read through the slave end that the test holds.
    termios Settings() const;
    // Closes the master: the line disappears under the process using it.
    void CloseMaster() { master_.Reset(); }

  private:
    Descriptor master_;
    Descriptor slave_;  // held with SlaveEnd::kHeldRaw
    std::string slavePath_;
};

class TestTcpListener {
  public:
    explicit TestTcpListener(int backlog = 8);
    uint16_t Port() const { return port_; }
    std::string HostAndPort() const;
    // The next connection, or an invalid descriptor when none comes within `wait`.
    Descriptor Accept(std::chrono::milliseconds wait = kPatience) const;

  private:
    uint16_t port_ = 0;  // first: the socket's construction sets it
    Descriptor socket_;
};

// A connection to 127.0.0.1:port, made within kPatience, or an invalid descriptor.
Descriptor ConnectTo(uint16_t port);
// A connection to 127.0.0.1:port on its way, not waited for.
Descriptor StartConnecting(uint16_t port);

struct Datagram {
    Bytes bytes;
    uint16_t fromPort = 0;
};

class TestUdpSocket {
  public:
    // Bound to 127.0.0.1:port, a port that the system picks for 0.
    explicit TestUdpSocket(uint16_t port = 0);
    bool Bound() const { return socket_.Fd() >= 0; }
    uint16_t Port() const { return port_; }
    std::string HostAndPort() const;
    void SendTo(uint16_t port, const Bytes& bytes);
    std::optional<Datagram> Receive(std::chrono::milliseconds wait = kPatience);

  private:
    uint16_t port_ = 0;  // first: the socket's construction sets it
    Descriptor socket_;
};

// A port on 127.0.0.1 with nothing behind it: one the system gave and that was closed again.
uint16_t ClosedTcpPort();
uint16_t ClosedUdpPort();

// "127.0.0.1:port", and back to its port.
std::string Loopback(uint16_t port);
uint16_t PortOf(const std::string& hostAndPort);

// How long something took.
class Stopwatch {
  public:
    std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start_);
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace velandrix::test

#endif
