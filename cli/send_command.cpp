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

// What a reply may hold (camera replies take a few bytes): a peer that floods the line is read
// no further.
constexpr std::size_t kMaxReplyBytes = 4096;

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
    int interval = 0;              // milliseconds between repetitions
    AbsolutePosition position;     // of an absolute move; its name is FUNCTION
    std::string positionAxes;      // the axes given: "p", "t", "z" in the order given
    std::string velocityText;      // --velocity PAN,TILT[,ZOOM] as given; empty when not given
    std::vector<double> velocity;  // its components, read as the line is settled
};

// Absolute and relative move templates (SETABSOLUTEPT, SETABSOLUTEPTZ, SETABSOLUTEZ,
// SETRELATIVE), which send builds from --pan, --tilt and --zoom.
bool IsPositionTemplate(const std::string& function) {
    return function.rfind("SETABSOLUTE", 0) == 0 || IsRelativeMove(function);
}

// An absolute move needs the axes its name sets (P, T and Z after SETABSOLUTE); a relative
// one moves an axis left out by nothing.
void SettlePosition(SendOptions& options) {
    const bool template_ = IsPositionTemplate(options.function);
    if (!template_) {
        if (!options.positionAxes.empty() || options.position.units) {
            FailUsage(
                "--pan, --tilt, --zoom and --units go with an absolute move: SETABSOLUTEPT, "
                "SETABSOLUTEPTZ, SETABSOLUTEZ or SETRELATIVE");
        }
        return;
    }
    options.position.name = options.function;
    options.position.how.parameter = options.parameter;
    if (IsRelativeMove(options.function)) {
        return;
    }
    const std::string axes = options.function.substr(std::string("SETABSOLUTE").size());
    const struct {
        char letter;
        const char* option;
    } needed[] = {{'P', "--pan DEG"}, {'T', "--tilt DEG"}, {'Z', "--zoom PCT"}};
    for (const auto& axis : needed) {
        const bool named = axes.find(axis.letter) != std::string::npos;
        const char given = static_cast<char>(axis.letter - 'A' + 'a');
        if (named && options.positionAxes.find(given) == std::string::npos) {
            FailUsage(options.function + " needs " + axis.option);
        }
    }
    RequireZoomPercent(options.position);
}

const char kMissingLine[] =
    "give the line to send on: --port DEVICE, --tcp HOST:PORT or --udp HOST:PORT";

// --velocity as the core takes it; zoom 0 when left out.
velandrix::Velocity VelocityOf(const SendOptions& options) {
    const std::vector<double>& v = options.velocity;
    return {static_cast<float>(v[0]), static_cast<float>(v[1]),
            v.size() > 2 ? static_cast<float>(v[2]) : 0.0f};
}

