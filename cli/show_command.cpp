// show: a built-in definition text as it is stored, as the start of a user's own file.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "definition_choice.h"
#include "failure.h"
#include "interface/camera.h"
#include "subcommands.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

// Nothing but the stored text goes to standard output, not even a newline of its own, so a
// redirected file holds just the definition. An unknown name fails before anything is printed,
// with the closest names.
void ShowDefinition(const std::string& name) {
    const std::optional<std::string_view> text = velandrix::BuiltInDefinitionText(name);
    if (!text) {
        FailNotDone("no built-in definition \"" + name + "\"" +
                    ClosestNamesNote(name, BuiltInNameList()) +
                    " (velandrix definitions lists them all)");
    }
    std::cout << *text;
}

}  // namespace

void AddShowCommand(CLI::App& app, Subcommands& subcommands) {
    // The callback holds a copy of this pointer, since CLI11 writes the name into it after this
    // function has returned.
    auto name = std::make_shared<std::string>();
    CLI::App* show = app.add_subcommand(
        "show", "print a built-in definition text as it is stored, to start a file of your own");
    show->add_option("DEF", *name, "built-in definition name, any letter case")->required();
    show->footer("Example: velandrix show Pelco_Pelco-D > my_camera.txt");
    subcommands.push_back({show, [name] { ShowDefinition(*name); }});
}

}  // namespace velandrix::cli
