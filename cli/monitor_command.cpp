// monitor: watches a line and names every frame of a definition as it arrives.
#include <CLI/CLI.hpp>
#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "bytes.h"
#include "definition_choice.h"
#include "failure.h"
#include "frame_note.h"
#include "interface/frame_recogniser.h"
#include "interface/stream_reader.h"
#include "line_options.h"
#include "subcommands.h"
#include "transport/signal_stop.h"

namespace velandrix::cli {
namespace {

using transport::Duration;

// A read that waits this long for nothing is a pause of the line: a frame shorter than the
// longest one is printed then, and bytes that make no frame. After kIdle without bytes, the
// start of a frame is printed too; before, the rest of it may come.
constexpr Duration kPause{30};
constexpr auto kIdle = std::chrono::milliseconds(500);

struct MonitorOptions {
    DefinitionChoice definition;
    std::string port;
    std::string tcpListen;
    std::string udpListen;
    bool viscaIp = false;
    transport::SerialSettings serial;
    bool json = false;
    std::vector<std::string> between;  // CONTROLLER CAMERA
};

const char kMissingLine[] =
    "give the line to watch: --port DEVICE, --tcp-listen HOST:PORT or --udp-listen HOST:PORT";

// "10:02:47.123" for the text, "2026-12-24T10:02:47.123Z" for JSON; UTC.
std::string TimeText(std::chrono::system_clock::time_point time, bool withDate) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // The remainder keeps only the part within the second: 1,234,567 ms leaves 567, written as
    // ".567".
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    const std::size_t length =
        std::strftime(text, sizeof text, withDate ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &parts);
    // A dot, three digits and the NUL take five of the eight bytes; the zero padding turns 7 ms
    // into ".007".
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    return std::string(text, length) + fraction + (withDate ? "Z" : "");
}

// An absent address means that the address does not change the bytes of the frame, so none can be
// named.
std::string AddressText(const velandrix::FrameOrigin& origin) {
    return origin.address ? std::to_string(*origin.address) : "any";
}

// The first way to get the frame, as identify lists them (a template first); null for bytes
// that make no frame.
const velandrix::FrameOrigin* OriginOf(const ReceivedFrame& frame) {
    return frame.recognition ? &frame.recognition->origins.front() : nullptr;
}

// Where a frame came from, where the line says: the peer of a listener, or the side of --between.
struct Source {
    const char* key = nullptr;  // "peer" or "from"; null for a line of one peer
    std::string value;
};

// TIME [SOURCE] FUNCTION PARAMETER ADDRESS BYTES..., or TIME [SOURCE] unknown - - BYTES...; a
// frame that no line builds ends with the note of its protocol's fields.
void WriteText(std::ostream& out, const std::string& time, const Source& source,
               const ReceivedFrame& frame) {
    const velandrix::FrameOrigin* origin = OriginOf(frame);
    out << time << ' ';
    if (source.key != nullptr) {
        out << source.value << ' ';
    }
    if (origin == nullptr) {
        out << "unknown - -";
    } else {
        out << origin->function << ' ' << origin->parameter << ' ' << AddressText(*origin);
    }
    out << ' ' << HexText(frame.bytes);
    if (origin != nullptr) {
        const std::string note = FieldsNote(*frame.recognition, *origin);
        out << (note.empty() ? "" : " -- ") << note;
    }
    out << '\n';
}

void WriteJson(std::ostream& out, const std::string& time, const Source& source,
               const ReceivedFrame& frame) {
    const velandrix::FrameOrigin* origin = OriginOf(frame);
    Json line = {{"time", time}};
    if (source.key != nullptr) {
        line[source.key] = source.value;
    }
    line["bytes"] = HexText(frame.bytes);
    if (origin == nullptr) {
        line["function"] = nullptr;
        line["parameter"] = nullptr;
        line["address"] = nullptr;
    } else {
        line["function"] = origin->function;
        line["parameter"] = origin->parameter;
        line["address"] = origin->address ? Json(*origin->address) : Json("any");
        if (!frame.recognition->textLine) {
            line["note"] = FieldsNote(*frame.recognition, *origin);
        }
    }
    out << JsonLine(line) << '\n';
}

// Prints every frame the reader hands on, stamped with the time its last bytes were read and
// where they came from.
class Printer {
  public:
    explicit Printer(bool json)
        : json_(json), sink_([this](ReceivedFrame&& frame) { Print(frame); }) {}

    const StreamReader::Sink& Sink(std::chrono::system_clock::time_point arrival,
                                   const Source& source) {
        arrival_ = arrival;
        source_ = source;
        return sink_;
    }
    void Flush() {
        if (any_) {
            std::cout.flush();
            any_ = false;
        }
    }

  private:
    void Print(const ReceivedFrame& frame) {
        const std::string time = TimeText(arrival_, json_);
        json_ ? WriteJson(std::cout, time, source_, frame)
              : WriteText(std::cout, time, source_, frame);
        any_ = true;
    }

