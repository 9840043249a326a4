// The DEF argument that most subcommands take: a built-in definition name, or --file PATH.
#ifndef VELANDRIX_CLI_DEFINITION_CHOICE_H
#define VELANDRIX_CLI_DEFINITION_CHOICE_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "interface/camera.h"

namespace CLI {
class App;
}

namespace velandrix::cli {

struct DefinitionChoice {
    std::string name;  // DEF: a built-in name, in any letter case
    std::string file;  // --file PATH
};

// Adds the positional DEF and the option --file to a subcommand.
void AddDefinitionArguments(CLI::App& app, DefinitionChoice& choice);

// A positional argument that stands after DEF.
struct Word {
    std::string* value;
    const char* name;  // as the help shows it, for messages
    bool required = true;
};

// Settles the positional arguments once parsing is done. The parser hands the first word to
// DEF; with --file there is no DEF, so every word moves on by one place, the last one into
// `rest` when the subcommand takes a list. A missing or left-over word is a usage failure.
void SettleWords(DefinitionChoice& choice, std::initializer_list<Word> words,
                 std::vector<std::string>* rest = nullptr);

// A camera with the chosen definition loaded, and the name to show for it: the stored name of
// a built-in definition, or the path of a file.
struct LoadedDefinition {
    std::unique_ptr<velandrix::Camera> camera;
    std::string label;
};

// Loads the chosen definition with `deviceAddress`. A name that is not built in, or a file that
// does not load, fails as "not done" with the reason (and the closest built-in names).
LoadedDefinition LoadChosenDefinition(const DefinitionChoice& choice, int32_t deviceAddress);

// The stored names of the built-in definitions, in their order.
std::vector<std::string> BuiltInNameList();

}  // namespace velandrix::cli

#endif
