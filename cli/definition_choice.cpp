#include "definition_choice.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "catalogue/builtin_texts.h"
#include "failure.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

// Why a file did not load: it cannot be opened, or the library refused a line of it.
[[noreturn]] void FailFileLoad(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        FailNotDone("cannot open " + path + ": " + std::strerror(errno));
    }
    std::fclose(file);
    FailNotDone(path + " does not load: a line is refused or longer than 1023 characters (" +
                "velandrix check " + path + " shows which)");
}

[[noreturn]] void FailBuiltInLoad(const std::string& name) {
    if (velandrix::FindBuiltInText(name) != nullptr) {
        FailNotDone("the built-in definition " + name + " does not load");
    }
    FailNotDone("no built-in definition \"" + name + "\"" + ClosestNamesNote(name, BuiltInNames()) +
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
            std::swap(carried, *word.value);
        }
        if (!carried.empty()) {
            if (rest == nullptr) {
                FailUsage("unexpected argument \"" + carried + "\" (with --file there is no DEF)");
            }
            rest->insert(rest->begin(), std::move(carried));
        }
    }
    if (choice.file.empty() && choice.name.empty()) {
        FailUsage("DEF is missing: give a built-in definition name or --file PATH");
    }
    for (const Word& word : words) {
        if (word.required && word.value->empty()) {
            FailUsage(std::string(word.name) + " is missing");
        }
    }
}

LoadedDefinition LoadChosenDefinition(const DefinitionChoice& choice, int32_t deviceAddress) {
    LoadedDefinition loaded{std::make_unique<CPTZInterface>(), std::string()};
    if (!choice.file.empty()) {
        if (!loaded.handle->LoadDefinition(CPTZInterface::Source::kFile, deviceAddress,
                                           choice.file)) {
            FailFileLoad(choice.file);
        }
        loaded.label = choice.file;
        return loaded;
    }
    if (!loaded.handle->LoadDefinition(CPTZInterface::Source::kBuiltIn, deviceAddress,
                                       choice.name)) {
        FailBuiltInLoad(choice.name);
    }
    loaded.label = std::string(velandrix::FindBuiltInText(choice.name)->Name());
    return loaded;
}

std::vector<std::string> BuiltInNames() {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < velandrix::kBuiltInTextCount; ++i) {
        names.emplace_back(velandrix::kBuiltInTexts[i].Name());
    }
    return names;
}

}  // namespace velandrix::cli
