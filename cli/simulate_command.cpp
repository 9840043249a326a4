// simulate: a virtual camera that the chosen definition drives, on a pseudo-terminal, a serial
// port or a TCP or UDP listener; it logs one JSON object a line for each frame it receives.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "definition_choice.h"
#include "failure.h"
#include "numbers.h"
#include "simulator/camera_server.h"
#include "subcommands.h"
#include "transport/open_line.h"
#include "transport/pseudo_terminal.h"
#include "transport/signal_stop.h"
#include "transport/sockets.h"

namespace velandrix::cli {
namespace {

struct SimulateOptions {
    DefinitionChoice definition;
    bool pty = false;
    bool pair = false;
    std::string link;  // a symbolic link to the pseudo-terminal the host opens
    std::string port;
    int baud = 9600;
    std::string tcpListen;
    std::string udpListen;
    bool viscaIp = false;
    std::vector<int32_t> addresses;
    std::vector<std::string> rates;
    std::string log;
    double seconds = 0;  // 0: until a signal
};

// Two pseudo-terminals joined as a null-modem cable: what is written to one's device is read
// from the other's. The camera opens one end as a serial device; the host opens the other.
class NullModem {
  public:
    NullModem(std::unique_ptr<transport::PseudoTerminal> camera,
              std::unique_ptr<transport::PseudoTerminal> host)
        : camera_(std::move(camera)), host_(std::move(host)) {
        copies_[0] = std::thread([this] { Copy(*host_, *camera_); });
        copies_[1] = std::thread([this] { Copy(*camera_, *host_); });
    }
    ~NullModem() {
        stop_.Raise();
        for (std::thread& copy : copies_) {
            copy.join();
        }
    }
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

    std::string CameraEnd() const { return camera_->SlavePath(); }
    std::string HostEnd() const { return host_->SlavePath(); }

  private:
    void Copy(transport::Line& from, transport::Line& to) {
        constexpr transport::Duration kLook{50};
        while (!stop_.Raised()) {
            const transport::Result<transport::Bytes> bytes = from.Read(kLook, &stop_);
            if (bytes && !bytes->empty()) {
                // Bytes that the other end cannot take within a second are dropped, as a line
                // without flow control drops them.
                (void)to.Write(bytes.Value(), transport::Duration(1000));
            } else if (!bytes && bytes.GetError().kind != transport::ErrorKind::kTimeout) {
                std::this_thread::sleep_for(kLook);
            }
        }
    }

