/*
 * Opens a line to a camera, either a serial device or a TCP connection, and gives both the same
 * way to write bytes and to collect what arrives within a time. OpenSerial and OpenTcp return a
 * CameraLine that owns the descriptor and closes it when destroyed. A flag set on opening selects
 * the few steps where the two kinds differ. System errors end in FailNotDone with the reason from
 * errno or the resolver.
 */
#include "camera_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

#include "failure.h"

namespace velandrix::cli {
namespace {

// The single source of the speeds: SerialSpeeds lists its keys, and SetRawMode looks up the
// constant with at(), which throws for a speed not listed here.
const std::map<int, speed_t>& SpeedTable() {
    static const std::map<int, speed_t> speeds = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},    {19200, B19200},
        {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    return speeds;
}

std::string Reason() {
    return std::strerror(errno);
}

// Raw bytes: no echo, no line editing, no translation; reads return what is there.
void SetRawMode(termios& settings, const SerialSettings& serial) {
    cfmakeraw(&settings);
    // Clears what the device had before, so that only the bits asked for are set below. Without
    // CRTSCTS, output does not wait for a CTS signal.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    settings.c_cflag |= CLOCAL | CREAD | (serial.dataBits == 7 ? CS7 : CS8);
    // Even parity is PARENB alone, odd parity adds PARODD: 7 data bits with parity 'e' give CS7
    // and PARENB.
    if (serial.parity != 'n') {
        settings.c_cflag |= PARENB | (serial.parity == 'o' ? PARODD : 0);
    }
    if (serial.stopBits == 2) {
        settings.c_cflag |= CSTOPB;
    }
    // With both at 0 a read returns at once, even with nothing there; the waiting is done by poll
    // in ReadFor.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    const speed_t speed = SpeedTable().at(serial.baud);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
}

// What the line did not take of the settings asked for; empty when it took them all. A driver
// may accept tcsetattr and still keep some settings of its own (a pseudo-terminal keeps 8 data
// bits without parity), and a camera would then read garbage.
std::string SettingsNotTaken(const termios& asked, const termios& taken) {
    // Only speed, data bits, parity and stop bits are compared, and the first difference is the
    // one reported.
    if (cfgetospeed(&taken) != cfgetospeed(&asked) || cfgetispeed(&taken) != cfgetispeed(&asked)) {
        return "the line does not take the speed asked for";
    }
    if ((taken.c_cflag & CSIZE) != (asked.c_cflag & CSIZE)) {
        return std::string("the line does not take ") +
               ((asked.c_cflag & CSIZE) == CS7 ? "7" : "8") + " data bits";
    }
    if ((taken.c_cflag & (PARENB | PARODD)) != (asked.c_cflag & (PARENB | PARODD))) {
        return "the line does not take the parity asked for";
    }
    if ((taken.c_cflag & CSTOPB) != (asked.c_cflag & CSTOPB)) {
        return "the line does not take the stop bits asked for";
    }
    return std::string();
}

// HOST:PORT, the host in brackets when it is an IPv6 address.
void SplitHostAndPort(const std::string& text, std::string& host, std::string& port) {
    // The last colon separates the port, so the colons within a bracketed IPv6 address stay in the
    // host.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        FailUsage("--tcp takes HOST:PORT, not \"" + text + "\"");
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // getaddrinfo takes an IPv6 address without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
}

}  // namespace

const std::vector<int>& SerialSpeeds() {
    // Built once, on the first call; the map's order makes the speeds ascend.
    static const std::vector<int> speeds = [] {
        std::vector<int> list;
        for (const auto& entry : SpeedTable()) {
            list.push_back(entry.first);
        }
        return list;
    }();
    return speeds;
}

CameraLine CameraLine::OpenSerial(const std::string& device, const SerialSettings& settings) {
    // Without O_NONBLOCK the open would wait for a carrier that a camera line never raises.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        FailNotDone("cannot open " + device + ": " + Reason());
    }
    // The line owns the descriptor from here on, so an exception, such as one from the speed
    // lookup, closes it while unwinding.
    CameraLine line(fd, device, true);
    termios terminal{};
    // SetRawMode changes the settings read here rather than starting from zeros. The call fails on
    // anything that is no terminal, hence the question in the message.
    if (tcgetattr(fd, &terminal) != 0) {
        FailNotDone("cannot configure " + device + ": " + Reason() + " (is it a serial line?)");
    }
    SetRawMode(terminal, settings);
    termios taken{};
    // The settings are read back for SettingsNotTaken, then input received before they applied is
    // dropped. O_NONBLOCK was needed only for the open; left on, a full output buffer would make
    // Write fail instead of wait. The chain stops at the first failure, so errno belongs to that
    // call.
    if (tcsetattr(fd, TCSANOW, &terminal) != 0 || tcgetattr(fd, &taken) != 0 ||
        tcflush(fd, TCIFLUSH) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        FailNotDone("cannot configure " + device + ": " + Reason());
    }
    const std::string notTaken = SettingsNotTaken(terminal, taken);
    if (!notTaken.empty()) {
        FailNotDone("cannot configure " + device + ": " + notTaken);
    }
    return line;
}

