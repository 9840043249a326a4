// The subcommands of velandrix: each adds its parser to the application and says what it does
// once the command line has been parsed.
#ifndef VELANDRIX_CLI_SUBCOMMANDS_H
#define VELANDRIX_CLI_SUBCOMMANDS_H

#include <functional>
#include <vector>

namespace CLI {
class App;
}

namespace velandrix::cli {

struct Subcommand {
    CLI::App* app;
    std::function<void()> run;  // writes to standard output; throws Failure when not done
};
using Subcommands = std::vector<Subcommand>;

void AddCatalogueCommands(CLI::App& app,
                          Subcommands& subcommands);  // vendors, protocols, definitions
void AddFunctionsCommand(CLI::App& app, Subcommands& subcommands);
void AddCommandCommands(CLI::App& app, Subcommands& subcommands);  // command, identify
void AddPositionCommands(CLI::App& app,
                         Subcommands& subcommands);  // absolute, request, reply, convert
void AddCheckCommand(CLI::App& app, Subcommands& subcommands);
void AddShowCommand(CLI::App& app, Subcommands& subcommands);
void AddSendCommand(CLI::App& app, Subcommands& subcommands);
void AddControlCommand(CLI::App& app, Subcommands& subcommands);
void AddOnvifCommand(CLI::App& app, Subcommands& subcommands);
void AddSimulateCommand(CLI::App& app, Subcommands& subcommands);
void AddMonitorCommand(CLI::App& app, Subcommands& subcommands);

}  // namespace velandrix::cli

#endif
