#include "transport/serial_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "deadline.h"
#include "errors.h"
#include "receiving_line.h"
#include "serial_termios.h"

namespace velandrix::transport {
namespace {

Error SettingsError(std::string message) {
    return Error{ErrorKind::kSettings, std::move(message)};
}

class SerialLine final : public StreamLine<asio::serial_port> {
  public:
    SerialLine(std::string path, bool rtsWhileWriting)
        : StreamLine(std::move(path)), rtsWhileWriting_(rtsWhileWriting) {}

    // Takes the open descriptor and sets the line up.
    Result<void> Configure(int fd, const SerialSettings& settings) {
        asio::error_code error;
        stream_.assign(fd, error);
        if (error) {
            ::close(fd);
            return SystemError("use " + Name(), error);
        }
        if (!isatty(fd)) {
            return Error{ErrorKind::kNotTerminal, Name() + " is not a terminal device"};
        }
        Result<void> set = SetTerminal(settings);
        if (!set) {
            return set;
        }
        // RTS low at the start: the line listens until a write.
        if (rtsWhileWriting_ && !SetRts(false)) {
            return SettingsError("cannot drive RTS on " + Name() + ": " + Reason(errno));
        }
        return {};
    }

    Result<void> Write(const Bytes& bytes, Duration timeout) override {
        const Deadline deadline(timeout);
        if (rtsWhileWriting_ && IsOpen() && !SetRts(true)) {
            return Error{ErrorKind::kSystem,
                         "cannot raise RTS on " + Name() + ": " + Reason(errno)};
        }
        Result<void> written = StreamLine::Write(bytes, timeout);
        if (written) {
            written = Drain(deadline, timeout);
        }
        if (rtsWhileWriting_ && IsOpen() && !SetRts(false) && written) {
            return Error{ErrorKind::kSystem, "cannot drop RTS on " + Name() + ": " + Reason(errno)};
        }
        return written;
    }

  private:
    Result<void> SetTerminal(const SerialSettings& settings) {
        const int fd = stream_.native_handle();
        termios asked{};
        if (tcgetattr(fd, &asked) != 0) {
            return SettingsError("cannot read the settings of " + Name() + ": " + Reason(errno));
        }
        ApplySerialSettings(settings, asked);
        // A driver that takes none of the changes asked for may refuse the call as a whole.
        if (tcsetattr(fd, TCSANOW, &asked) != 0) {
            return SettingsError(errno == EINVAL
                                     ? Name() + " does not take " + SettingsText(settings)
                                     : "cannot set up " + Name() + ": " + Reason(errno));
        }
        termios taken{};
        if (tcgetattr(fd, &taken) != 0) {
            return SettingsError("cannot read the settings of " + Name() + ": " + Reason(errno));
        }
        if (const std::optional<std::string> kept = SettingNotTaken(asked, taken)) {
            return SettingsError(Name() + " does not take " + *kept);
        }
        if (tcflush(fd, TCIFLUSH) != 0) {
            return SettingsError("cannot drop the waiting input of " + Name() + ": " +
                                 Reason(errno));
        }
        return {};
    }

    // Waits until the bytes have left the port: the driver's queue is watched until it is
    // empty, and tcdrain then waits for the few in the transmitter. tcdrain alone would wait
    // without a limit for a port held back by flow control.
    Result<void> Drain(const Deadline& deadline, Duration timeout) {
        const int fd = stream_.native_handle();
        int queued = 0;
        while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
            if (deadline.Passed()) {
                Close();
                return WriteTimeoutError(Name(), timeout);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (tcdrain(fd) != 0) {
            return Error{ErrorKind::kSystem, "cannot write to " + Name() + ": " + Reason(errno)};
        }
        return {};
    }

    bool SetRts(bool high) {
        const int bit = TIOCM_RTS;
        return ioctl(stream_.native_handle(), high ? TIOCMBIS : TIOCMBIC, &bit) == 0;
    }

    bool rtsWhileWriting_;
};

}  // namespace

Result<std::unique_ptr<Line>> OpenSerialLine(const std::string& path,
                                             const SerialSettings& settings) {
    if (const std::optional<std::string> problem = SettingsProblem(settings)) {
        return SettingsError(*problem);
    }
    // Without O_NONBLOCK the open would wait for a carrier that a camera line never raises.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Error{ErrorKind::kSystem, "cannot open " + path + ": " + Reason(errno)};
    }
    auto line = std::make_unique<SerialLine>(path, settings.rtsWhileWriting);
    Result<void> configured = line->Configure(fd, settings);
    if (!configured) {
        return configured.GetError();
    }
    return std::unique_ptr<Line>(std::move(line));
}

}  // namespace velandrix::transport
