// send: a command to a camera on a serial line, over TCP (a serial device server), over UDP,
// or over VISCA over IP; with its replies, repeated, or held and then stopped.
#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "address_check.h"
#include "bytes.h"
#include "command_building.h"
#include "definition_choice.h"
#include "failure.h"
#include "interface/visca.h"
#include "line_options.h"
#include "numbers.h"
#include "position_report.h"
#include "subcommands.h"
#include "transport/signal_stop.h"
#include "transport/visca_exchange.h"

namespace velandrix::cli {
namespace {

using Clock = std::chrono::steady_clock;
using transport::Duration;

struct SendOptions {
    DefinitionChoice definition;
    std::string function;
    int32_t address = 1;
    int32_t parameter = 0;
    bool request = false;
    std::string hex;
    bool hexGiven = false;  // --hex was given, perhaps empty
    std::string port;
    std::string tcp;
    std::string udp;
    bool viscaIp = false;
    transport::SerialSettings serial;
    int timeout = 2000;  // milliseconds: connecting, a sequence reset, each write
    int readReply = 0;   // milliseconds; 0 reads nothing
    int hold = 0;        // milliseconds; 0 sends no stop
    int repeat = 1;
    int interval = 0;  // milliseconds between repetitions
};

const char kMissingLine[] =
    "give the line to send on: --port DEVICE, --tcp HOST:PORT or --udp HOST:PORT";

// What the command line asks to send: exactly one of FUNCTION, --request and --hex.
// --hex needs no definition: without one, replies are read as VISCA over --visca-ip, as bytes
// otherwise.
void SettleWhatToSend(SendOptions& options) {
    const bool bytesGiven = options.request || options.hexGiven;
    if (options.hexGiven && options.hex.empty()) {
        FailUsage(
            "--hex: the bytes are empty: give bytes such as \"FF 01 00 04 0C 00 11\", or - "
            "for standard input");
    }
    const bool definitionGiven =
        !options.definition.name.empty() || !options.definition.file.empty();
    if (options.hexGiven && !definitionGiven) {
        return;
    }
    SettleWords(options.definition, {{&options.function, "FUNCTION", !bytesGiven}});
    if (options.request && options.hexGiven) {
        FailUsage("give --request or --hex, not both");
    }
    if (bytesGiven && !options.function.empty()) {
        FailUsage(std::string(options.request ? "--request sends the position request"
                                              : "--hex sends the bytes given") +
                  ": give no FUNCTION");
    }
    if (options.hold > 0 && options.function.empty()) {
        FailUsage("--hold sends the stop of a FUNCTION after it: give a FUNCTION");
    }
}

transport::LineSettings SettleSendLine(const SendOptions& options) {
    transport::LineSettings settings =
        SettleLine({{"--port", &options.port, transport::LineKind::kSerial},
                    {"--tcp", &options.tcp, transport::LineKind::kTcp},
                    {"--udp", &options.udp, transport::LineKind::kUdp}},
                   options.serial, options.viscaIp, kMissingLine);
    settings.openTimeout = Duration(options.timeout);
    return settings;
}

// The bytes of --hex, from standard input for "-"; what is wrong with them names the option.
Bytes HexToSend(const std::string& hex) {
    const std::string option = hex == "-" ? "--hex -: " : "--hex: ";
    Bytes bytes;
    try {
        bytes = InputBytes({hex}, false);
    } catch (const Failure& failure) {
        throw Failure(failure.Status(), option + failure.what());
    }
    if (bytes.empty()) {
        FailUsage(option + "the bytes are empty: give bytes such as \"FF 01 00 04 0C 00 11\"");
    }
    return bytes;
}

// The command to send: the relative command FUNCTION, the position request, or the bytes given.
Bytes CommandToSend(const SendOptions& options, const LoadedDefinition& loaded) {
    if (options.request) {
        return PositionRequest(loaded, options.parameter);
    }
    if (options.hexGiven) {
        return HexToSend(options.hex);
    }
    return RelativeCommand(loaded, options.function, options.address, options.parameter);
}

// The stop that --hold sends: the core's stop of the function, built for the same camera.
struct StopCommand {
    std::string function;
    int32_t parameter = 0;
    Bytes bytes;
};

StopCommand StopToSend(const SendOptions& options, const LoadedDefinition& loaded) {
    const std::string name = FunctionNameOf(options.function);
    const std::optional<velandrix::MoveStop> stop =
        loaded.camera->StopOf(name, options.parameter, options.address);
    if (!stop) {
        const velandrix::MoveFunction* move = velandrix::FindMove(name);
        if (move != nullptr && options.parameter != 0) {
            FailUsage(name + " of " + loaded.label + ": " + velandrix::NoStopText(*move));
        }
        FailUsage(name + " of " + loaded.label +
                  " has no stop for --hold (no PANTILTSTOP, ZOOMSTOP, FOCUSSTOP or IRISSTOP "
                  "line for its section)");
    }
    return StopCommand{stop->function, stop->parameter,
                       RelativeCommand(loaded, stop->function, options.address, stop->parameter)};
}

// Every byte that arrives within `wait`. Nothing at all is kTimeout "no reply from NAME within
// N ms"; when the line fails after some bytes came, those are the reply.
transport::Result<Bytes> CollectReply(transport::Line& line, Duration wait) {
    const Clock::time_point end = Clock::now() + wait;
    Bytes received;
    for (;;) {
        const Duration left = std::chrono::ceil<Duration>(end - Clock::now());
        if (left <= Duration::zero()) {
            break;
        }
        transport::Result<Bytes> bytes = line.Read(left);
        if (!bytes) {
            if (received.empty() && bytes.GetError().kind != transport::ErrorKind::kTimeout) {
                return bytes.GetError();
            }
            break;
        }
        received.insert(received.end(), bytes->begin(), bytes->end());
    }
    if (received.empty()) {
        return transport::Error{
            transport::ErrorKind::kTimeout,
            "no reply from " + line.Name() + " within " + std::to_string(wait.count()) + " ms"};
    }
    return received;
}

// The line, and how the camera's answers are read and printed.
class Sender {
  public:
    Sender(std::unique_ptr<transport::Line> line, bool viscaReplies, const SendOptions& options,
           velandrix::Camera& camera)
        : line_(std::move(line)),
          replies_(*line_, options.viscaIp),
          viscaReplies_(viscaReplies),
          viscaIp_(options.viscaIp),
          writeTimeout_(options.timeout),
          readReply_(options.readReply),
          camera_(camera) {}

