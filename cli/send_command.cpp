// send: a command to a camera on a serial line or through a serial device server.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "bytes.h"
#include "camera_line.h"
#include "command_building.h"
#include "definition_choice.h"
#include "failure.h"
#include "numbers.h"
#include "position_report.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

struct SendOptions {
    DefinitionChoice definition;
    std::string function;
    int32_t address = 1;
    int32_t parameter = 0;
    std::string port;
    std::string tcp;
    SerialSettings serial;
    int readReply = 0;  // milliseconds; 0 reads nothing
    bool request = false;
};

CameraLine OpenLine(const SendOptions& options) {
    if (options.port.empty() == options.tcp.empty()) {
        FailUsage("give the line to send on: --port DEVICE or --tcp HOST:PORT");
    }
    return options.port.empty() ? CameraLine::OpenTcp(options.tcp)
                                : CameraLine::OpenSerial(options.port, options.serial);
}

// The command to send: the relative command FUNCTION, or with --request the position request.
Bytes CommandToSend(SendOptions& options, const LoadedDefinition& loaded) {
    if (options.request) {
        return PositionRequest(loaded, options.parameter);
    }
    return RelativeCommand(loaded, options.function, options.address, options.parameter);
}

void RunSend(SendOptions& options) {
    SettleWords(options.definition, {{&options.function, "FUNCTION", !options.request}});
    if (options.request && !options.function.empty()) {
        FailUsage("--request sends the position request: give no FUNCTION");
    }
    // The address goes into relative commands with each call, into the request from the load.
    const LoadedDefinition loaded = LoadChosenDefinition(options.definition, options.address);
    const Bytes bytes = CommandToSend(options, loaded);
    CameraLine line = OpenLine(options);
    line.Write(bytes);
    std::cout << "sent " << HexText(bytes) << '\n';
    if (options.readReply > 0) {
        const Bytes reply = line.ReadFor(options.readReply);
        if (reply.empty()) {
            FailNotDone("no reply within " + std::to_string(options.readReply) + " ms");
        }
        std::cout << "received " << HexText(reply) << '\n';
        WriteFoundUnits(std::cout, *loaded.camera,
                        loaded.camera->Reply(reply.data(), reply.size()));
    }
}

void AddLineOptions(CLI::App& send, SendOptions& options) {
    send.add_option("--port", options.port, "serial device, such as /dev/ttyUSB0")
        ->type_name("DEVICE");
    send.add_option("--tcp", options.tcp, "serial device server to connect to")
        ->type_name("HOST:PORT");
    send.add_option("--baud", options.serial.baud, "line speed (default 9600)")
        ->check(CLI::IsMember(SerialSpeeds()));
    send.add_option_function<std::string>(
            "--parity",
            [&options](const std::string& parity) { options.serial.parity = parity[0]; },
            "none, even or odd (default none)")
        ->check(CLI::IsMember({"none", "even", "odd"}));
    send.add_option("--data-bits", options.serial.dataBits, "7 or 8 (default 8)")
        ->check(CLI::IsMember({7, 8}));
    send.add_option("--stop-bits", options.serial.stopBits, "1 or 2 (default 1)")
        ->check(CLI::IsMember({1, 2}));
    send.add_option("--read-reply", options.readReply,
                    "wait this long for an answer, print it and decode any position in it")
        ->type_name("MS")
        ->check(CLI::Range(1, 600000));
}

}  // namespace

void AddSendCommand(CLI::App& app, Subcommands& subcommands) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* send = app.add_subcommand("send", "send a command on a serial line or TCP port");
    AddDefinitionArguments(*send, options->definition);
    send->add_option("FUNCTION", options->function, "function name or identifier");
    send->add_flag("--request", options->request,
                   "send the position request instead of a FUNCTION (-a is the camera address)");
    send->add_option("-a,--address", options->address, "camera address (default 1)")
        ->transform(Decimal());
    send->add_option("-p,--param", options->parameter, "first parameter (default 0)")
        ->transform(Decimal());
    AddLineOptions(*send, *options);
    send->footer(
        "Example: velandrix send Pelco_Pelco-D PANLEFT -a 5 -p 1 --port /dev/ttyUSB0 --baud 2400\n"
        "Example: velandrix send DynaColor_DynaColor --request --tcp 10.0.0.9:4001 --read-reply "
        "500\n"
        "Output: sent BYTES; with --read-reply also received BYTES and the position lines of "
        "velandrix reply for the frames found.");
    subcommands.push_back({send, [options] { RunSend(*options); }});
}

}  // namespace velandrix::cli