// What the command line asks to send: exactly one of FUNCTION, --velocity, --request and --hex.
// --hex needs no definition: without one, replies are read as VISCA over --visca-ip, as bytes
// otherwise.
void SettleWhatToSend(SendOptions& options) {
    const bool velocityGiven = !options.velocityText.empty();
    if (velocityGiven) {
        options.velocity = ReadVelocity(options.velocityText).value();  // checked by the option
    }
    const bool bytesGiven = options.request || options.hexGiven || velocityGiven;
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
    if (int(options.request) + int(options.hexGiven) + int(velocityGiven) > 1) {
        FailUsage("give one of --request, --hex and --velocity");
    }
    if (bytesGiven && !options.function.empty()) {
        FailUsage(std::string(options.request    ? "--request sends the position request"
                              : options.hexGiven ? "--hex sends the bytes given"
                                                 : "--velocity sends the frames of the velocity") +
                  ": give no FUNCTION");
    }
    if (options.hold > 0 && options.function.empty() && !velocityGiven) {
        FailUsage("--hold sends the stop of a FUNCTION after it: give a FUNCTION or --velocity");
    }
    SettlePosition(options);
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

std::vector<Bytes> FramesOf(const velandrix::Motion& motion) {
    std::vector<Bytes> frames;
    for (const velandrix::Frame& frame : motion) {
        frames.push_back(frame.ToVector());
    }
    return frames;
}

// The core's frames of --velocity for the camera; a velocity the definition builds no frames of
// is a usage error.
std::vector<Bytes> VelocityCommand(const SendOptions& options, const LoadedDefinition& loaded) {
    const std::optional<velandrix::Motion> motion =
        loaded.camera->VelocityFrames(options.address, VelocityOf(options));
    if (!motion) {
        FailUsage(loaded.label + " builds no frames of --velocity " + options.velocityText);
    }
    return FramesOf(*motion);
}

// The frames to send, in order: the relative command FUNCTION, the frames of the velocity, the
// position request, or the bytes given.
std::vector<Bytes> CommandToSend(const SendOptions& options, const LoadedDefinition& loaded) {
    if (options.request) {
        return {PositionRequest(loaded, options.parameter)};
    }
    if (options.hexGiven) {
        return {HexToSend(options.hex)};
    }
    if (!options.velocity.empty()) {
        return VelocityCommand(options, loaded);
    }
    if (IsPositionTemplate(options.function)) {
        return {AbsoluteCommand(loaded, options.position)};
    }
    return {RelativeCommand(loaded, options.function, options.address, options.parameter)};
}

// The stop that --hold sends: the core's stop of the function, or the stops of pan-tilt and zoom
// after a velocity, built for the same camera.
struct StopCommand {
    std::string function;  // what the stop is called in messages
    std::vector<Bytes> frames;
};

// The core's stop of FUNCTION, built for the same camera; nothing for bytes given or a
// function without one.
std::optional<StopCommand> FindStop(const SendOptions& options, const LoadedDefinition& loaded) {
    if (!options.velocity.empty()) {
        const std::optional<velandrix::Motion> stops =
            loaded.camera->VelocityFrames(options.address, velandrix::Velocity{});
        if (!stops) {
            return std::nullopt;
        }
        return StopCommand{"the stops of pan-tilt and zoom", FramesOf(*stops)};
    }
    if (options.function.empty()) {
        return std::nullopt;
    }
    const std::optional<velandrix::MoveStop> stop =
        loaded.camera->StopOf(FunctionNameOf(options.function), options.parameter, options.address);
    if (!stop) {
        return std::nullopt;
    }
    return StopCommand{stop->function,
                       {RelativeCommand(loaded, stop->function, options.address, stop->parameter)}};
}

StopCommand StopToSend(const SendOptions& options, const LoadedDefinition& loaded) {
    if (std::optional<StopCommand> stop = FindStop(options, loaded)) {
        return *stop;
    }
    if (!options.velocity.empty()) {
        FailUsage(loaded.label +
                  " has no stop for --hold (it builds no stops of pan-tilt and zoom)");
    }
    const std::string name = FunctionNameOf(options.function);
    const velandrix::MoveFunction* move = velandrix::FindMove(name);
    if (move != nullptr && options.parameter != 0) {
        FailUsage(name + " of " + loaded.label + ": " + velandrix::NoStopText(*move));
    }
    FailUsage(name + " of " + loaded.label +
              " has no stop for --hold (no PANTILTSTOP, ZOOMSTOP, FOCUSSTOP or IRISSTOP "
              "line for its section)");
}

// Every byte that arrives within `wait`. Nothing at all is kTimeout "no reply from NAME within
// N ms"; when the line fails after some bytes came, those are the reply.
transport::Result<Bytes> CollectReply(transport::Line& line, Duration wait) {
    const Clock::time_point end = Clock::now() + wait;
    Bytes received;
    while (received.size() < kMaxReplyBytes) {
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
    received.resize(std::min(received.size(), kMaxReplyBytes));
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
          decodePosition_(options.request),
          camera_(camera) {}

    // Writes one command and, when --read-reply was given, deals with its answer before returning,
    // so the next command goes out only after that. The VISCA reader is handed the command as
    // well; other bytes are gathered for the full wait. A failed write, an unsuccessful exchange
    // or silence leaves through a Fail call, which SendHeld catches in order to stop the camera.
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
    // The default time point, the clock's epoch, stands for nothing written yet, which lets
    // SendHeld tell whether the camera can have started to move.
    bool AnyWritten() const { return lastWritten_ != Clock::time_point(); }

  private:
    void Write(const Bytes& bytes) {
        const transport::Result<void> written = line_->Write(bytes, writeTimeout_);
        if (!written) {
            FailLine(written.GetError());
        }
        Sent(bytes);
    }

    // The time is taken after the write has returned, so --hold counts from when the command went
    // out. Both write paths come through here, which keeps the printed lines and lastWritten_ in
    // step.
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
            if (decodePosition_ && reply.kind == transport::ViscaReplyKind::kCompletion &&
                !reply.data.empty()) {
                WritePosition(reply);
            }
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

    // The position lines of an inquiry's completion, read by the definition's reply templates
    // from the packet as it came: the camera's reply header, 5z, the data, FF.
    void WritePosition(const transport::ViscaReply& reply) {
        Bytes packet = {velandrix::visca::ReplyHeader(reply.camera),
                        static_cast<uint8_t>(0x50 | reply.socket)};
        packet.insert(packet.end(), reply.data.begin(), reply.data.end());
        packet.push_back(velandrix::visca::kTerminator);
        WriteFoundUnits(std::cout, camera_, camera_.Reply(packet.data(), packet.size()));
    }

    void PrintReply(const transport::Result<Bytes>& reply) {
        if (!reply) {
            FailLine(reply.GetError());
        }
        std::cout << "received " << HexText(reply.Value()) << '\n';
        if (reply->size() == kMaxReplyBytes) {
            std::cerr << "velandrix send: the reply was cut at " << kMaxReplyBytes
                      << " bytes; the rest was not read\n";
        }
        WriteFoundUnits(std::cout, camera_, camera_.Reply(reply->data(), reply->size()));
    }

    std::unique_ptr<transport::Line> line_;
    transport::ViscaReplyReader replies_;
    bool viscaReplies_;
    bool viscaIp_;
    Duration writeTimeout_;
    Duration readReply_;
    bool decodePosition_;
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
        // Sleeping in steps of at most 10 ms bounds how late a signal is noticed: 25 ms are slept
        // as about 10, 10 and 5. If the time runs out between the loop test and this line, the
        // negative remainder makes sleep_for return at once.
        std::this_thread::sleep_for(std::min<Clock::duration>(kLook, until - Clock::now()));
    }
    return true;
}

// Sends the frames in order, each once the one before is acknowledged (VISCA over IP).
void SendFrames(Sender& sender, const std::vector<Bytes>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            sender.Pace(frames[i - 1]);
        }
        sender.Send(frames[i]);
    }
}