    void Send(const Bytes& bytes) {
        Write(bytes);
        if (readReply_ == Duration::zero()) {
            return;
        }
        if (viscaReplies_) {
            PrintViscaReplies(replies_.AwaitCompletion(bytes, readReply_));
        } else {
            PrintReply(CollectReply(*line_, readReply_));
        }
    }

    // Before the next of several commands: over VISCA over IP, a camera takes the next command
    // once it has acknowledged the last (a reply read with --read-reply has done that already).
    void Pace(const Bytes& bytes) {
        if (viscaIp_ && readReply_ == Duration::zero()) {
            replies_.AwaitAck(bytes, writeTimeout_);
        }
    }

    // Writes without reading replies; false, and nothing printed, when the write fails.
    bool TryWrite(const Bytes& bytes) {
        if (!line_->Write(bytes, writeTimeout_)) {
            return false;
        }
        Sent(bytes);
        return true;
    }

    // When the last command had been written.
    Clock::time_point LastWritten() const { return lastWritten_; }
    bool AnyWritten() const { return lastWritten_ != Clock::time_point(); }

  private:
    void Write(const Bytes& bytes) {
        const transport::Result<void> written = line_->Write(bytes, writeTimeout_);
        if (!written) {
            FailLine(written.GetError());
        }
        Sent(bytes);
    }

    void Sent(const Bytes& bytes) {
        lastWritten_ = Clock::now();
        std::cout << "sent " << HexText(bytes) << '\n';
    }