    std::unique_ptr<transport::PseudoTerminal> camera_;
    std::unique_ptr<transport::PseudoTerminal> host_;
    transport::StopFlag stop_;
    std::thread copies_[2];
};

// The line the camera is served on, and what to print first: where a controller finds it.
struct ServedLine {
    std::unique_ptr<NullModem> pair;  // with --pair, declared first so that it outlives `line`
    std::unique_ptr<transport::Line> line;
    std::string where;
};

// A symbolic link to the host's device for as long as it lives, so that a host's configuration
// names one path from run to run. A link left by an earlier run is replaced; any other file at
// the path is not touched. The link is removed only while it still points to this device.
class DeviceLink {
  public:
    DeviceLink(std::string path, const std::string& device) : path_(std::move(path)) {
        if (path_.empty()) {
            return;
        }
        struct stat existing {};
        if (lstat(path_.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            FailNotDone("--link " + path_ + ": a file that is no symbolic link is there");
        }
        const std::string temporary = path_ + ".velandrix-" + std::to_string(getpid());
        (void)unlink(temporary.c_str());
        if (symlink(device.c_str(), temporary.c_str()) != 0 ||
            rename(temporary.c_str(), path_.c_str()) != 0) {
            const std::string problem = std::strerror(errno);
            (void)unlink(temporary.c_str());
            FailNotDone("cannot make the link " + path_ + ": " + problem);
        }
        device_ = device;
    }
    ~DeviceLink() {
        if (device_.empty()) {
            return;
        }
        char target[4096];
        const ssize_t length = readlink(path_.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == device_) {
            (void)unlink(path_.c_str());
        }
    }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

  private:
    std::string path_;
    std::string device_;  // empty: no link made
};

int CountLineChoices(const SimulateOptions& options) {
    return static_cast<int>(options.pty) + static_cast<int>(options.pair) +
           static_cast<int>(!options.port.empty()) + static_cast<int>(!options.tcpListen.empty()) +
           static_cast<int>(!options.udpListen.empty());
}

void CheckUsage(const SimulateOptions& options) {
    if (CountLineChoices(options) != 1) {
        FailUsage(
            "give one line to serve on: --pty, --pair, --port DEVICE, --tcp-listen HOST:PORT or "
            "--udp-listen HOST:PORT");
    }
    if (!options.link.empty() && !options.pty && !options.pair) {
        FailUsage("--link names a pseudo-terminal: it goes with --pty or --pair");
    }
    if (options.viscaIp && options.udpListen.empty()) {
        FailUsage("--visca-ip serves VISCA over IP: it goes with --udp-listen");
    }
}

simulator::CameraOptions CameraOptionsOf(const SimulateOptions& options) {
    simulator::CameraOptions camera;
    if (!options.addresses.empty()) {
        camera.addresses = options.addresses;
    }
    for (const std::string& text : options.rates) {
        if (const auto read = simulator::ParseRates(text, camera.rates); !read) {
            FailUsage(read.GetError());
        }
    }
    return camera;
}

std::unique_ptr<transport::PseudoTerminal> NewPseudoTerminal() {
    transport::Result<std::unique_ptr<transport::PseudoTerminal>> opened =
        transport::OpenPseudoTerminal();
    if (!opened) {
        FailNotDone(opened.GetError().message);
    }
    return std::move(opened).Value();
}

ServedLine OpenPseudoTerminal() {
    std::unique_ptr<transport::PseudoTerminal> terminal = NewPseudoTerminal();
    const std::string path = terminal->SlavePath();
    return ServedLine{nullptr, std::move(terminal), path};
}

// The camera on one end of a null-modem pair, opened as a serial device at --baud; the host's
// end is where the camera is.
ServedLine OpenPair(const SimulateOptions& options) {
    auto pair = std::make_unique<NullModem>(NewPseudoTerminal(), NewPseudoTerminal());
    transport::LineSettings settings;
    settings.kind = transport::LineKind::kSerial;
    settings.path = pair->CameraEnd();
    settings.serial.baud = options.baud;
    transport::Result<std::unique_ptr<transport::Line>> opened = transport::OpenLine(settings);
    if (!opened) {
        FailNotDone(opened.GetError().message);
    }
    const std::string where = pair->HostEnd();
    return ServedLine{std::move(pair), std::move(opened).Value(), where};
}

transport::LineSettings SettingsOf(const SimulateOptions& options) {
    transport::LineSettings settings;
    if (!options.port.empty()) {
        settings.kind = transport::LineKind::kSerial;
        settings.path = options.port;
        settings.serial.baud = options.baud;
    } else if (!options.tcpListen.empty()) {
        settings.kind = transport::LineKind::kTcpListen;
        settings.endpoint = options.tcpListen;
    } else {
        settings.kind = transport::LineKind::kUdpListen;
        settings.endpoint = options.udpListen;
        settings.viscaIp = options.viscaIp;
    }
    return settings;
}

ServedLine OpenServedLine(const SimulateOptions& options) {
    if (options.pty) {
        return OpenPseudoTerminal();
    }
    if (options.pair) {
        return OpenPair(options);
    }
    transport::Result<std::unique_ptr<transport::Line>> opened =
        transport::OpenLine(SettingsOf(options));
    if (!opened) {
        const transport::ErrorKind kind = opened.GetError().kind;
        if (kind == transport::ErrorKind::kBadEndpoint) {
            FailUsage(opened.GetError().message);
        }
        FailNotDone(opened.GetError().message);
    }
    std::unique_ptr<transport::Line> line = std::move(opened).Value();
    // A listener says where it listens, with the port the system picked for port 0.
    const auto* listener = dynamic_cast<const transport::ListeningLine*>(line.get());
    std::string where = listener ? transport::ToString(listener->LocalEndpoint()) : line->Name();
    return ServedLine{nullptr, std::move(line), where};
}

// The log: standard output, or the file given.
class LogFile {
  public:
    // An existing file is emptied. When the file cannot be opened, the constructor leaves through
    // FailNotDone, so the destructor never meets a null file_.
    explicit LogFile(const std::string& path) : file_(stdout) {
        if (!path.empty()) {
            file_ = std::fopen(path.c_str(), "w");
            if (file_ == nullptr) {
                FailNotDone("cannot write the log " + path + ": " + std::strerror(errno));
            }
        }
    }
    ~LogFile() {
        if (file_ != stdout) {
            std::fclose(file_);
        }
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void Write(const std::string& line) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        // Flushed line by line, since output to a file or pipe is otherwise held back in a buffer
        // and a reader following the log would see frames late.
        std::fflush(file_);
    }