CameraLine CameraLine::OpenTcp(const std::string& hostAndPort) {
    std::string host;
    std::string port;
    SplitHostAndPort(hostAndPort, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0) {
        // The resolver returns its own error codes, which strerror would misread.
        FailNotDone("cannot find " + hostAndPort + ": " + gai_strerror(resolved));
    }
    std::string reason = "no address";
    // Tries the addresses in the resolver's order and keeps the first that connects; if none does,
    // the message gives the reason of the last attempt.
    for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd >= 0 && connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
            freeaddrinfo(found);
            return CameraLine(fd, hostAndPort, false);
        }
        // Taken before close, which may change errno.
        reason = Reason();
        if (fd >= 0) {
            close(fd);
        }
    }
    freeaddrinfo(found);
    FailNotDone("cannot connect to " + hostAndPort + ": " + reason);
}

CameraLine::CameraLine(CameraLine&& other) noexcept
    : fd_(other.fd_), name_(std::move(other.name_)), serial_(other.serial_) {
    // Leaves the moved-from object without a descriptor, so its destructor does not close the one
    // handed over.
    other.fd_ = -1;
}

CameraLine::~CameraLine() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void CameraLine::Write(const Bytes& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A call may take only part of the bytes, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a connection closed by the other end into an error here instead of a
        // SIGPIPE that would end the process, but send works on sockets only.
        const ssize_t count =
            serial_ ? write(fd_, bytes.data() + written, bytes.size() - written)
                    : send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            FailNotDone("cannot write to " + name_ + ": " + Reason());
        }
        written += static_cast<std::size_t>(count);
    }
    // Waits until the bytes have left the port, so that the time of a ReadFor that follows is not
    // spent on sending.
    if (serial_ && tcdrain(fd_) != 0) {
        FailNotDone("cannot write to " + name_ + ": " + Reason());
    }
}

Bytes CameraLine::ReadFor(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    // The end is fixed once, on a clock that time changes do not move, so arriving bytes do not
    // extend the wait. Of 500 ms, bytes after 120 ms leave about 380 for the next poll.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    Bytes received;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // Less than a whole millisecond left counts as 0. A time of 0 or less returns no bytes,
        // even if some are waiting.
        if (left <= 0) {
            return received;
        }
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            FailNotDone("cannot read from " + name_ + ": " + Reason());
        }
        if (ready == 0) {
            return received;
        }
        uint8_t chunk[256];
        // Takes at most 256 bytes; when more are waiting, the next poll returns at once and the
        // loop fetches them while time is left.
        const ssize_t count = read(fd_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            FailNotDone("cannot read from " + name_ + ": " + Reason());
        }
        if (count == 0) {
            return received;  // the other end closed the connection
        }
        received.insert(received.end(), chunk, chunk + count);
    }
}

}  // namespace velandrix::cli