// Sends the command --repeat times, each once the last is acknowledged (VISCA over IP); how
// many times it went out, fewer than --repeat when a signal cut the repetitions short.
int SendRepeated(Sender& sender, const std::vector<Bytes>& frames, const SendOptions& options,
                 const transport::SignalStop* signals) {
    for (int i = 0; i < options.repeat; ++i) {
        if (i > 0) {
            sender.Pace(frames.back());
        }
        if (i > 0 && !WaitUnlessStopped(Clock::now() + Duration(options.interval), signals)) {
            return i;
        }
        SendFrames(sender, frames);
    }
    return options.repeat;
}

// Sends the command --repeat times and, with --hold, waits and sends the stop. Ctrl-C, SIGTERM
// or SIGHUP while the camera moves sends the stop at once (when FUNCTION has one); a command
// that fails once it has gone out is followed by the stop as well, so that no camera is left
// moving.
void SendStopping(Sender& sender, const std::vector<Bytes>& frames,
                  const std::optional<StopCommand>& stop, const SendOptions& options) {
    const transport::SignalStop signals({SIGINT, SIGTERM, SIGHUP});
    int sent = 0;
    bool held = true;
    try {
        sent = SendRepeated(sender, frames, options, &signals);
        held = sent == options.repeat &&
               (options.hold == 0 ||
                WaitUnlessStopped(sender.LastWritten() + Duration(options.hold), &signals));
    } catch (const Failure&) {
        if (stop && sender.AnyWritten()) {
            for (const Bytes& frame : stop->frames) {
                sender.TryWrite(frame);
            }
        }
        throw;
    }
    if (stop && (options.hold > 0 || !held)) {
        SendFrames(sender, stop->frames);
    }
    if (held) {
        return;
    }
    const std::string count = std::to_string(sent) + " of " + std::to_string(options.repeat);
    if (!stop) {
        FailNotDone("interrupted after " + count + " repetitions");
    }
    FailNotDone("interrupted: sent " + stop->function +
                (sent < options.repeat
                     ? " after " + count + " repetitions"
                     : " before " + std::to_string(options.hold) + " ms had passed"));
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
    const std::vector<Bytes> frames = CommandToSend(options, loaded);
    const std::optional<StopCommand> stop =
        options.hold > 0 ? std::optional<StopCommand>(StopToSend(options, loaded))
                         : FindStop(options, loaded);
    const bool viscaReplies = options.viscaIp || SpeaksVisca(*loaded.camera);
    Sender sender(OpenLineOrFail(lineSettings), viscaReplies, options, *loaded.camera);
    if (options.hold > 0 || options.repeat > 1) {
        SendStopping(sender, frames, stop, options);
    } else {
        SendRepeated(sender, frames, options, nullptr);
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

void AddPositionOptions(CLI::App& send, SendOptions& options) {
    const struct {
        const char* name;
        double AbsolutePosition::*axis;
        const char* help;
        const char* type;
    } axes[] = {
        {"--pan", &AbsolutePosition::pan,
         "with SETABSOLUTE...: pan in degrees from the lower end of the range (device units with "
         "--units); with SETRELATIVE: degrees to move, signed",
         "DEG"},
        {"--tilt", &AbsolutePosition::tilt, "tilt, as --pan", "DEG"},
        {"--zoom", &AbsolutePosition::zoom, "zoom in percent, 0 to 100 (a zoom unit with --units)",
         "PCT"},
    };
    for (const auto& axis : axes) {
        const std::string name = axis.name;
        send.add_option_function<double>(
                name,
                [&options, name, member = axis.axis](double value) {
                    options.position.*member = value;
                    options.positionAxes += name[2];
                },
                axis.help)
            ->type_name(axis.type)
            ->check(FiniteNumber());
    }
    send.add_flag("--units", options.position.units, "--pan, --tilt and --zoom are device units");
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
    send.add_option(
            "--velocity", options.velocityText,
            "send the frames that start this motion instead of a FUNCTION: pan (right > 0), "
            "tilt (up > 0) and zoom (in > 0), each -1 to 1 of full speed; 0,0 sends the "
            "stops")
        ->type_name("PAN,TILT[,ZOOM]")
        ->check(VelocityText());
    send.add_option("--hold", options.hold,
                    "then wait this long and send the stop of FUNCTION's section (after "
                    "--velocity the stops of pan-tilt and zoom)")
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
    AddPositionOptions(*send, *options);
    AddSendingOptions(*send, *options);
    send->footer(
        "Example: velandrix send Pelco_Pelco-D PANLEFT -a 5 -p 1 --port /dev/ttyUSB0 --baud 2400\n"
        "Example: velandrix send Sony_Visca PANLEFT -p 3 --udp 10.0.0.7 --visca-ip --read-reply "
        "1000 --hold 500\n"
        "Example: velandrix send DynaColor_DynaColor SETABSOLUTEPT --pan 180 --tilt 45 --port "
        "/dev/ttyUSB0\n"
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