    void PrintViscaReplies(const transport::ViscaExchange& exchange) {
        for (const transport::ViscaReply& reply : exchange.replies) {
            std::cout << transport::Describe(reply)
                      << (&reply == &exchange.replies.front() && CameWithoutAck(reply)
                              ? " without ack"
                              : "")
                      << '\n';
        }
        if (exchange.failure) {
            FailLine(*exchange.failure);
        }
        if (!exchange.Succeeded()) {
            FailNotDone("the camera answered " + transport::Describe(exchange.replies.back()));
        }
    }

    // A command's completion in its socket with no ACK before it: over VISCA over IP the
    // sequence number makes it the command's.
    bool CameWithoutAck(const transport::ViscaReply& reply) const {
        return viscaIp_ && reply.kind == transport::ViscaReplyKind::kCompletion &&
               reply.socket != 0;
    }

    void PrintReply(const transport::Result<Bytes>& reply) {
        if (!reply) {
            FailLine(reply.GetError());
        }
        std::cout << "received " << HexText(reply.Value()) << '\n';
        WriteFoundUnits(std::cout, camera_, camera_.Reply(reply->data(), reply->size()));
    }

    std::unique_ptr<transport::Line> line_;
    transport::ViscaReplyReader replies_;
    bool viscaReplies_;
    bool viscaIp_;
    Duration writeTimeout_;
    Duration readReply_;
    velandrix::Camera& camera_;
    Clock::time_point lastWritten_;
};

// Waits until `until`, or less when Ctrl-C or SIGTERM comes (with `signals`); true when it
// waited to the end.
bool WaitUnlessStopped(Clock::time_point until, const transport::SignalStop* signals) {
    constexpr Duration kLook{10};
    while (Clock::now() < until) {
        if (signals != nullptr && signals->Flag().Raised()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kLook, until - Clock::now()));
    }
    return true;
}

// Sends the command --repeat times, each once the last is acknowledged (VISCA over IP); false
// when a signal cut the repetitions short.
bool SendRepeated(Sender& sender, const Bytes& bytes, const SendOptions& options,
                  const transport::SignalStop* signals) {
    for (int i = 0; i < options.repeat; ++i) {
        if (i > 0) {
            sender.Pace(bytes);
        }
        if (i > 0 && !WaitUnlessStopped(Clock::now() + Duration(options.interval), signals)) {
            return false;
        }
        sender.Send(bytes);
    }
    return true;
}

// Sends the command, waits --hold and sends the stop. Ctrl-C or SIGTERM while the camera moves
// sends the stop at once; a command that fails once it has gone out is followed by the stop as
// well, so that no camera is left moving.
void SendHeld(Sender& sender, const Bytes& bytes, const StopCommand& stop,
              const SendOptions& options) {
    const transport::SignalStop signals;
    bool held = false;
    try {
        held = SendRepeated(sender, bytes, options, &signals) &&
               WaitUnlessStopped(sender.LastWritten() + Duration(options.hold), &signals);
    } catch (const Failure&) {
        if (sender.AnyWritten()) {
            sender.TryWrite(stop.bytes);
        }
        throw;
    }
    sender.Send(stop.bytes);
    if (!held) {
        FailNotDone("interrupted: sent " + stop.function + " before " +
                    std::to_string(options.hold) + " ms had passed");
    }
}

// The definition chosen; for --hex without one, a camera with nothing loaded, which reads no
// reply.
LoadedDefinition LoadSendDefinition(const SendOptions& options) {
    if (options.hexGiven && options.definition.name.empty() && options.definition.file.empty()) {
        return LoadedDefinition{std::make_unique<velandrix::Camera>(), "the bytes given"};
    }
    return LoadChosenDefinition(options.definition, options.address);
}

void RunSend(SendOptions& options) {
    SettleWhatToSend(options);
    const transport::LineSettings lineSettings = SettleSendLine(options);
    // The address goes into relative commands with each call, into the request from the load.
    const LoadedDefinition loaded = LoadSendDefinition(options);
    if (!options.hexGiven) {
        RequireCarriedAddress(loaded, options.address, "--address");
    }
    const Bytes bytes = CommandToSend(options, loaded);
    const std::optional<StopCommand> stop =
        options.hold > 0 ? std::optional<StopCommand>(StopToSend(options, loaded)) : std::nullopt;
    const bool viscaReplies = options.viscaIp || SpeaksVisca(*loaded.camera);
    Sender sender(OpenLineOrFail(lineSettings), viscaReplies, options, *loaded.camera);
    if (stop) {
        SendHeld(sender, bytes, *stop, options);
    } else {
        SendRepeated(sender, bytes, options, nullptr);
    }
}

void AddLineOptions(CLI::App& send, SendOptions& options) {
    send.add_option("--port", options.port, "serial device, such as /dev/ttyUSB0")
        ->type_name("DEVICE");
    send.add_option("--tcp", options.tcp, "TCP peer: a serial device server, a camera")
        ->type_name("HOST:PORT");
    send.add_option("--udp", options.udp,
                    "UDP peer; with --visca-ip the port may be left out (52381)")
        ->type_name("HOST:PORT");
    send.add_flag("--visca-ip", options.viscaIp,
                  "VISCA over IP framing on the --udp line (sequence reset first)");
    AddSerialOptions(send, options.serial);
    send.add_option("--timeout", options.timeout,
                    "how long connecting, the sequence reset and each write may take "
                    "(default 2000)")
        ->type_name("MS")
        ->check(WholeNumberIn(1, 600000));
}

void AddSendingOptions(CLI::App& send, SendOptions& options) {
    send.add_option_function<std::string>(
            "--hex",
            [&options](const std::string& hex) {
                options.hex = hex;
                options.hexGiven = true;
            },
            "send these bytes instead of a FUNCTION, or - for standard input (DEF, if given, "
            "reads the replies)")
        ->type_name("BYTES");
    send.add_option("--read-reply", options.readReply,
                    "wait this long for an answer after each command: VISCA replies by name, "
                    "other bytes as received and decoded as reply does")
        ->type_name("MS")
        ->check(WholeNumberIn(1, 600000));
    send.add_option("--hold", options.hold,
                    "then wait this long and send the stop of FUNCTION's section")
        ->type_name("MS")
        ->check(WholeNumberIn(1, 3600000));
    send.add_option("--repeat", options.repeat, "send the command N times (default 1)")
        ->type_name("N")
        ->check(WholeNumberIn(1, 1000000));
    send.add_option("--interval", options.interval,
                    "wait this long between repetitions (default 0)")
        ->type_name("MS")
        ->check(WholeNumberIn(0, 3600000));
}

}  // namespace

void AddSendCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* send = app.add_subcommand(
        "send", "send a command on a serial line, over TCP, UDP or VISCA over IP");
    AddDefinitionArguments(*send, options->definition);
    send->add_option("FUNCTION", options->function, "function name or identifier");
    send->add_flag("--request", options->request,
                   "send the position request instead of a FUNCTION (-a is the camera address)");
    send->add_option("-a,--address", options->address, "camera address (default 1)")
        ->transform(Decimal());
    send->add_option("-p,--param", options->parameter, "first parameter (default 0)")
        ->transform(Decimal());
    AddLineOptions(*send, *options);
    AddSendingOptions(*send, *options);
    send->footer(
        "Example: velandrix send Pelco_Pelco-D PANLEFT -a 5 -p 1 --port /dev/ttyUSB0 --baud 2400\n"
        "Example: velandrix send Sony_Visca PANLEFT -p 3 --udp 10.0.0.7 --visca-ip --read-reply "
        "1000 --hold 500\n"
        "Example: velandrix send Sony_Visca --hex \"81 01 06 01 03 03 03 FF\" --tcp "
        "10.0.0.9:4001\n"
        "Output: sent BYTES for each command sent; with --read-reply the replies: VISCA replies "
        "by name (ack 1, completion 1, error 1: syntax), other bytes as received BYTES and the "
        "position lines of velandrix reply.\n"
        "Exit status: 1 for a line that fails, an error reply or no reply within --read-reply; "
        "2 for bad usage (a port out of range, two lines).");
    subcommands.push_back({send, [options] { RunSend(*options); }});
}

}  // namespace velandrix::cli
