/*
 * Opens a pseudo-terminal whose master end is read and written as a stream line, while another
 * program opens the slave by its path. OpenPseudoTerminal unlocks the slave, puts it in raw mode,
 * and gives both descriptors to a PseudoTerminalLine, which closes them when it is destroyed.
 */
#include "transport/pseudo_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "errors.h"
#include "receiving_line.h"

namespace velandrix::transport {
namespace {

// Reads errno, so it must be called before close() or another call that may overwrite it.
Error PseudoTerminalError(const std::string& step) {
    return Error{ErrorKind::kSystem,
                 "cannot open a pseudo-terminal: " + step + ": " + Reason(errno)};
}

class PseudoTerminalLine final : public StreamLine<asio::posix::stream_descriptor>,
                                 public PseudoTerminal {
  public:
    PseudoTerminalLine(std::string slavePath, int slave)
        : StreamLine(slavePath), slavePath_(std::move(slavePath)), slave_(slave) {}
    // The slave is held open for the line's whole life: on Linux, reads of the master fail once
    // the last slave descriptor is closed, which would end the line when a client program leaves.
    ~PseudoTerminalLine() override { ::close(slave_); }
    PseudoTerminalLine(const PseudoTerminalLine&) = delete;
    PseudoTerminalLine& operator=(const PseudoTerminalLine&) = delete;

    std::string SlavePath() const override { return slavePath_; }

    // Takes the master descriptor, which is closed with the line from then on.
    Result<void> Adopt(int master) {
        asio::error_code error;
        stream_.assign(master, error);
        // The stream did not take the descriptor, so it is closed here; the slave is left to the
        // destructor.
        if (error) {
            ::close(master);
            return SystemError("open a pseudo-terminal", error);
        }
        return {};
    }

  private:
    std::string slavePath_;
    int slave_;
};

// The slave in raw mode, so that the slave's echo does not send the master's bytes back.
bool MakeRaw(int fd) {
    termios terminal{};
    if (tcgetattr(fd, &terminal) != 0) {
        return false;
    }
    // Raw mode also stops line buffering, newline translation and signal characters, so binary
    // bytes such as 03 or 0D pass unchanged.
    cfmakeraw(&terminal);
    return tcsetattr(fd, TCSANOW, &terminal) == 0;
}

}  // namespace

Result<std::unique_ptr<PseudoTerminal>> OpenPseudoTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        return PseudoTerminalError("posix_openpt");
    }
    char path[128];
    // The slave cannot be opened until grantpt and unlockpt have succeeded, in that order.
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, path, sizeof path) != 0) {
        const Error error = PseudoTerminalError("unlocking its slave");
        ::close(master);
        return error;
    }
    const int slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0 || !MakeRaw(slave)) {
        const Error error = PseudoTerminalError(std::string("opening ") + path);
        // MakeRaw may have failed after a successful open, and then the slave needs closing too.
        if (slave >= 0) {
            ::close(slave);
        }
        ::close(master);
        return error;
    }
    // From here the line owns the slave, and after Adopt the master, so the error return below
    // closes nothing itself.
    auto line = std::make_unique<PseudoTerminalLine>(path, slave);
    Result<void> adopted = line->Adopt(master);
    if (!adopted) {
        return adopted.GetError();
    }
    return std::unique_ptr<PseudoTerminal>(std::move(line));
}

}  // namespace velandrix::transport
