// velandrix send against a pseudo-terminal pair and a loopback TCP listener that the tests open:
// the exact bytes that arrive, the line settings, replies, and the errors of the line.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

using Bytes = std::vector<uint8_t>;

// How long a test waits for bytes that should come.
constexpr int kPatienceMs = 5000;

// PRESETGOTO 10 carries 0x0A: a line left in its default mode would send it as 0D 0A.
const std::vector<std::string> kPresetTen = {"send", "Pelco_Pelco-D", "PRESETGOTO", "-p", "10"};
const Bytes kPresetTenBytes = {0xFF, 0x01, 0x00, 0x07, 0x00, 0x0A, 0x12};
const char kPresetTenSent[] = "sent FF 01 00 07 00 0A 12\n";

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// Reads until `count` bytes came, the other end closed, or the patience ran out.
Bytes ReadBytes(int fd, std::size_t count) {
    Bytes bytes;
    pollfd waiting{fd, POLLIN, 0};
    while (bytes.size() < count && poll(&waiting, 1, kPatienceMs) > 0) {
        uint8_t chunk[256];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// Whether bytes are waiting now; velandrix has drained the line before it ended.
bool HasMoreBytes(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
}

void WriteBytes(int fd, const Bytes& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::vector<std::string> With(std::vector<std::string> words,
                              const std::vector<std::string>& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// A pseudo-terminal pair: velandrix opens the slave by its name, the test reads the master.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        int master = -1;
        int slave = -1;
        char name[128] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            master_.reset(master);
            slave_.reset(slave);
            name_ = name;
        }
    }
    int Master() const { return master_.get(); }
    const std::string& Name() const { return name_; }
    termios Settings() const {
        termios settings{};
        tcgetattr(slave_.get(), &settings);
        return settings;
    }

  private:
    Fd master_;
    Fd slave_;  // held open so that the line keeps its settings after velandrix has gone
    std::string name_;
};

struct LineSettingsCase {
    const char* name;
    std::vector<std::string> options;
    speed_t speed;
    bool twoStopBits;
};

// A pseudo-terminal takes speeds and stop bits; data bits and parity it keeps at 8 and none.
const LineSettingsCase kLineSettings[] = {
    {"Defaults", {}, B9600, false},
    {"FastWithTwoStopBits", {"--baud", "19200", "--stop-bits", "2"}, B19200, true},
    {"SlowAndExplicit", {"--baud", "2400", "--parity", "none", "--data-bits", "8"}, B2400, false},
};

class SerialLineTest : public ::testing::TestWithParam<LineSettingsCase> {};

TEST_P(SerialLineTest, SetsTheLineAndWritesTheExactBytes) {
    const LineSettingsCase& line = GetParam();
    PseudoTerminal terminal;
    ASSERT_FALSE(terminal.Name().empty());
    const CliResult result =
        RunCli(With(With(kPresetTen, {"--port", terminal.Name()}), line.options));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kPresetTenSent);
    EXPECT_EQ(ReadBytes(terminal.Master(), kPresetTenBytes.size()), kPresetTenBytes);
    EXPECT_FALSE(HasMoreBytes(terminal.Master()));

    const termios settings = terminal.Settings();
    EXPECT_EQ(cfgetospeed(&settings), line.speed);
    EXPECT_EQ(cfgetispeed(&settings), line.speed);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, line.twoStopBits);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
}

void PrintTo(const LineSettingsCase& line, std::ostream* out) {
    *out << line.name;
}

INSTANTIATE_TEST_SUITE_P(Send, SerialLineTest, ::testing::ValuesIn(kLineSettings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SendToSerialLine, RefusesALineThatKeepsOtherSettings) {
    const struct {
        std::vector<std::string> options;
        const char* notTaken;
    } cases[] = {
        {{"--data-bits", "7"}, "the line does not take 7 data bits"},
        {{"--parity", "even"}, "the line does not take the parity asked for"},
        {{"--parity", "odd"}, "the line does not take the parity asked for"},
    };
    for (const auto& c : cases) {
        PseudoTerminal terminal;
        const CliResult result =
            RunCli(With(With(kPresetTen, {"--port", terminal.Name()}), c.options));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "velandrix send: cannot configure " + terminal.Name() + ": " + c.notTaken + "\n");
        EXPECT_FALSE(HasMoreBytes(terminal.Master())) << "nothing is sent on a line set wrongly";
    }
}