  private:
    std::FILE* file_;
};

// SIGUSR1 asks for the state: the signal is blocked and read from a signalfd by a thread of its
// own, so that no handler needs a global to reach the server.
class StateRequests {
  public:
    // BlockSignal has to have run first: a signalfd delivers blocked signals, and an unblocked
    // SIGUSR1 ends the process by default. If no descriptor can be made, fd_ stays negative, no
    // thread starts and the camera is served without state requests.
    explicit StateRequests(simulator::CameraServer& server) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        fd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ >= 0) {
            watcher_ = std::thread([this, &server] { Watch(server); });
        }
    }
    // The order matters: the flag lets the thread leave its loop, within about 50 ms when it is
    // idle, the join waits for that, and only then is the descriptor closed. Closing it earlier
    // would leave the thread polling a number that could already belong to another file.
    ~StateRequests() {
        done_.store(true);
        if (watcher_.joinable()) {
            watcher_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StateRequests(const StateRequests&) = delete;
    StateRequests& operator=(const StateRequests&) = delete;

    // Blocks SIGUSR1 in this thread and the threads it starts from now on.
    static void BlockSignal() {
        // A thread inherits the mask of the one that starts it, so RunSimulate calls this before
        // the line, the server and the watcher exist. A thread started earlier could still take
        // the signal and end the process.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }

  private:
    void Watch(simulator::CameraServer& server) {
        pollfd waiting{fd_, POLLIN, 0};
        while (!done_.load()) {
            // The 50 ms limit lets the loop look at done_ even when no signal comes.
            if (poll(&waiting, 1, 50) > 0) {
                signalfd_siginfo info;
                // The descriptor does not block, so reading goes on until nothing is pending and
                // then returns to poll. Linux merges equal signals that are still pending, so two
                // quick SIGUSR1 may give one request.
                while (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    server.RequestState();
                }
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// The virtual camera's time source. A steady clock does not jump when the system time is set; its
// zero point is arbitrary, so only the difference between two calls means anything.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RunSimulate(SimulateOptions& options) {
    SettleWords(options.definition, {});
    CheckUsage(options);
    simulator::CameraOptions cameraOptions = CameraOptionsOf(options);
    LoadedDefinition loaded = LoadChosenDefinition(options.definition, 1);
    LogFile log(options.log);
    StateRequests::BlockSignal();
    const transport::SignalStop stop;
    ServedLine served = OpenServedLine(options);
    const DeviceLink link(options.link, served.where);
    std::fputs((served.where + "\n").c_str(), stdout);
    std::fflush(stdout);

    simulator::VirtualCamera camera(std::move(loaded.camera), std::move(cameraOptions),
                                    SteadySeconds);
    simulator::CameraServer server(*served.line, camera,
                                   [&log](const std::string& json) { log.Write(json); });
    const StateRequests requests(server);
    const transport::Result<void> ran = server.Run(
        stop.Flag(), options.seconds > 0 ? std::optional(options.seconds) : std::nullopt);
    if (!ran) {
        FailNotDone(ran.GetError().message);
    }
}

void AddLineOptions(CLI::App& simulate, SimulateOptions& options) {
    simulate.add_flag("--pty", options.pty,
                      "serve on a new pseudo-terminal; the first line printed is its path");
    simulate.add_flag("--pair", options.pair,
                      "serve on one end of two joined pseudo-terminals (a null-modem pair); the "
                      "first line printed is the other end, for the host");
    simulate
        .add_option("--link", options.link,
                    "with --pty or --pair: a symbolic link PATH to the host's pseudo-terminal, "
                    "removed at the end")
        ->type_name("PATH");
    simulate.add_option("--port", options.port, "serve on a serial device")->type_name("DEVICE");
    simulate.add_option("--baud", options.baud, "speed of --port and --pair (default 9600)")
        ->check(OneOf(transport::SerialSpeeds()));
    simulate.add_option("--tcp-listen", options.tcpListen, "serve TCP peers (raw bytes)")
        ->type_name("HOST:PORT");
    simulate.add_option("--udp-listen", options.udpListen, "serve UDP datagrams")
        ->type_name("HOST:PORT");
    simulate.add_flag("--visca-ip", options.viscaIp,
                      "with --udp-listen: VISCA over IP (payload headers, sequence numbers)");
}

}  // namespace

void AddSimulateCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<SimulateOptions>();
    CLI::App* simulate =
        app.add_subcommand("simulate", "a virtual camera that the definition drives");
    AddDefinitionArguments(*simulate, options->definition);
    AddLineOptions(*simulate, *options);
    simulate
        ->add_option("-a,--address", options->addresses,
                     "a camera address answered (default 1); repeat for more")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(WholeNumberIn(1, 256));
    simulate
        ->add_option("--rates", options->rates,
                     "speeds 1..N as degrees (zoom: percent) a second, all axes or AXIS:LIST "
                     "(default 5,10,25,50,100)")
        ->type_name("[AXIS:]R1,R2,...")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    simulate->add_option("--log", options->log, "write the JSON lines here, not to stdout")
        ->type_name("FILE");
    simulate->add_option("--for", options->seconds, "stop after this long (default: at a signal)")
        ->type_name("SECONDS")
        ->check(NumberAboveZero());
    simulate->footer(
        "Example: velandrix simulate Sony_Visca --pty -a 1 -a 2\n"
        "Output: the first line says where the camera is (the pseudo-terminal's path, or the "
        "HOST:PORT listened on); then one JSON object a line per frame received, and the state "
        "at SIGUSR1. SIGINT or SIGTERM ends it (exit 0).");
    subcommands.push_back({simulate, [options] { RunSimulate(*options); }});
}

}  // namespace velandrix::cli
