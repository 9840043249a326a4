/*
 * Opens the sockets and the pseudo-terminal that a test holds while velandrix runs, and moves
 * bytes through them. Descriptors are kept in Fd objects, which close them at the end of their
 * scope. Reading, accepting and receiving first poll through Readable, so a silent velandrix costs
 * a timeout and not a hang. A failed setup is reported with ADD_FAILURE and leaves an empty
 * descriptor. ViscaIpPeer runs Serve on its own thread over a UdpPeer and shares with the test the
 * commands under a mutex and two atomics.
 */
#include "peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velandrix::cli_test {
namespace {

// Port and address go into the structure in network byte order; callers pass and get ports in host
// order.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket of `type` bound to 127.0.0.1 on a port the system picks.
Fd BoundSocket(int type, uint16_t& port) {
    // Close-on-exec keeps the velandrix processes that the tests start from inheriting the socket
    // and holding it open after the test closed it.
    Fd socket(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    // Binding to port 0 lets the system choose, and getsockname then overwrites address with the
    // port chosen. On failure the caller's port stays as it was.
    if (socket.Get() < 0 || bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ADD_FAILURE() << "cannot bind a test socket: " << std::strerror(errno);
        return Fd();
    }
    port = ntohs(address.sin_port);
    return socket;
}

// poll also returns above 0 for a hang-up or an error, though only POLLIN is asked for, so the
// read that follows gets to see the end. A failed poll counts as not readable.
bool Readable(int fd, std::chrono::milliseconds wait) {
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, static_cast<int>(wait.count())) > 0;
}

// "127.0.0.1:5000" to its port; the tests speak to 127.0.0.1 only.
uint16_t PortOf(const std::string& hostAndPort) {
    // stoi throws on an empty text, so a listener whose name was never learned fails the test
    // here.
    return static_cast<uint16_t>(std::stoi(hostAndPort.substr(hostAndPort.rfind(':') + 1)));
}

std::string LoopbackText(uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

}  // namespace

// Closes what is held before taking the new descriptor, so it must not be given the one it already
// holds. Without an argument it leaves the object empty.
void Fd::Reset(int fd) {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
}

// The wait starts anew with each chunk. More than count bytes can come back: with count 7 and 14
// bytes waiting, all 14 are returned, and a comparison with the 7 expected fails.
Bytes ReadBytes(int fd, std::size_t count, std::chrono::milliseconds wait) {
    Bytes bytes;
    while (bytes.size() < count && Readable(fd, wait)) {
        uint8_t chunk[4096];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // 0 is the end of a stream, and a negative result is how a master reports that the slave
        // side is closed; both end the reading with what came so far.
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool HasMoreBytes(int fd) {
    return Readable(fd, std::chrono::milliseconds(0));
}

void WriteBytes(int fd, const Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count <= 0) {
            ADD_FAILURE() << "cannot write to velandrix: " << std::strerror(errno);
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

PseudoTerminal::PseudoTerminal() {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
        return;
    }
    // Not inherited: a velandrix process that held the master open would keep the line alive.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    master_.Reset(master);
    slave_.Reset(slave);
    name_ = name;
    // Raw on the test's side as well, so that the bytes the test writes reach velandrix as
    // they are, whatever velandrix has done to the line yet.
    termios settings{};
    // The present settings are read first because cfmakeraw changes flags only and leaves the
    // speed as it finds it.
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
}

// Reads through the test's own slave descriptor, so it works after velandrix has exited.
termios PseudoTerminal::Settings() const {
    termios settings{};
    tcgetattr(slave_.Get(), &settings);
    return settings;
}

TcpListener::TcpListener() : socket_(BoundSocket(SOCK_STREAM, port_)) {
    // A failed bind is already reported and is not reported twice. Once listen succeeds the system
    // completes connections by itself, so velandrix can connect and write before Accept is called.
    if (socket_.Get() >= 0 && listen(socket_.Get(), 4) != 0) {
        ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    }
}

std::string TcpListener::HostAndPort() const {
    return LoopbackText(port_);
}

Fd TcpListener::Accept() const {
    if (!Readable(socket_.Get(), kPatience)) {
        return Fd();
    }
    return Fd(accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

Fd ConnectTcp(const std::string& hostAndPort) {
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(PortOf(hostAndPort));
    if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect to " << hostAndPort << ": " << std::strerror(errno);
        return Fd();
    }
    return socket;
}

UdpPeer::UdpPeer() : socket_(BoundSocket(SOCK_DGRAM, port_)) {}

std::string UdpPeer::HostAndPort() const {
    return LoopbackText(port_);
}

std::optional<Datagram> UdpPeer::Receive(std::chrono::milliseconds wait) {
    if (!Readable(socket_.Get(), wait)) {
        return std::nullopt;
    }
    // Larger than any UDP payload over IPv4, so no datagram is cut. An empty datagram gives empty
    // bytes, not nullopt.
    uint8_t chunk[65536];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got =
        recvfrom(socket_.Get(), chunk, sizeof chunk, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) {
        return std::nullopt;
    }
    // The sender's port is put in host order and can go straight back into SendTo as the address
    // of a reply.
    return Datagram{Bytes(chunk, chunk + got), ntohs(from.sin_port)};
}

void UdpPeer::SendTo(uint16_t port, const Bytes& bytes) {
    const sockaddr_in address = Loopback(port);
    sendto(socket_.Get(), bytes.data(), bytes.size(), 0,
           reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

void UdpPeer::SendTo(const std::string& hostAndPort, const Bytes& bytes) {
    SendTo(PortOf(hostAndPort), bytes);
}

std::string ClosedTcpPort() {
    uint16_t port = 0;
    BoundSocket(SOCK_STREAM, port);  // closed at once
    return LoopbackText(port);
}

// The thread starts in the initializer of thread_, the last member declared, so everything Serve
// uses is constructed by then. A member that Serve needs must stay above it.
ViscaIpPeer::ViscaIpPeer(Answer answer) : answer_(answer), thread_([this] { Serve(); }) {}

// The join has to come before the members are destroyed, as Serve still uses them. The flag is
// seen after one receive of at most 20 ms.
ViscaIpPeer::~ViscaIpPeer() {
    stop_.store(true);
    thread_.join();
}

// Gives a copy made under the lock, since Serve may append at the same moment.
std::vector<ViscaIpPeer::Received> ViscaIpPeer::Commands() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

namespace {

// Bytes 4 to 7, highest first: 00 00 01 02 is 258. The caller must have checked that there are
// eight bytes. The casts keep a high first byte from being shifted into the sign of an int.
uint32_t SequenceOf(const Bytes& datagram) {
    return static_cast<uint32_t>(datagram[4]) << 24 | static_cast<uint32_t>(datagram[5]) << 16 |
           static_cast<uint32_t>(datagram[6]) << 8 | datagram[7];
}

// A VISCA over IP message: type, payload length, sequence number, payload.
Bytes Message(uint16_t type, uint32_t sequence, const Bytes& payload) {
    // Numbers go highest byte first. Message(0x0201, 0, {0x01}) gives 02 01 00 01 00 00 00 00 01.
    Bytes message = {
        static_cast<uint8_t>(type >> 8),           static_cast<uint8_t>(type),
        static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size()),
        static_cast<uint8_t>(sequence >> 24),      static_cast<uint8_t>(sequence >> 16),
        static_cast<uint8_t>(sequence >> 8),       static_cast<uint8_t>(sequence)};
    message.insert(message.end(), payload.begin(), payload.end());
    return message;
}

// Serve compares the type with this value only; a datagram of any other type is recorded as a
// command.
constexpr uint16_t kControlCommand = 0x0200;
constexpr uint16_t kControlReply = 0x0201;
constexpr uint16_t kReply = 0x0111;

}  // namespace

void ViscaIpPeer::Serve() {
    while (!stop_.load()) {
        // The short wait bounds how long the destructor has to wait for the thread.
        const std::optional<Datagram> datagram = peer_.Receive(std::chrono::milliseconds(20));
        // Shorter datagrams hold no full header, and the code below reads the first eight bytes
        // unchecked.
        if (!datagram || datagram->bytes.size() < 8) {
            continue;
        }
        const Bytes& bytes = datagram->bytes;
        const uint16_t type = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
        const uint32_t sequence = SequenceOf(bytes);
        const Bytes payload(bytes.begin() + 8, bytes.end());
        if (type == kControlCommand) {
            // Counted before the reply goes out, so a velandrix that has its reply finds the reset
            // already counted.
            ++resets_;
            peer_.SendTo(datagram->fromPort, Message(kControlReply, sequence, {0x01}));
            continue;
        }
        {
            // The command is stored before it is answered: once velandrix ends on the replies, the
            // test finds it in Commands(). The lock is released before anything is sent.
            const std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back({payload, sequence, std::chrono::steady_clock::now()});
        }
        // An empty list sends nothing, which is how a test makes the camera silent.
        for (const Bytes& reply : answer_(payload)) {
            peer_.SendTo(datagram->fromPort, Message(kReply, sequence, reply));
        }
    }
}

}  // namespace velandrix::cli_test
