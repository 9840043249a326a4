// velandrix: every service of the library from the shell.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

#include "failure.h"
#include "interface/camera.h"
#include "subcommands.h"
#include "suggest.h"

namespace {

using velandrix::cli::Failure;
using velandrix::cli::Subcommands;

// The subcommand the command line chose, for the prefix of error messages.
std::string Context(const CLI::App& app) {
    // Without a filter CLI11 returns the parsed subcommands, so this is empty when parsing failed
    // before one was reached.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    return chosen.empty() ? "velandrix" : "velandrix " + chosen.front()->get_name();
}

// Parse errors get one line, as every other error does, in lower case as the tool's own.
std::string OneLineFailure(const CLI::App* app, const CLI::Error& error) {
    const std::string context = Context(*app);
    return context + ": " + velandrix::cli::LowerFirst(error.what()) + " (see " + context +
           " --help)\n";
}

// A first word that is no subcommand: the parser would only say that one is required.
bool IsUnknownSubcommand(CLI::App& app, int argc, char** argv) {
    // With no word, or an option first, the parser decides: it handles --help and --version and
    // reports a missing subcommand.
    if (argc < 2 || argv[1][0] == '-') {
        return false;
    }
    std::vector<std::string> names;
    // The empty filter selects every registered subcommand, parsed or not.
    for (const CLI::App* subcommand : app.get_subcommands({})) {
        names.push_back(subcommand->get_name());
    }
    if (std::find(names.begin(), names.end(), argv[1]) != names.end()) {
        return false;
    }
    std::cerr << "velandrix: unknown subcommand \"" << argv[1] << "\""
              << velandrix::cli::ClosestNamesNote(argv[1], names) << " (see velandrix --help)\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("velandrix: the bytes of PTZ camera commands from protocol definitions",
                 "velandrix");
    app.require_subcommand(1);
    app.set_version_flag("--version", "velandrix " + std::string(velandrix::LibraryVersion()),
                         "print the version and exit");
    app.failure_message(OneLineFailure);
    app.footer(
        "Example: velandrix command Pelco_Pelco-D PANLEFT -a 5 -p 1\n"
        "Exit status: 0 done, 1 not done, 2 bad usage. velandrix SUBCOMMAND --help "
        "describes each.");

    Subcommands subcommands;
    velandrix::cli::AddCatalogueCommands(app, subcommands);
    velandrix::cli::AddFunctionsCommand(app, subcommands);
    velandrix::cli::AddCommandCommands(app, subcommands);
    velandrix::cli::AddPositionCommands(app, subcommands);
    velandrix::cli::AddCheckCommand(app, subcommands);
    velandrix::cli::AddShowCommand(app, subcommands);
    velandrix::cli::AddSendCommand(app, subcommands);
    velandrix::cli::AddControlCommand(app, subcommands);
    velandrix::cli::AddOnvifCommand(app, subcommands);
    velandrix::cli::AddSimulateCommand(app, subcommands);
    velandrix::cli::AddMonitorCommand(app, subcommands);

    if (IsUnknownSubcommand(app, argc, argv)) {
        return velandrix::cli::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? 0 : velandrix::cli::kExitUsage;
    }
    try {
        for (const velandrix::cli::Subcommand& subcommand : subcommands) {
            if (subcommand.app->parsed()) {
                subcommand.run();
            }
        }
    } catch (const Failure& failure) {
        std::cout.flush();
        // One write, so that no line of another thread (a log's writer) lands inside it.
        std::cerr << Context(app) + ": " + failure.what() + '\n';
        return failure.Status();
    }
    return velandrix::cli::kExitDone;
}
