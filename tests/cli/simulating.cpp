// velandrix simulate run as a user runs it: on a real pseudo-terminal that the test opens, with
// frames written to it and replies read back, the JSON log read from standard output or the log
// file, signals to end it and to ask for the state; and the command lines of docs/simulator.md.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// How long a test waits for what should come; never reached when all goes well.
constexpr std::chrono::milliseconds kPatience{5000};

// A velandrix process whose standard output the test reads line by line while it runs.
class RunningCli {
  public:
    explicit RunningCli(const std::vector<std::string>& arguments) {
        int out[2];
        int err[2];
        // Close-on-exec keeps these ends out of other programs the test starts; adddup2 gives the
        // child copies without the flag. A stray write end elsewhere would hold back the end of
        // file that Line relies on.
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> words = {VELANDRIX_CLI};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of `words`, so `words` must be complete before this loop
        // and stay unchanged until the spawn returns.
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, VELANDRIX_CLI, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Without this the test itself would count as a writer, and a read would never return 0
        // after the child has exited.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    // A test left early by an ASSERT still has its process here: it is killed, then reaped through
    // Wait. After a successful Wait, pid_ is -1 and both are skipped.
    ~RunningCli() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        close(out_);
        close(err_);
    }
    RunningCli(const RunningCli&) = delete;
    RunningCli& operator=(const RunningCli&) = delete;

