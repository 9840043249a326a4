#include "camera_lines.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velandrix::bridge {
namespace {

constexpr int kWriteTimeoutMs = 1000;
constexpr std::size_t kViscaIpHeader = 8;

std::string Reason() {
    return std::strerror(errno);
}

speed_t SpeedOf(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            return B9600;
    }
}

// A file descriptor line: a terminal, a stream socket or a connected datagram socket.
class DescriptorLine : public actions::FrameLine {
  public:
    DescriptorLine(int fd, std::string name, bool terminal, bool viscaIp)
        : fd_(fd), name_(std::move(name)), terminal_(terminal), viscaIp_(viscaIp) {}
    ~DescriptorLine() override { close(fd_); }

    std::optional<std::string> Write(const actions::Bytes& bytes) override {
        const actions::Bytes packet = viscaIp_ ? WithViscaIpHeader(bytes) : bytes;
        std::size_t written = 0;
        while (written < packet.size()) {
            pollfd ready{fd_, POLLOUT, 0};
            if (poll(&ready, 1, kWriteTimeoutMs) == 0) {
                return "cannot write to " + name_ + ": timed out";
            }
            const ssize_t count =
                terminal_
                    ? write(fd_, packet.data() + written, packet.size() - written)
                    : send(fd_, packet.data() + written, packet.size() - written, MSG_NOSIGNAL);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (count <= 0) {
                return "cannot write to " + name_ + ": " + Reason();
            }
            written += static_cast<std::size_t>(count);
        }
        if (terminal_ && tcdrain(fd_) != 0) {
            return "cannot write to " + name_ + ": " + Reason();
        }
        return std::nullopt;
    }

    actions::Bytes Read(actions::Milliseconds timeout) override {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
            return {};
        }
        uint8_t chunk[1024];
        const ssize_t count = read(fd_, chunk, sizeof chunk);
        if (count <= 0) {
            return {};
        }
        const std::size_t skip = viscaIp_ ? std::min<std::size_t>(kViscaIpHeader, count) : 0;
        return actions::Bytes(chunk + skip, chunk + count);
    }

  private:
    // Payload type 01 00 (command), the length and the sequence number, big-endian.
    actions::Bytes WithViscaIpHeader(const actions::Bytes& bytes) {
        const uint32_t sequence = sequence_++;
        actions::Bytes packet = {0x01,
                                 0x00,
                                 static_cast<uint8_t>(bytes.size() >> 8),
                                 static_cast<uint8_t>(bytes.size()),
                                 static_cast<uint8_t>(sequence >> 24),
                                 static_cast<uint8_t>(sequence >> 16),
                                 static_cast<uint8_t>(sequence >> 8),
                                 static_cast<uint8_t>(sequence)};
        packet.insert(packet.end(), bytes.begin(), bytes.end());
        return packet;
    }

    int fd_;
    std::string name_;
    bool terminal_;
    bool viscaIp_;
    uint32_t sequence_ = 0;
};

Checked<std::unique_ptr<actions::FrameLine>> OpenSerial(const LineConfig& line) {
    const int fd = open(line.where.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "cannot open " + line.where + ": " + Reason();
    }
    auto opened = std::make_unique<DescriptorLine>(fd, line.where, true, false);
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return "cannot configure " + line.where + ": " + Reason() + " (is it a serial line?)";
    }
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | (line.serial.dataBits == 7 ? CS7 : CS8);
    if (line.serial.parity != 'n') {
        settings.c_cflag |= PARENB | (line.serial.parity == 'o' ? PARODD : 0);
    }
    if (line.serial.stopBits == 2) {
        settings.c_cflag |= CSTOPB;
    }
    cfsetispeed(&settings, SpeedOf(line.serial.baud));
    cfsetospeed(&settings, SpeedOf(line.serial.baud));
    if (tcsetattr(fd, TCSANOW, &settings) != 0 || tcflush(fd, TCIFLUSH) != 0) {
        return "cannot configure " + line.where + ": " + Reason();
    }
    return std::unique_ptr<actions::FrameLine>(std::move(opened));
}

Checked<std::unique_ptr<actions::FrameLine>> OpenSocket(const LineConfig& line) {
    const std::size_t colon = line.where.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == line.where.size()) {
        return "\"" + line.where + "\" is no HOST:PORT";
    }
    std::string host = line.where.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const bool udp = line.kind == LineConfig::Kind::kUdp;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = udp ? SOCK_DGRAM : SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), line.where.c_str() + colon + 1, &hints, &found);
    if (resolved != 0) {
        return "cannot find " + line.where + ": " + gai_strerror(resolved);
    }
    std::string reason = "no address";
    for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd >= 0 && connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
            freeaddrinfo(found);
            return std::unique_ptr<actions::FrameLine>(
                std::make_unique<DescriptorLine>(fd, line.where, false, line.viscaIp));
        }
        reason = Reason();
        if (fd >= 0) {
            close(fd);
        }
    }
    freeaddrinfo(found);
    return "cannot connect to " + line.where + ": " + reason;
}

bool SameSettings(const LineConfig& a, const LineConfig& b) {
    return a.serial.baud == b.serial.baud && a.serial.parity == b.serial.parity &&
           a.serial.dataBits == b.serial.dataBits && a.serial.stopBits == b.serial.stopBits &&
           a.viscaIp == b.viscaIp;
}

}  // namespace

Checked<std::unique_ptr<actions::FrameLine>> OpenLine(const LineConfig& line) {
    return line.kind == LineConfig::Kind::kSerial ? OpenSerial(line) : OpenSocket(line);
}

Checked<std::shared_ptr<actions::SharedLine>> CameraLines::LineFor(const LineConfig& line) {
    const std::string key = std::to_string(static_cast<int>(line.kind)) + " " + line.where;
    const auto found = lines_.find(key);
    if (found != lines_.end()) {
        if (!SameSettings(found->second.config, line)) {
            return line.where + " is given twice with different line settings";
        }
        return found->second.line;
    }
    Checked<std::unique_ptr<actions::FrameLine>> opened = OpenLine(line);
    if (!opened) {
        return opened.Error();
    }
    auto shared = std::make_shared<actions::SharedLine>(std::move(opened).Value());
    lines_[key] = Opened{line, shared};
    return shared;
}

}  // namespace velandrix::bridge
