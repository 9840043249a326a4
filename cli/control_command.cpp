// control: a camera driven from the keyboard (a full-screen terminal UI), or by commands one a
// line when standard input is no terminal; in either, a joystick beside them where asked for.
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <memory>

#include "address_check.h"
#include "control/joystick.h"
#include "control/line_mode.h"
#include "control/screen.h"
#include "control/session.h"
#include "definition_choice.h"
#include "failure.h"
#include "numbers.h"
#include "subcommands.h"
#include "transport/open_line.h"
#include "transport/signal_stop.h"

namespace velandrix::cli {
namespace {

// Settings of the subcommand as the parser leaves them. Exactly one of port, tcp and udp has to be
// given, which LineSettingsOf checks; the serial settings are accepted and copied along with any
// of the three.
struct ControlOptions {
    DefinitionChoice definition;
    int32_t address = 1;
    std::string port;
    std::string tcp;
    std::string udp;
    bool viscaIp = false;
    transport::SerialSettings serial;
    // This time and the next go to RunScreen only; line mode does not get them.
    int releaseMs = 250;
    int repeatDelayMs = 600;
    // Kept apart from joystickPath, because the path is empty both when no joystick is asked for
    // and when --joystick comes without a path.
    bool joystick = false;
    std::string joystickPath;  // empty: the first /dev/input/js*
    std::optional<uint8_t> joystickZoomAxis = 2;
};

transport::LineSettings LineSettingsOf(const ControlOptions& options) {
    // Each negation is a bool that counts as 0 or 1, so the sum is the number of lines given:
    // --port with --tcp makes 2, no option makes 0, and both fail.
    const int lines = !options.port.empty() + !options.tcp.empty() + !options.udp.empty();
    if (lines != 1) {
        FailUsage("give one line: --port DEVICE, --tcp HOST:PORT or --udp HOST:PORT");
    }
    if (options.viscaIp && options.udp.empty()) {
        FailUsage("--visca-ip runs over --udp HOST[:PORT]");
    }
    transport::LineSettings settings;
    settings.serial = options.serial;
    settings.viscaIp = options.viscaIp;
    if (!options.port.empty()) {
        settings.kind = transport::LineKind::kSerial;
        settings.path = options.port;
    } else {
        settings.kind = options.tcp.empty() ? transport::LineKind::kUdp : transport::LineKind::kTcp;
        settings.endpoint = options.tcp.empty() ? options.udp : options.tcp;
    }
    return settings;
}

// Settles everything else before it touches the line: contradictory options, a definition that
// does not load or an address it does not carry end the command before a device or connection is
// opened. The session then takes over both cameras and the line, and the callbacks hold copies of
// what they need from the options.
std::unique_ptr<control::Session> OpenSession(ControlOptions& options) {
    SettleWords(options.definition, {});
    const transport::LineSettings settings = LineSettingsOf(options);
    LoadedDefinition forActions = LoadChosenDefinition(options.definition, options.address);
    RequireCarriedAddress(forActions, options.address, "--address");
    // Loaded a second time because each camera is moved into the session with its sole ownership,
    // so the menu needs an object of its own.
    LoadedDefinition forMenu = LoadChosenDefinition(options.definition, options.address);
    // The settings are captured by value, since ReopeningLine receives this opener along with the
    // line and may call it after this function has returned.
    const actions::LineOpener opener = [settings] { return transport::OpenLine(settings); };
    // Opened here once, so that a line that cannot be had is reported before a session exists. A
    // bad endpoint lies in what the user typed and counts as a usage error; other errors are "not
    // done".
    transport::Result<std::unique_ptr<transport::Line>> line = opener();
    if (!line) {
        if (line.GetError().kind == transport::ErrorKind::kBadEndpoint) {
            FailUsage(line.GetError().message);
        }
        FailNotDone(line.GetError().message);
    }
    // Only the camera is moved out of forActions, so its label can still be read in the same call.
    auto session = std::make_unique<control::Session>(
        std::move(forActions.camera), std::move(forMenu.camera), options.address,
        std::make_unique<actions::ReopeningLine>(std::move(line).Value(), opener),
        forActions.label);
    session->AllowAddressChange(
        [definition = options.definition](int32_t address) -> std::unique_ptr<Camera> {
            // A definition that fails to load for the new address must not end a running session
            // with this exception, so a Failure becomes a null pointer; other exceptions still
            // pass through.
            try {
                return LoadChosenDefinition(definition, address).camera;
            } catch (const Failure&) {
                return nullptr;
            }
        });
    return session;
}

// Null when no joystick was asked for, and RunControl passes that null on. One that was asked for
// but cannot be found or opened ends the command instead of leaving the user with the keyboard
// alone.
std::unique_ptr<control::Joystick> OpenJoystick(const ControlOptions& options,
                                                control::Session& session) {
    if (!options.joystick) {
        return nullptr;
    }
    std::string path = options.joystickPath;
    if (path.empty()) {
        const std::optional<std::string> first = control::JoystickDevice::FirstIn();
        if (!first) {
            FailNotDone("no joystick: there is no /dev/input/js*");
        }
        path = *first;
    }
    auto device = control::JoystickDevice::Open(path);
    if (!device) {
        FailNotDone("cannot open the joystick " + path + ": " + LowerFirst(device.GetError()));
    }
    control::JoystickLayout layout;
    layout.zoom = options.joystickZoomAxis;
    return std::make_unique<control::Joystick>(std::move(device).Value(), session, layout);
}

void RunControl(ControlOptions& options) {
    // The joystick is given a reference to the session, so the session is declared first: locals
    // are destroyed in reverse order, and the joystick goes before what it refers to.
    std::unique_ptr<control::Session> session = OpenSession(options);
    const std::unique_ptr<control::Joystick> joystick = OpenJoystick(options, *session);
    // Every way out stops the camera: a hung-up terminal raises SIGHUP, and output that nobody
    // reads any more must not end the tool before its stop goes out.
    const transport::SignalStop stop({SIGINT, SIGTERM, SIGHUP});
    // From here a write to a closed pipe returns an error instead of raising a signal that would
    // end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard input alone decides: with commands piped in, line mode runs even when the output is
    // a terminal.
    if (::isatty(STDIN_FILENO) == 0) {
        if (!control::RunLineMode(*session, STDIN_FILENO, std::cout, std::cerr, stop.Flag(),
                                  joystick.get())) {
            FailNotDone("not every command was done");
        }
        return;
    }
    if (const auto shown = control::RunScreen(*session, control::Milliseconds(options.releaseMs),
                                              control::Milliseconds(options.repeatDelayMs),
                                              stop.Flag(), joystick.get());
        !shown) {
        FailNotDone(shown.GetError());
    }
}

void AddLineOptions(CLI::App& control, ControlOptions& options) {
    control.add_option("--port", options.port, "serial device, such as /dev/ttyUSB0")
        ->type_name("DEVICE");
    control.add_option("--tcp", options.tcp, "TCP peer, such as a serial device server")
        ->type_name("HOST:PORT");
    control.add_option("--udp", options.udp, "UDP peer")->type_name("HOST:PORT");
    control.add_flag("--visca-ip", options.viscaIp,
                     "VISCA over IP framing on the --udp line (port 52381 when left out)");
    control.add_option("--baud", options.serial.baud, "line speed (default 9600)")
        ->check(OneOf(transport::SerialSpeeds()));
    control
        .add_option_function<std::string>(
            "--parity",
            [&options](const std::string& parity) {
                options.serial.parity = parity == "even"  ? transport::Parity::kEven
                                        : parity == "odd" ? transport::Parity::kOdd
                                                          : transport::Parity::kNone;
            },
            "none, even or odd (default none)")
        ->check(OneOf(std::vector<std::string>{"none", "even", "odd"}));
    control.add_option("--data-bits", options.serial.dataBits, "7 or 8 (default 8)")
        ->check(OneOf(std::vector<int>{7, 8}));
    control.add_option("--stop-bits", options.serial.stopBits, "1 or 2 (default 1)")
        ->check(OneOf(std::vector<int>{1, 2}));
}

}  // namespace

void AddControlCommand(CLI::App& app, Subcommands& subcommands) {
    // AddLineOptions hands the parser plain references into this object; the pointers captured by
    // the callbacks below keep it alive after this function returns.
    auto options = std::make_shared<ControlOptions>();
    CLI::App* control =
        app.add_subcommand("control", "drive a camera from the keyboard, or by commands");
    AddDefinitionArguments(*control, options->definition);
    control->add_option("-a,--address", options->address, "camera address (default 1)")
        ->transform(Decimal());
    AddLineOptions(*control, *options);
    control
        ->add_option("--release-ms", options->releaseMs,
                     "a move stops this long after its key's last repeat (default 250)")
        ->type_name("MS")
        ->check(WholeNumberIn(20, 10000));
    control
        ->add_option("--repeat-delay-ms", options->repeatDelayMs,
                     "a move waits this long for its key's first repeat, when longer than "
                     "--release-ms (default 600)")
        ->type_name("MS")
        ->check(WholeNumberIn(20, 10000));
    // With expected(0, 1) the path may be left out, and the callback still runs and sets the
    // joystick flag. The option is kept in a variable because needs() below refers to it.
    CLI::Option* joystick = control
                                ->add_option_function<std::string>(
                                    "--joystick",
                                    [options](const std::string& path) {
                                        options->joystick = true;
                                        options->joystickPath = path;
                                    },
                                    "move the camera with a joystick or gamepad too: PATH, else "
                                    "the first /dev/input/js*")
                                ->type_name("[PATH]")
                                ->expected(0, 1);
    control
        ->add_option_function<std::string>(
            "--joystick-zoom-axis",
            [options](const std::string& axis) {
                // The check below has already limited the word to none or 0 to 255, so stoi finds
                // a number and the cast loses nothing; 256 would turn into 0 in a uint8_t.
                options->joystickZoomAxis =
                    axis == "none" ? std::nullopt
                                   : std::optional<uint8_t>(static_cast<uint8_t>(std::stoi(axis)));
            },
            "the joystick's axis that zooms, or none (default 2)")
        ->type_name("N|none")
        ->check(CLI::Validator(
            [](const std::string& axis) -> std::string {
                // For a CLI11 validator an empty string means accepted, both in the result of
                // WholeNumberIn and in the one returned here.
                return axis == "none" || WholeNumberIn(0, 255)(axis).empty()
                           ? ""
                           : "\"" + axis + "\" is not an axis from 0 to 255 nor none";
            },
            ""))
        ->needs(joystick);
    control->footer(
        "On a terminal: arrows or h j k l pan and tilt, y u b n diagonals, space stops, 1-5 "
        "speed, + - zoom, f F focus, i I iris, N g / N s / N c recall, store, clear preset N, H "
        "home, p position, w watch the position, g go to a position, a camera address, o menu, ? "
        "help, "
        "q quit. With --joystick: the stick pans and tilts, a third axis zooms, button 0 stops.\n"
        "Without a terminal, one command a line: left|right|up|down N, stop, zoom in|out N, "
        "zoom stop, focus far|near|stop, iris open|close|stop, preset goto|set|clear N, home, "
        "goto PAN TILT [ZOOM], where, address N, osd on|off|up|down|left|right|enter, sleep MS, "
        "quit.\n"
        "Example: velandrix control Pelco_Pelco-D --port /dev/ttyUSB0 --baud 2400 -a 2\n"
        "Example: echo 'left 3' | velandrix control SONY_VISCA --udp 10.0.0.9 --visca-ip");
    subcommands.push_back({control, [options] { RunControl(*options); }});
}

}  // namespace velandrix::cli
