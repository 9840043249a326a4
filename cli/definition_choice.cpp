/*
 * Turns the words of a command line into a loaded camera. AddDefinitionArguments binds the options
 * to a DefinitionChoice, SettleWords corrects the places of the words once the parser has filled
 * them, and LoadChosenDefinition loads from the file or the built-in set. That order matters,
 * because before SettleWords a file choice may still hold a stray word in name. Failures leave as
 * exceptions.
 */
#include "definition_choice.h"

#include <CLI/CLI.hpp>
#include "failure.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

// Why a file did not load: it cannot be opened or read, or the library refused a line of it.
[[noreturn]] void FailFileLoad(const std::string& path, const velandrix::LoadError& error) {
    if (error.line == 0) {
        FailNotDone("cannot open " + path + ": " + LowerFirst(error.reason));
    }
    FailNotDone(path + " does not load: line " + std::to_string(error.line) + ": " + error.reason +
                " (velandrix check " + path + " shows which lines fail)");
}

[[noreturn]] void FailBuiltInLoad(const std::string& name) {
    // A name that has a text but failed to load is told apart from an unknown name, where
    // suggestions help.
    if (velandrix::BuiltInDefinitionText(name)) {
        FailNotDone("the built-in definition " + name + " does not load");
    }
    FailNotDone("no built-in definition \"" + name + "\"" +
                ClosestNamesNote(name, BuiltInNameList()) +
                " (velandrix definitions lists them all)");
}

}  // namespace

void AddDefinitionArguments(CLI::App& app, DefinitionChoice& choice) {
    app.add_option("DEF", choice.name,
                   "built-in definition name, any letter case (velandrix definitions lists them)");
    app.add_option("--file", choice.file, "load the definition from this file instead of DEF")
        ->type_name("PATH");
}

void SettleWords(DefinitionChoice& choice, std::initializer_list<Word> words,
                 std::vector<std::string>* rest) {
    if (!choice.file.empty() && !choice.name.empty()) {
        std::string carried = std::move(choice.name);
        choice.name.clear();
        for (const Word& word : words) {
            // Each swap drops the carried word into its place and picks up the one that stood
            // there. With --file, DEF "A" and a first word "5" become first word "A" and second
            // word "5".
            std::swap(carried, *word.value);
        }
        if (!carried.empty()) {
            if (rest == nullptr) {
                FailUsage("unexpected argument \"" + carried + "\" (with --file there is no DEF)");
            }
            // Inserted at the front, since the word stood before the rest on the command line.
            rest->insert(rest->begin(), std::move(carried));
        }
    }
    if (choice.file.empty() && choice.name.empty()) {
        FailUsage("DEF is missing: give a built-in definition name or --file PATH");
    }
    // Checked after the shift, which may have filled or moved these values.
    for (const Word& word : words) {
        if (word.required && word.value->empty()) {
            FailUsage(std::string(word.name) + " is missing");
        }
    }
}

LoadedDefinition LoadChosenDefinition(const DefinitionChoice& choice, int32_t deviceAddress) {
    LoadedDefinition loaded{std::make_unique<velandrix::Camera>(), std::string()};
    if (!choice.file.empty()) {
        if (!loaded.camera->LoadFile(choice.file, deviceAddress)) {
            FailFileLoad(choice.file, *loaded.camera->LastLoadError());
        }
        loaded.label = choice.file;
        return loaded;
    }
    if (!loaded.camera->LoadBuiltIn(choice.name, deviceAddress)) {
        FailBuiltInLoad(choice.name);
    }
    // The label takes the stored spelling, as the user may type any letter case.
    loaded.label = std::string(*velandrix::BuiltInStoredName(choice.name));
    return loaded;
}

std::vector<std::string> BuiltInNameList() {
    const std::vector<std::string_view> stored = velandrix::BuiltInNames();
    return std::vector<std::string>(stored.begin(), stored.end());
}

}  // namespace velandrix::cli
