/*
 * Turns the texts of the line options into transport::LineSettings and opens the line they
 * describe. AddSerialOptions binds the serial flags before parsing. SettleLine then picks the
 * single option that was given, refuses --visca-ip on a line that is not UDP and test-parses a
 * network endpoint, and OpenLineOrFail opens what it returned. Errors leave through the Fail
 * functions, so a caller that gets a result can use it without a check.
 */
#include "line_options.h"

#include <CLI/CLI.hpp>

#include "failure.h"
#include "numbers.h"
#include "transport/endpoint.h"
#include "transport/visca_ip.h"

namespace velandrix::cli {
namespace {

using transport::LineKind;

bool IsUdp(LineKind kind) {
    return kind == LineKind::kUdp || kind == LineKind::kUdpListen;
}

bool IsListener(LineKind kind) {
    return kind == LineKind::kTcpListen || kind == LineKind::kUdpListen;
}

// "--port, --tcp or --udp".
std::string FlagList(const std::vector<LineOption>& options) {
    std::string list;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // The test for the first entry comes before the test for the last, so a single flag gets
        // no separator. With three, i = 1 adds ", " and i = 2 adds " or ".
        list += i == 0 ? "" : (i + 1 == options.size() ? " or " : ", ");
        list += options[i].flag;
    }
    return list;
}

// An empty text counts as an option that was not given. The result refers into `options`, so that
// vector has to outlive it.
const LineOption& ChosenLine(const std::vector<LineOption>& options, const std::string& missing) {
    const LineOption* chosen = nullptr;
    for (const LineOption& option : options) {
        if (option.text->empty()) {
            continue;
        }
        if (chosen != nullptr) {
            FailUsage("give one line: " + FlagList(options) + ", not both");
        }
        chosen = &option;
    }
    if (chosen == nullptr) {
        FailUsage(missing);
    }
    return *chosen;
}

// The endpoint is read before anything is loaded or opened, so that a mistyped port is a usage
// error whatever else the command line holds.
void CheckEndpoint(const LineOption& line, bool viscaIp) {
    const std::optional<uint16_t> defaultPort =
        viscaIp ? std::optional<uint16_t>(transport::kViscaIpPort) : std::nullopt;
    // Parsed for its error alone: the result is dropped, and SettleLine stores the text itself.
    const transport::Result<transport::Endpoint> endpoint =
        IsListener(line.kind) ? transport::ParseListenEndpoint(*line.text, defaultPort)
                              : transport::ParseEndpoint(*line.text, defaultPort);
    if (!endpoint) {
        FailUsage(endpoint.GetError().message);
    }
}

}  // namespace

// The options write to `serial` by reference during parsing, so it has to live until the parse is
// over.
void AddSerialOptions(CLI::App& app, transport::SerialSettings& serial) {
    app.add_option("--baud", serial.baud, "serial line speed (default 9600)")
        ->check(OneOf(transport::SerialSpeeds()));
    app.add_option_function<std::string>(
           "--parity",
           [&serial](const std::string& parity) {
               // The check below runs before this callback, so the last branch is reached for
               // "none" and not for a misspelt word.
               serial.parity = parity == "even"  ? transport::Parity::kEven
                               : parity == "odd" ? transport::Parity::kOdd
                                                 : transport::Parity::kNone;
           },
           "none, even or odd (default none)")
        ->check(OneOf(std::vector<std::string>{"none", "even", "odd"}));
    app.add_option("--data-bits", serial.dataBits, "7 or 8 (default 8)")
        ->check(OneOf(std::vector<int>{7, 8}));
    app.add_option("--stop-bits", serial.stopBits, "1 or 2 (default 1)")
        ->check(OneOf(std::vector<int>{1, 2}));
    app.add_flag("--rts", serial.rtsWhileWriting,
                 "RS-485: raise RTS while the bytes go out, drop it to receive");
}

transport::LineSettings SettleLine(const std::vector<LineOption>& options,
                                   const transport::SerialSettings& serial, bool viscaIp,
                                   const std::string& missing) {
    const LineOption& line = ChosenLine(options, missing);
    if (viscaIp && !IsUdp(line.kind)) {
        // The suggested flag keeps the direction of the one given: --tcp-listen leads to
        // --udp-listen, --tcp or --port to --udp.
        FailUsage(std::string("VISCA over IP runs over UDP: --visca-ip takes ") +
                  (IsListener(line.kind) ? "--udp-listen" : "--udp") + ", not " + line.flag);
    }
    transport::LineSettings settings;
    settings.kind = line.kind;
    settings.viscaIp = viscaIp;
    if (line.kind == LineKind::kSerial) {
        settings.path = *line.text;
        settings.serial = serial;
    } else {
        CheckEndpoint(line, viscaIp);
        settings.endpoint = *line.text;
    }
    return settings;
}

std::unique_ptr<transport::Line> OpenLineOrFail(const transport::LineSettings& settings) {
    transport::Result<std::unique_ptr<transport::Line>> line = transport::OpenLine(settings);
    if (!line) {
        FailLine(line.GetError());
    }
    // Value is called on an rvalue so that the unique_ptr can be moved out; the caller then owns
    // the line.
    return std::move(line).Value();
}

void FailLine(const transport::Error& error) {
    if (error.kind == transport::ErrorKind::kBadEndpoint) {
        FailUsage(error.message);
    }
    FailNotDone(error.message);
}

}  // namespace velandrix::cli
