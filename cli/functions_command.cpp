// functions: the function groups of a definition and every function it holds.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "columns.h"
#include "definition_choice.h"
#include "function_list.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

// Joins the groups with commas in the camera's order; without groups the text is "-", so the row
// still has a second column.
std::string GroupsText(const velandrix::Camera& camera) {
    std::string text;
    for (const std::string& group : camera.Groups()) {
        text += (text.empty() ? "" : ",") + group;
    }
    return text.empty() ? "-" : text;
}

void ListFunctions(DefinitionChoice& choice) {
    // No word follows DEF here and no list takes leftovers, so with --file a positional argument
    // is a usage failure.
    SettleWords(choice, {});
    // Loading takes a device address, but the listing prints none, so 1 serves.
    const LoadedDefinition loaded = LoadChosenDefinition(choice, 1);
    std::vector<Row> rows = {{"groups", GroupsText(*loaded.camera)}};
    for (const velandrix::FunctionInfo& entry : loaded.camera->Functions()) {
        rows.push_back({entry.name, FoldParameters(entry.parameters), IdsText(entry.ids)});
    }
    WriteColumns(std::cout, rows);
}

}  // namespace

void AddFunctionsCommand(CLI::App& app, Subcommands& subcommands) {
    // The parser writes into this object after the function has returned, and the callback reads
    // it later still, so the lambda's copy of the shared pointer keeps it alive.
    auto choice = std::make_shared<DefinitionChoice>();
    CLI::App* functions = app.add_subcommand(
        "functions", "list the function groups, then each function: first parameters, identifiers");
    AddDefinitionArguments(*functions, *choice);
    functions->footer(
        "Example: velandrix functions Pelco_Pelco-D\n"
        "Output: a line \"groups\" with the PANEL groups, then one line per function name:\n"
        "NAME  FIRST-PARAMETERS  IDENTIFIERS (\"-\" when the name has none)");
    subcommands.push_back({functions, [choice] { ListFunctions(*choice); }});
}

}  // namespace velandrix::cli
