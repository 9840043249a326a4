// simulate: a virtual camera that the chosen definition drives, on a pseudo-terminal, a serial
// port or a TCP or UDP listener; it logs one JSON object a line for each frame it receives.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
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

// The line the camera is served on, and what to print first: where a controller finds it.
struct ServedLine {
    std::unique_ptr<transport::Line> line;
    std::string where;
};

int CountLineChoices(const SimulateOptions& options) {
    return static_cast<int>(options.pty) + static_cast<int>(!options.port.empty()) +
           static_cast<int>(!options.tcpListen.empty()) +
           static_cast<int>(!options.udpListen.empty());
}

void CheckUsage(const SimulateOptions& options) {
    if (CountLineChoices(options) != 1) {
        FailUsage(
            "give one line to serve on: --pty, --port DEVICE, --tcp-listen HOST:PORT or "
            "--udp-listen HOST:PORT");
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

ServedLine OpenPseudoTerminal() {
    transport::Result<std::unique_ptr<transport::PseudoTerminal>> opened =
        transport::OpenPseudoTerminal();
    if (!opened) {
        FailNotDone(opened.GetError().message);
    }
    const std::string path = opened.Value()->SlavePath();
    return ServedLine{std::move(opened).Value(), path};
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
    return ServedLine{std::move(line), where};
}

// The log: standard output, or the file given.
class LogFile {
  public:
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
        std::fflush(file_);
    }

  private:
    std::FILE* file_;
};

// SIGUSR1 asks for the state: the signal is blocked and read from a signalfd by a thread of its
// own, so that no handler needs a global to reach the server.
class StateRequests {
  public:
    explicit StateRequests(simulator::CameraServer& server) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        fd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
        if (fd_ >= 0) {
            watcher_ = std::thread([this, &server] { Watch(server); });
        }
    }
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
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }

  private:
    void Watch(simulator::CameraServer& server) {
        pollfd waiting{fd_, POLLIN, 0};
        while (!done_.load()) {
            if (poll(&waiting, 1, 50) > 0) {
                signalfd_siginfo info;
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
    simulate.add_option("--port", options.port, "serve on a serial device")->type_name("DEVICE");
    simulate.add_option("--baud", options.baud, "speed of --port (default 9600)")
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