    bool json_;
    StreamReader::Sink sink_;
    std::chrono::system_clock::time_point arrival_;
    Source source_;
    bool any_ = false;
};

// The frames of one stream of bytes: what a line reads, or one direction of --between.
class Stream {
  public:
    Stream(const velandrix::FrameRecogniser& recogniser, Printer& printer)
        : reader_(recogniser, kWatcherReading), printer_(printer) {}

    // `datagram`: the bytes are one datagram, printed on their own, its frames and what is left
    // of it, never joined with the next.
    void Got(const transport::Bytes& bytes, const Source& source, bool datagram = false) {
        arrival_ = std::chrono::system_clock::now();
        source_ = source;
        reader_.Feed(bytes.data(), bytes.size(), printer_.Sink(arrival_, source_));
        if (datagram) {
            reader_.Idle(printer_.Sink(arrival_, source_));
        }
        printer_.Flush();
    }
    // Nothing came: a short frame is printed at a pause, noise after kIdle; `quiet` is false
    // for a line that failed, whose bytes are all printed.
    void Nothing(bool quiet) {
        if (quiet && std::chrono::system_clock::now() - arrival_ < kIdle) {
            reader_.Pause(printer_.Sink(arrival_, source_));
            reader_.FlushNoise(printer_.Sink(arrival_, source_));
        } else {
            reader_.Idle(printer_.Sink(arrival_, source_));
        }
        printer_.Flush();
    }

  private:
    StreamReader reader_;
    Printer& printer_;
    std::chrono::system_clock::time_point arrival_ = std::chrono::system_clock::now();
    Source source_;
};

// Whether a failed read is only silence: a timeout, or a UDP peer that went.
bool Quiet(transport::ErrorKind kind) {
    return kind == transport::ErrorKind::kTimeout || kind == transport::ErrorKind::kRefused;
}

// The peer of what a listener read; nothing for a line of one peer.
Source PeerOf(const transport::Line& line, bool listener) {
    return listener ? Source{"peer", line.LastPeer()} : Source{};
}

void Watch(transport::Line& line, const velandrix::FrameRecogniser& recogniser,
           const MonitorOptions& options, bool datagrams) {
    const transport::SignalStop signals;
    Printer printer(options.json);
    Stream stream(recogniser, printer);
    const bool listener = options.port.empty();
    std::cerr << "velandrix monitor: watching " << line.Name() << " (Ctrl-C ends)" << std::endl;
    for (;;) {
        transport::Result<transport::Bytes> bytes = line.Read(kPause, &signals.Flag());
        if (bytes) {
            stream.Got(bytes.Value(), PeerOf(line, listener), datagrams);
            continue;
        }
        const transport::ErrorKind kind = bytes.GetError().kind;
        stream.Nothing(Quiet(kind));
        if (kind == transport::ErrorKind::kInterrupted) {
            return;
        }
        if (!Quiet(kind)) {
            FailLine(bytes.GetError());
        }
    }
}

// One side of --between: a device path (a serial device, a pseudo-terminal), or HOST:PORT, which
// the controller connects to and the monitor connects to for the camera.
transport::LineSettings BetweenSide(const std::string& side, bool controller,
                                    const transport::SerialSettings& serial) {
    transport::LineSettings settings;
    settings.serial = serial;
    if (side.find('/') != std::string::npos) {
        settings.kind = transport::LineKind::kSerial;
        settings.path = side;
    } else {
        settings.kind = controller ? transport::LineKind::kTcpListen : transport::LineKind::kTcp;
        settings.endpoint = side;
    }
    return settings;
}

// Passes what each side sends to the other, and prints it as it goes: "controller" for what the
// controller sent to the camera, "camera" for the camera's answers.
void WatchBetween(transport::Line& controller, transport::Line& camera,
                  const velandrix::FrameRecogniser& recogniser, const MonitorOptions& options) {
    const transport::SignalStop signals;
    Printer printer(options.json);
    constexpr Duration kLook{5};  // each side's read: the delay a byte may take through
    constexpr Duration kPassOn{1000};
    struct Side {
        transport::Line& from;
        transport::Line& to;
        const char* name;
        Stream stream;
        Duration quietFor{0};
    } sides[] = {{controller, camera, "controller", Stream(recogniser, printer)},
                 {camera, controller, "camera", Stream(recogniser, printer)}};
    std::cerr << "velandrix monitor: between " << controller.Name() << " and " << camera.Name()
              << " (Ctrl-C ends)" << std::endl;
    for (;;) {
        for (Side& side : sides) {
            transport::Result<transport::Bytes> bytes = side.from.Read(kLook, &signals.Flag());
            if (bytes) {
                side.quietFor = Duration(0);
                if (const auto passed = side.to.Write(bytes.Value(), kPassOn); !passed) {
                    FailLine(passed.GetError());
                }
                side.stream.Got(bytes.Value(), Source{"from", side.name});
                continue;
            }
            const transport::ErrorKind kind = bytes.GetError().kind;
            if (kind == transport::ErrorKind::kInterrupted) {
                side.stream.Nothing(false);
                return;
            }
            if (!Quiet(kind)) {
                side.stream.Nothing(false);
                FailLine(bytes.GetError());
            }
            // A pause of the line as a single line's reads see it: kPause without bytes.
            side.quietFor += kLook;
            if (side.quietFor >= kPause) {
                side.stream.Nothing(true);
            }
        }
    }
}

void RunMonitor(MonitorOptions& options) {
    SettleWords(options.definition, {});
    if (!options.between.empty()) {
        if (!options.port.empty() || !options.tcpListen.empty() || !options.udpListen.empty() ||
            options.viscaIp) {
            FailUsage("--between takes the place of --port, --tcp-listen and --udp-listen");
        }
        const LoadedDefinition loaded = LoadChosenDefinition(options.definition, 1);
        const velandrix::FrameRecogniser recogniser(*loaded.camera);
        const std::unique_ptr<transport::Line> camera =
            OpenLineOrFail(BetweenSide(options.between[1], false, options.serial));
        const std::unique_ptr<transport::Line> controller =
            OpenLineOrFail(BetweenSide(options.between[0], true, options.serial));
        WatchBetween(*controller, *camera, recogniser, options);
        return;
    }
    const transport::LineSettings settings =
        SettleLine({{"--port", &options.port, transport::LineKind::kSerial},
                    {"--tcp-listen", &options.tcpListen, transport::LineKind::kTcpListen},
                    {"--udp-listen", &options.udpListen, transport::LineKind::kUdpListen}},
                   options.serial, options.viscaIp, kMissingLine);
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, 1);
    const velandrix::FrameRecogniser recogniser(*loaded.camera);
    if (recogniser.Empty()) {
        FailNotDone(loaded.label + " builds no command: there is no frame to watch for");
    }
    const std::unique_ptr<transport::Line> line = OpenLineOrFail(settings);
    Watch(*line, recogniser, options, settings.kind == transport::LineKind::kUdpListen);
}

}  // namespace

void AddMonitorCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<MonitorOptions>();
    CLI::App* monitor =
        app.add_subcommand("monitor", "watch a line and name every frame of DEF as it arrives");
    AddDefinitionArguments(*monitor, options->definition);
    monitor->add_option("--port", options->port, "serial device to watch, such as /dev/ttyUSB0")
        ->type_name("DEVICE");
    monitor
        ->add_option("--tcp-listen", options->tcpListen,
                     "listen for TCP connections and watch what they send (port 0: any)")
        ->type_name("HOST:PORT");
    monitor
        ->add_option("--udp-listen", options->udpListen,
                     "watch the datagrams sent to this address (port 0: any)")
        ->type_name("HOST:PORT");
    monitor->add_flag("--visca-ip", options->viscaIp,
                      "the datagrams are VISCA over IP: watch their VISCA packets, answer "
                      "sequence resets");
    monitor
        ->add_option("--between", options->between,
                     "sit between a controller and a camera, passing bytes both ways: each a "
                     "device (serial, pseudo-terminal) or HOST:PORT (listened on for the "
                     "controller, connected to for the camera)")
        ->expected(2)
        ->type_name("CONTROLLER CAMERA");
    AddSerialOptions(*monitor, options->serial);
    monitor->add_flag("--json", options->json, "one JSON object a line");
    monitor->footer(
        "Example: velandrix monitor Pelco_Pelco-D --port /dev/ttyUSB0 --baud 2400\n"
        "prints 10:02:47.123 PANLEFT 1 5 FF 05 00 04 0C 00 15 for each frame as it arrives\n"
        "Example: velandrix monitor Pelco_Pelco-D --between /dev/ttyUSB0 /dev/ttyUSB1\n"
        "Output: TIME FUNCTION PARAMETER ADDRESS BYTES (UTC; ADDRESS any when the address does "
        "not change the bytes); bytes that make no frame: TIME unknown - - BYTES. A listener "
        "puts the peer's HOST:PORT after TIME, --between the side that sent (controller or "
        "camera). With --json: {\"time\",[\"peer\"|\"from\",]\"bytes\",\"function\","
        "\"parameter\",\"address\"}, null for no frame. A frame that no line of DEF builds, read "
        "by "
        "its protocol's fields, ends -- FUNCTION speed 0xNN (not a line of the text) (JSON: "
        "\"note\").\n"
        "Standard error names the line once it is open. Ctrl-C or SIGTERM ends it (exit 0).");
    subcommands.push_back({monitor, [options] { RunMonitor(*options); }});
}

}  // namespace velandrix::cli
