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
};

const char kMissingLine[] =
    "give the line to watch: --port DEVICE, --tcp-listen HOST:PORT or --udp-listen HOST:PORT";

// "10:02:47.123" for the text, "2026-12-24T10:02:47.123Z" for JSON; UTC.
std::string TimeText(std::chrono::system_clock::time_point time, bool withDate) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    const std::size_t length =
        std::strftime(text, sizeof text, withDate ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &parts);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(millis));
    return std::string(text, length) + fraction + (withDate ? "Z" : "");
}

std::string AddressText(const velandrix::FrameOrigin& origin) {
    return origin.address ? std::to_string(*origin.address) : "any";
}

// The first way to get the frame, as identify lists them (a template first); null for bytes
// that make no frame.
const velandrix::FrameOrigin* OriginOf(const ReceivedFrame& frame) {
    return frame.recognition ? &frame.recognition->origins.front() : nullptr;
}

// TIME FUNCTION PARAMETER ADDRESS BYTES..., or TIME unknown - - BYTES...; a frame that no line
// builds ends with the note of its protocol's fields.
void WriteText(std::ostream& out, const std::string& time, const ReceivedFrame& frame) {
    const velandrix::FrameOrigin* origin = OriginOf(frame);
    out << time << ' ';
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

void WriteJson(std::ostream& out, const std::string& time, const ReceivedFrame& frame) {
    const velandrix::FrameOrigin* origin = OriginOf(frame);
    Json line = {{"time", time}, {"bytes", HexText(frame.bytes)}};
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

// Prints every frame the reader hands on, stamped with the time its last bytes were read.
class Printer {
  public:
    explicit Printer(bool json)
        : json_(json), sink_([this](ReceivedFrame&& frame) { Print(frame); }) {}

    const StreamReader::Sink& Sink(std::chrono::system_clock::time_point arrival) {
        arrival_ = arrival;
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
        json_ ? WriteJson(std::cout, time, frame) : WriteText(std::cout, time, frame);
        any_ = true;
    }

    bool json_;
    StreamReader::Sink sink_;
    std::chrono::system_clock::time_point arrival_;
    bool any_ = false;
};

// Datagram lines: each datagram is printed on its own, its frames and what is left of it.
void Watch(transport::Line& line, StreamReader& reader, const MonitorOptions& options,
           bool datagrams) {
    const transport::SignalStop signals;
    Printer printer(options.json);
    std::chrono::system_clock::time_point arrival = std::chrono::system_clock::now();
    std::cerr << "velandrix monitor: watching " << line.Name() << " (Ctrl-C ends)" << std::endl;
    for (;;) {
        transport::Result<transport::Bytes> bytes = line.Read(kPause, &signals.Flag());
        if (bytes) {
            arrival = std::chrono::system_clock::now();
            reader.Feed(bytes->data(), bytes->size(), printer.Sink(arrival));
            if (datagrams) {
                reader.Idle(printer.Sink(arrival));
            }
            printer.Flush();
            continue;
        }
        const transport::ErrorKind kind = bytes.GetError().kind;
        const bool quiet = kind == transport::ErrorKind::kTimeout ||
                           kind == transport::ErrorKind::kRefused;  // a UDP peer that went
        if (quiet && std::chrono::system_clock::now() - arrival < kIdle) {
            reader.Pause(printer.Sink(arrival));
            reader.FlushNoise(printer.Sink(arrival));
        } else {
            reader.Idle(printer.Sink(arrival));
        }
        printer.Flush();
        if (kind == transport::ErrorKind::kInterrupted) {
            return;
        }
        if (!quiet) {
            FailLine(bytes.GetError());
        }
    }
}

void RunMonitor(MonitorOptions& options) {
    SettleWords(options.definition, {});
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
    StreamReader reader(recogniser, kWatcherReading);
    const std::unique_ptr<transport::Line> line = OpenLineOrFail(settings);
    Watch(*line, reader, options, settings.kind == transport::LineKind::kUdpListen);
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
    AddSerialOptions(*monitor, options->serial);
    monitor->add_flag("--json", options->json, "one JSON object a line");
    monitor->footer(
        "Example: velandrix monitor Pelco_Pelco-D --port /dev/ttyUSB0 --baud 2400\n"
        "prints 10:02:47.123 PANLEFT 1 5 FF 05 00 04 0C 00 15 for each frame as it arrives\n"
        "Output: TIME FUNCTION PARAMETER ADDRESS BYTES (UTC; ADDRESS any when the address does "
        "not change the bytes); bytes that make no frame: TIME unknown - - BYTES. With --json: "
        "{\"time\",\"bytes\",\"function\",\"parameter\",\"address\"}, null for no frame. A frame "
        "that no line of DEF builds, read by its protocol's fields, ends -- FUNCTION speed 0xNN "
        "(not "
        "a line of the text) (JSON: \"note\").\n"
        "Standard error names the line once it is open. Ctrl-C or SIGTERM ends it (exit 0).");
    subcommands.push_back({monitor, [options] { RunMonitor(*options); }});
}

}  // namespace velandrix::cli
