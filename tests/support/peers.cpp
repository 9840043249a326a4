#include "peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "loopback.h"

namespace velandrix::test {
namespace {

// A socket of `type` bound to 127.0.0.1:port, the port that the system picks for 0.
Descriptor BoundSocket(int type, uint16_t& port) {
    Descriptor socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in address = LoopbackAddress(port);
    socklen_t size = sizeof address;
    // Port 0 is replaced by a real one only in bind, so getsockname has to come after it; it
    // overwrites `address` with the bound port.
    if (socket.Fd() < 0 || bind(socket.Fd(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "cannot bind a test socket: " << std::strerror(errno);
        return Descriptor();
    }
    port = ntohs(address.sin_port);
    return socket;
}

// Also true when the other end has hung up, since poll reports that unasked; the read that follows
// then returns 0 or an error, which ends the callers' loops.
bool Readable(int fd, std::chrono::milliseconds wait) {
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, static_cast<int>(wait.count())) == 1;
}

uint16_t ClosedPort(int type) {
    uint16_t port = 0;
    BoundSocket(type, port);  // closed at once
    return port;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        Reset();
        // Ownership moves: `other` is left at -1 so that its destructor does not close the
        // descriptor taken here.
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Descriptor::Reset() {
    if (fd_ >= 0) {
        close(fd_);
        // Forgetting the number keeps a second Reset from closing an unrelated descriptor that has
        // since been given the same one.
        fd_ = -1;
    }
}

void SendAll(int fd, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (count <= 0) {
            ADD_FAILURE() << "cannot write to the test peer: " << std::strerror(errno);
            return;
        }
        // A stream may take only part of the bytes, so the next write starts after those already
        // taken.
        sent += static_cast<std::size_t>(count);
    }
}

Bytes ReceiveWithin(int fd, std::chrono::milliseconds wait, std::chrono::milliseconds gap) {
    Bytes received;
    std::chrono::milliseconds next = wait;
    while (Readable(fd, next)) {
        uint8_t chunk[4096];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        received.insert(received.end(), chunk, chunk + count);
        // The long wait covers only the first chunk. With 5000 ms and a gap of 50 ms, chunks at
        // 100 and 130 ms make the call return at about 180 ms.
        next = gap;
    }
    return received;
}

// May return more than `count`, as a chunk takes whatever is waiting up to 4096 bytes: asked for 3
// with 7 waiting, it returns 7. Each chunk starts `wait` anew.
Bytes ReadBytes(int fd, std::size_t count, std::chrono::milliseconds wait) {
    Bytes bytes;
    while (bytes.size() < count && Readable(fd, wait)) {
        uint8_t chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool HasMoreBytes(int fd) {
    return Readable(fd, 0ms);
}

TestPty::TestPty(SlaveEnd slave) : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char path[128];
    if (master_.Fd() < 0 || grantpt(master_.Fd()) != 0 || unlockpt(master_.Fd()) != 0 ||
        ptsname_r(master_.Fd(), path, sizeof path) != 0) {
        ADD_FAILURE() << "cannot open a test pseudo-terminal: " << std::strerror(errno);
        return;
    }
    slavePath_ = path;
    if (slave == SlaveEnd::kHeldRaw) {
        slave_ = Descriptor(open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
        termios settings{};
        if (slave_.Fd() < 0 || tcgetattr(slave_.Fd(), &settings) != 0) {
            ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
            return;
        }
        // Raw mode turns off echo, line editing and newline translation, which would otherwise
        // alter the bytes or send them back to the master.
        cfmakeraw(&settings);
        tcsetattr(slave_.Fd(), TCSANOW, &settings);
    }
}

termios TestPty::Settings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(slave_.Fd(), &settings), 0) << "the test holds no slave end";
    return settings;
}

std::string TestTcpListener::HostAndPort() const {
    return Loopback(port_);
}

TestTcpListener::TestTcpListener(int backlog) : socket_(BoundSocket(SOCK_STREAM, port_)) {
    if (listen(socket_.Fd(), backlog) != 0) {
        ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    }
}

Descriptor TestTcpListener::Accept(std::chrono::milliseconds wait) const {
    if (!Readable(socket_.Fd(), wait)) {
        return Descriptor();
    }
    return Descriptor(accept4(socket_.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

Descriptor StartConnecting(uint16_t port) {
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const sockaddr_in address = LoopbackAddress(port);
    if (connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        ADD_FAILURE() << "cannot connect to port " << port << ": " << std::strerror(errno);
    }
    return socket;
}

Descriptor ConnectTo(uint16_t port) {
    Descriptor socket = StartConnecting(port);
    pollfd waiting{socket.Fd(), POLLOUT, 0};
    // Stays in place when poll runs out of time, so a timeout is reported like a failed
    // connection.
    int error = ETIMEDOUT;
    socklen_t size = sizeof error;
    if (poll(&waiting, 1, static_cast<int>(kPatience.count())) == 1) {
        // A refused connection also wakes poll, so only SO_ERROR tells success (0) from failure.
        getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &size);
    }
    if (error != 0) {
        ADD_FAILURE() << "cannot connect to port " << port << ": " << std::strerror(error);
        return Descriptor();
    }
    // Back to blocking, so that a later write in SendAll waits for room instead of failing with
    // EAGAIN.
    fcntl(socket.Fd(), F_SETFL, fcntl(socket.Fd(), F_GETFL) & ~O_NONBLOCK);
    return socket;
}

TestUdpSocket::TestUdpSocket(uint16_t port)
    : port_(port), socket_(BoundSocket(SOCK_DGRAM, port_)) {}

std::string TestUdpSocket::HostAndPort() const {
    return Loopback(port_);
}

void TestUdpSocket::SendTo(uint16_t port, const Bytes& bytes) {
    const sockaddr_in address = LoopbackAddress(port);
    if (sendto(socket_.Fd(), bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        ADD_FAILURE() << "cannot send a test datagram: " << std::strerror(errno);
    }
}

std::optional<Datagram> TestUdpSocket::Receive(std::chrono::milliseconds wait) {
    if (!Readable(socket_.Fd(), wait)) {
        return std::nullopt;
    }
    Datagram datagram;
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    datagram.bytes.resize(65536);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t count = recvfrom(socket_.Fd(), datagram.bytes.data(), datagram.bytes.size(), 0,
                                   reinterpret_cast<sockaddr*>(&from), &size);
    if (count < 0) {
        return std::nullopt;
    }
    // An empty datagram gives a count of 0 and is returned with no bytes, distinct from nullopt
    // for none.
    datagram.bytes.resize(static_cast<std::size_t>(count));
    datagram.fromPort = ntohs(from.sin_port);
    return datagram;
}

uint16_t ClosedTcpPort() {
    return ClosedPort(SOCK_STREAM);
}

uint16_t ClosedUdpPort() {
    return ClosedPort(SOCK_DGRAM);
}

std::string Loopback(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

uint16_t PortOf(const std::string& hostAndPort) {
    return static_cast<uint16_t>(std::stoi(hostAndPort.substr(hostAndPort.rfind(':') + 1)));
}

}  // namespace velandrix::test