TEST(SendToSerialLine, SendsThePositionRequestAndDecodesTheReply) {
    PseudoTerminal terminal;
    CliProcess process({"send", "DynaColor_DynaColor", "--request", "-a", "5", "--port",
                        terminal.Name(), "--read-reply", "1000"},
                       "");
    const Bytes request = {0x05, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC6};
    EXPECT_EQ(ReadBytes(terminal.Master(), request.size()), request);
    WriteBytes(terminal.Master(), {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A, 0x7B,
                                   0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "sent 05 00 C3 00 00 00 00 00 00 C6\n"
              "received FF 00 01 09 21 03 2A 00 01 0A 7B 00 70 00 01 B2 BC 3D 32\n"
              "pan 801 units 180.11 degrees\n"
              "tilt 123 units 45.00 degrees\n"
              "zoom 19 units 50.00 percent\n");
}

TEST(SendToSerialLine, NoReplyIsNotDone) {
    PseudoTerminal terminal;
    const CliResult result =
        RunCli(With(kPresetTen, {"--port", terminal.Name(), "--read-reply", "100"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kPresetTenSent);
    EXPECT_EQ(result.err, "velandrix send: no reply within 100 ms\n");
}

// A listener on a free loopback port.
class Listener {
  public:
    Listener() : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            listen(socket_.get(), 1) == 0 &&
            getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    // The connection velandrix makes; -1 when none came in time.
    int Accept() const {
        pollfd waiting{socket_.get(), POLLIN, 0};
        return poll(&waiting, 1, kPatienceMs) > 0 ? accept(socket_.get(), nullptr, nullptr) : -1;
    }

  private:
    Fd socket_;
    int port_ = 0;
};

TEST(SendToTcpPort, WritesTheExactBytesAndCloses) {
    const Listener listener;
    CliProcess process(With(kPresetTen, {"--tcp", listener.HostAndPort()}), "");
    const Fd connection(listener.Accept());
    ASSERT_GE(connection.get(), 0);
    EXPECT_EQ(ReadBytes(connection.get(), SIZE_MAX), kPresetTenBytes) << "until velandrix closes";
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, kPresetTenSent);
}

TEST(SendToTcpPort, PrintsTheReply) {
    const Listener listener;
    CliProcess process(With(kPresetTen, {"--tcp", listener.HostAndPort(), "--read-reply", "1000"}),
                       "");
    const Fd connection(listener.Accept());
    ASSERT_GE(connection.get(), 0);
    EXPECT_EQ(ReadBytes(connection.get(), kPresetTenBytes.size()), kPresetTenBytes);
    WriteBytes(connection.get(), {0xAB});
    const CliResult result = process.Finish();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kPresetTenSent) + "received AB\n");
}

TEST(SendErrors, SayWhatFailedOnOneLine) {
    std::string closedPort;
    {
        const Listener gone;
        closedPort = gone.HostAndPort();
    }
    const struct {
        std::vector<std::string> line;
        int status;
        std::string err;
    } cases[] = {
        {{"--port", "/dev/null"},
         1,
         "velandrix send: cannot configure /dev/null: Inappropriate ioctl for device (is it a "
         "serial line?)\n"},
        {{"--port", "/dev/velandrix-absent"},
         1,
         "velandrix send: cannot open /dev/velandrix-absent: No such file or directory\n"},
        {{"--tcp", closedPort},
         1,
         "velandrix send: cannot connect to " + closedPort + ": Connection refused\n"},
        {{"--tcp", "127.0.0.1"}, 2, "velandrix send: --tcp takes HOST:PORT, not \"127.0.0.1\"\n"},
        {{}, 2, "velandrix send: give the line to send on: --port DEVICE or --tcp HOST:PORT\n"},
        {{"--port", "/dev/null", "--tcp", "127.0.0.1:1"},
         2,
         "velandrix send: give the line to send on: --port DEVICE or --tcp HOST:PORT\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCli(With(kPresetTen, c.line));
        EXPECT_EQ(result.status, c.status) << c.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