    // The next line of standard output, without its end; empty when none came in time.
    std::string Line() {
        // One deadline covers the whole line: output that trickles in without a newline does not
        // extend the wait.
        const auto end = Clock::now() + kPatience;
        for (;;) {
            // One read may bring several lines: with "a\nb" pending, this call returns "a" and
            // leaves "b" for the next.
            const std::size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                std::string line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd waiting{out_, POLLIN, 0};
            char chunk[4096];
            ssize_t got = 0;
            // A negative timeout would make poll wait without end, so the time left is tested
            // first. Timeout, error and end of output all give an empty string; an unfinished line
            // stays in pending_.
            if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
                (got = read(out_, chunk, sizeof chunk)) <= 0) {
                return std::string();
            }
            pending_.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // The next line that holds `text`.
    std::string LineWith(const std::string& text) {
        // Lines without the text are consumed, so a test must ask in the order of the output.
        for (std::string line = Line(); !line.empty(); line = Line()) {
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
        return std::string();
    }
    // Must come before a Wait that reaps the process: that sets pid_ to -1, which kill takes as
    // every process the caller may signal.
    void Signal(int signal) { kill(pid_, signal); }
    // The exit status; -1 when the process did not exit within the patience, or by a signal.
    int Wait() {
        const auto end = Clock::now() + kPatience;
        int status = 0;
        // WNOHANG lets the loop keep its own deadline. When time runs out pid_ is kept, so the
        // destructor can still kill the process.
        while (Clock::now() < end) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    // Collects standard error until it ends or is silent for 100 ms. gtest evaluates a streamed
    // message on failure alone, so passing checks do not spend that time.
    std::string Errors() {
        std::string text;
        char chunk[1024];
        pollfd waiting{err_, POLLIN, 0};
        while (poll(&waiting, 1, 100) > 0) {
            const ssize_t got = read(err_, chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            text.append(chunk, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string pending_;
};

// The controller's end of the camera's line: its pseudo-terminal in raw mode, or a socket.
class Controller {
  public:
    explicit Controller(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << path;
        // Without raw mode the terminal would hold input back until a line end, echo it and
        // translate some bytes, which binary frames do not survive.
        termios raw{};
        tcgetattr(fd_, &raw);
        cfmakeraw(&raw);
        tcsetattr(fd_, TCSANOW, &raw);
    }
    // Takes over the descriptor and closes it in the destructor; used for a socket and for the
    // master of a pseudo-terminal.
    explicit Controller(int fd) : fd_(fd) {}
    // A TCP connection to 127.0.0.1:`port`.
    static int ConnectTcp(uint16_t port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        return fd;
    }
    ~Controller() { close(fd_); }
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void Write(const Bytes& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `count` bytes came or the patience ran out.
    Bytes Read(std::size_t count) {
        Bytes bytes;
        pollfd waiting{fd_, POLLIN, 0};
        // The patience restarts with each arrival. A chunk may carry more than was asked for, and
        // the surplus is returned too, so an overlong reply fails a comparison.
        while (bytes.size() < count && poll(&waiting, 1, static_cast<int>(kPatience.count())) > 0) {
            uint8_t chunk[256];
            const ssize_t got = read(fd_, chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

  private:
    int fd_;
};

// The low digit of the first byte is the camera address: 0x81 is camera 1, 0x83 camera 3.
const Bytes kViscaPanLeft = {0x81, 0x01, 0x06, 0x01, 0x06, 0x00, 0x01, 0x03, 0xFF};
const Bytes kViscaPanTiltInquiry = {0x81, 0x09, 0x06, 0x12, 0xFF};

TEST(Simulate, AnswersOnAPseudoTerminalAndLogsEachFrameAsJson) {
    RunningCli simulate({"simulate", "Sony_Visca", "--pty", "-a", "1", "-a", "2", "--for", "20"});
    const std::string path = simulate.Line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path << simulate.Errors();
    Controller controller(path);
    // Split across two writes, with a noise byte in front.
    controller.Write({0x00, 0x81, 0x01, 0x06});
    // The first three bytes have gone out already, so the rest starts at index 3.
    controller.Write(Bytes(kViscaPanLeft.begin() + 3, kViscaPanLeft.end()));
    // VISCA's acknowledgement, 90 41 FF, and its completion, 90 51 FF.
    EXPECT_EQ(controller.Read(6), (Bytes{0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF}));
    // The plain Line calls check the order too: the noise byte is logged before the frame it
    // preceded.
    EXPECT_NE(simulate.Line().find("\"kind\":\"noise\",\"bytes\":\"00\""), std::string::npos);
    const std::string left = simulate.Line();
    EXPECT_NE(left.find("\"bytes\":\"81 01 06 01 06 00 01 03 FF\",\"function\":\"PANLEFT\","
                        "\"parameter\":2,\"address\":1"),
              std::string::npos)
        << left;
    EXPECT_NE(left.find("\"accepted\":true"), std::string::npos) << left;
    EXPECT_NE(left.find("\"moving\":{\"pan\":true"), std::string::npos) << left;

    controller.Write(kViscaPanTiltInquiry);
    // The camera is panning at this point, so the position bytes are left out of the comparison:
    // the length and the two leading bytes are checked.
    const Bytes reply = controller.Read(11);
    ASSERT_EQ(reply.size(), 11u);
    EXPECT_EQ(reply[0], 0x90);
    EXPECT_EQ(reply[1], 0x50);
    const std::string request = simulate.LineWith("REQUESTABSOLUTEPTZ");
    EXPECT_NE(request.find("\"kind\":\"request\""), std::string::npos) << request;

    // Camera 3 is not answered: logged, not accepted, no reply.
    Bytes forThree = kViscaPanLeft;
    forThree[0] = 0x83;
    controller.Write(forThree);
    const std::string ignored = simulate.Line();
    EXPECT_NE(ignored.find("\"address\":3,\"accepted\":false"), std::string::npos) << ignored;

    simulate.Signal(SIGUSR1);
    const std::string state = simulate.LineWith("\"kind\":\"state\"");
    EXPECT_NE(state.find("\"state\":{\"pan\":"), std::string::npos) << state;
    simulate.Signal(SIGTERM);
    EXPECT_EQ(simulate.Wait(), 0);
}

TEST(Simulate, WritesTheLogToAFileAndEndsAfterForSeconds) {
    const std::string log = ::testing::TempDir() + "simulate_log.jsonl";
    RunningCli simulate({"simulate", "Pelco_Pelco-D", "--pty", "--log", log, "--for", "1"});
    const std::string path = simulate.Line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path << simulate.Errors();
    {
        Controller controller(path);
        // The last byte is the sum of the five after 0xFF: 1 + 0 + 4 + 12 + 0 = 17, which is 0x11.
        controller.Write({0xFF, 0x01, 0x00, 0x04, 0x0C, 0x00, 0x11});
    }
    // Returns when the process ends after its second and the pipe closes, well within the
    // patience.
    EXPECT_EQ(simulate.Line(), "");  // nothing but the path on standard output
    // The log is read after the process has ended, when it can write nothing more to it.
    EXPECT_EQ(simulate.Wait(), 0);
    std::ifstream file(log);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_NE(line.find("\"function\":\"PANLEFT\",\"parameter\":1,\"address\":1"),
              std::string::npos)
        << line;
}

// DynaColor: its position request, and the three reply frames for the position 1, 23, 1.
const Bytes kDynaColorRequest = {0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2};
// Three frames of six bytes, each closed by the xor of its first five: 00 ^ 01 ^ 0A ^ 17 ^ 00 = 1C
// in the second, where 0x17 is the 23.
const Bytes kDynaColorReplies = {0x00, 0x01, 0x09, 0x01, 0x00, 0x09, 0x00, 0x01, 0x0A,
                                 0x17, 0x00, 0x1C, 0x00, 0x01, 0xB2, 0x00, 0x00, 0xB3};

TEST(Simulate, ServesATcpListenerAndASerialDevice) {
    // Port 0 lets the system pick a free port; the printed line tells which.
    RunningCli tcp(
        {"simulate", "DynaColor_DynaColor", "--tcp-listen", "127.0.0.1:0", "--for", "20"});
    const std::string where = tcp.Line();
    ASSERT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where << tcp.Errors();
    {
        Controller controller(Controller::ConnectTcp(
            static_cast<uint16_t>(std::stoi(where.substr(where.find(':') + 1)))));
        controller.Write(kDynaColorRequest);
        EXPECT_EQ(controller.Read(kDynaColorReplies.size()), kDynaColorReplies);
    }
    EXPECT_NE(tcp.LineWith("REQUESTABSOLUTEPTZ"), "");
    tcp.Signal(SIGINT);
    EXPECT_EQ(tcp.Wait(), 0);

    // A serial device: the slave of a pseudo-terminal pair that the test opens.
    int master = -1;
    // Held open to the end of the test: on Linux, reading a master whose slave is closed
    // everywhere fails with EIO.
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    RunningCli serial(
        {"simulate", "DynaColor_DynaColor", "--port", name, "--baud", "19200", "--for", "20"});
    EXPECT_EQ(serial.Line(), name) << serial.Errors();
    // On Linux, terminal settings made through the master apply to the slave's side.
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    Controller controller(master);
    controller.Write(kDynaColorRequest);
    EXPECT_EQ(controller.Read(kDynaColorReplies.size()), kDynaColorReplies);
    serial.Signal(SIGTERM);
    EXPECT_EQ(serial.Wait(), 0);
    close(slave);
}

// Ends a TCP connection with a reset (RST) rather than a close (FIN).
void Reset(int fd) {
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// Peers that leave before, during and after their replies, by a close or a reset, are their own
// loss: the listener keeps serving the next one.
TEST(Simulate, KeepsServingTcpPeersThatLeaveOrResetAtAnyMoment) {
    RunningCli tcp(
        {"simulate", "DynaColor_DynaColor", "--tcp-listen", "127.0.0.1:0", "--for", "30"});
    const std::string where = tcp.Line();
    ASSERT_EQ(where.rfind("127.0.0.1:", 0), 0u) << where << tcp.Errors();
    const auto port = static_cast<uint16_t>(std::stoi(where.substr(where.find(':') + 1)));
    const struct {
        const char* name;
        std::size_t readFirst;  // reply bytes read before leaving
        bool reset;
    } leavers[] = {
        {"closes before its reply", 0, false},
        {"resets before its reply", 0, true},
        {"resets during its reply", 1, true},
        {"closes after its reply", kDynaColorReplies.size(), false},
        {"resets after its reply", kDynaColorReplies.size(), true},
    };
    for (int round = 0; round < 5; ++round) {
        for (const auto& leaver : leavers) {
            const int fd = Controller::ConnectTcp(port);
            ASSERT_EQ(write(fd, kDynaColorRequest.data(), kDynaColorRequest.size()),
                      static_cast<ssize_t>(kDynaColorRequest.size()));
            Bytes read(leaver.readFirst);
            for (std::size_t got = 0; got < read.size();) {
                const ssize_t chunk = recv(fd, read.data() + got, read.size() - got, 0);
                ASSERT_GT(chunk, 0) << leaver.name;
                got += static_cast<std::size_t>(chunk);
            }
            leaver.reset ? Reset(fd) : static_cast<void>(close(fd));
        }
    }
    Controller staying(Controller::ConnectTcp(port));
    staying.Write(kDynaColorRequest);
    EXPECT_EQ(staying.Read(kDynaColorReplies.size()), kDynaColorReplies) << tcp.Errors();
    tcp.Signal(SIGINT);
    EXPECT_EQ(tcp.Wait(), 0) << tcp.Errors();
}

// The tool's own send, against the tool's own camera.
TEST(Simulate, IsTheCameraThatSendTalksTo) {
    RunningCli simulate({"simulate", "DynaColor_DynaColor", "--pty", "--for", "20"});
    const std::string path = simulate.Line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path << simulate.Errors();
    const CliResult moved =
        RunCli({"send", "DynaColor_DynaColor", "PRESETSET", "-p", "7", "--port", path});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(simulate.LineWith("\"function\":\"PRESETSET\",\"parameter\":7"), "");
    const CliResult asked =
        RunCli({"send", "DynaColor_DynaColor", "--request", "--port", path, "--read-reply", "500"});
    EXPECT_EQ(asked.status, 0) << asked.err;
    // The same position as in kDynaColorReplies, now decoded by the tool from what it read back.
    EXPECT_NE(asked.out.find("pan 1 units"), std::string::npos) << asked.out;
    EXPECT_NE(asked.out.find("tilt 23 units"), std::string::npos) << asked.out;
    simulate.Signal(SIGTERM);
    EXPECT_EQ(simulate.Wait(), 0);
}

// A velocity sent to a text whose protocol the tool reads by its variable-speed lines alone
// moves the camera at the speeds it carries (Samsung: pan-tilt and zoom in one frame), and the
// stop after the hold ends the move.
TEST(Simulate, MovesAtTheSpeedsOfAVelocityOfAnyText) {
    RunningCli simulate({"simulate", "SAMSUNG_SAMSUNG", "--pty", "--for", "20"});
    const std::string path = simulate.Line();
    ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path << simulate.Errors();
    const CliResult sent = RunCli(
        {"send", "SAMSUNG_SAMSUNG", "--velocity", "0.5,0.25,0.5", "--hold", "200", "--port", path});
    EXPECT_EQ(sent.status, 0) << sent.err;
    const std::string moved = simulate.LineWith("\"function\":\"MOVEUPRIGHT\"");
    EXPECT_NE(moved.find("\"also\":[\"ZOOMIN\"]"), std::string::npos) << moved;
    EXPECT_NE(moved.find("\"moving\":{\"pan\":true,\"tilt\":true,\"zoom\":true}"),
              std::string::npos)
        << moved;
    EXPECT_NE(moved.find("\"speeds\":{\"pan\":32,\"tilt\":16,"), std::string::npos) << moved;
    const std::string stopped = simulate.LineWith("\"function\":\"PANTILTSTOP\"");
    EXPECT_NE(stopped.find("\"moving\":{\"pan\":false,"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("\"pan\":0,"), std::string::npos) << "the pan moved: " << stopped;
    simulate.Signal(SIGTERM);
    EXPECT_EQ(simulate.Wait(), 0);
}

std::string LinkTarget(const std::string& path) {
    char target[256];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// --link names the host's device on a path of the host's choosing, for --pty and --pair alike:
// a link left from an earlier run is replaced, and the link is gone when the simulator ends.
// The host end of --pair is a device of its own, joined to the camera's end both ways.
TEST(Simulate, LinksAStablePathToItsPseudoTerminalOrToTheHostEndOfAPair) {
    const std::string link = testing::TempDir() + "velandrix_camera_" + std::to_string(getpid());
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);  // as a run that was killed leaves it
    for (const char* line : {"--pty", "--pair"}) {
        SCOPED_TRACE(line);
        RunningCli simulate(
            {"simulate", "DynaColor_DynaColor", line, "--link", link, "--for", "20"});
        const std::string path = simulate.Line();
        ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path << simulate.Errors();
        EXPECT_EQ(LinkTarget(link), path);
        const CliResult moved =
            RunCli({"send", "DynaColor_DynaColor", "PRESETSET", "-p", "7", "--port", link});
        EXPECT_EQ(moved.status, 0) << moved.err;
        EXPECT_NE(simulate.LineWith("\"function\":\"PRESETSET\",\"parameter\":7"), "");
        // The replies come back through the link too.
        const CliResult asked = RunCli(
            {"send", "DynaColor_DynaColor", "--request", "--port", link, "--read-reply", "500"});
        EXPECT_EQ(asked.status, 0) << asked.err;
        EXPECT_NE(asked.out.find("tilt 23 units"), std::string::npos) << asked.out;
        simulate.Signal(SIGTERM);
        EXPECT_EQ(simulate.Wait(), 0);
        EXPECT_EQ(LinkTarget(link), "") << "the link outlived the simulator";
    }
    // A file that is no link is left alone.
    { std::ofstream file(link); }
    const CliResult refused = RunCli({"simulate", "DynaColor_DynaColor", "--pty", "--link", link});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "velandrix simulate: --link " + link +
                               ": a file that is no symbolic link is there\n");
    std::remove(link.c_str());
    const CliResult withoutPty =
        RunCli({"simulate", "DynaColor_DynaColor", "--udp-listen", "127.0.0.1:0", "--link", link});
    EXPECT_EQ(withoutPty.status, 2);
}

TEST(Simulate, FailsInOneLineWithTheStatusOfWhatWentWrong) {
    // Status 2 is for a command line that is incomplete, contradictory or out of range, 1 for a
    // well-formed one whose definition or device cannot be opened.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {{"simulate", "Sony_Visca"}, 2, "give one line to serve on"},
        {{"simulate", "Sony_Visca", "--pty", "--tcp-listen", "127.0.0.1:0"}, 2, "give one line"},
        {{"simulate", "Sony_Visca", "--pty", "--visca-ip"}, 2, "--visca-ip"},
        {{"simulate", "Sony_Visca", "--pty", "--rates", "pan:0"}, 2, "--rates"},
        {{"simulate", "Sony_Visca", "--pty", "-a", "0"}, 2, "address"},
        {{"simulate", "No_Such", "--pty"}, 1, "No_Such"},
        {{"simulate", "Sony_Visca", "--port", "/nonexistent/tty"}, 1, "/nonexistent/tty"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // One newline means one line of message, with no usage text after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// Every "$ velandrix simulate ..." line of docs/simulator.md starts and says where the camera
// is; SIGTERM ends it with status 0.
TEST(Simulate, RunsTheCommandLinesOfItsGuide) {
    std::ifstream guide(VELANDRIX_DOCS_DIR "/simulator.md");
    ASSERT_TRUE(guide);
    std::string line;
    int run = 0;
    while (std::getline(guide, line)) {
        const std::string prompt = "$ velandrix simulate ";
        if (line.rfind(prompt, 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(prompt.size()));
        std::vector<std::string> arguments = {"simulate"};
        // Words are split at blanks alone, without the shell's quoting; what follows & or |
        // belongs to the shell.
        for (std::string word; words >> word;) {
            if (word == "&" || word == "|") {
                break;
            }
            arguments.push_back(word);
        }
        RunningCli simulate(arguments);
        // Waiting for this line means that SIGTERM reaches a simulator that has announced where it
        // serves.
        const std::string where = simulate.Line();
        EXPECT_TRUE(std::regex_match(where, std::regex("/dev/.+|[0-9.]+:[0-9]+")))
            << line << ": " << where << simulate.Errors();
        simulate.Signal(SIGTERM);
        EXPECT_EQ(simulate.Wait(), 0) << line;
        ++run;
    }
    // Without this, a guide whose prompt had changed would match no line and the test would pass
    // having run nothing.
    EXPECT_GE(run, 3);
}

}  // namespace
