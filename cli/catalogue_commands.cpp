// vendors, protocols and definitions: the catalogue of the built-in definitions.
#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <map>
#include <memory>

#include "columns.h"
#include "definition_choice.h"
#include "failure.h"
#include "subcommands.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

// Folds ASCII letters alone, whatever the locale, and leaves digits, underscores and hyphens as
// they are. Both maps below build their keys with it, so a change here moves the two sets of keys
// together.
std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::vector<std::string> Strings(const std::vector<std::string_view>& names) {
    return std::vector<std::string>(names.begin(), names.end());
}

void WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::cout << line << '\n';
    }
}

// Definition index by the upper-case name (the index spells two names in another case).
std::map<std::string, int32_t> DefinitionIndexes() {
    std::map<std::string, int32_t> indexes;
    // Both ends belong to the range, hence <=. emplace keeps an entry that is already there, so if
    // two names fold to one key the lower index stays.
    for (int32_t index = velandrix::kFirstDefinitionIndex; index <= velandrix::kLastDefinitionIndex;
         ++index) {
        indexes.emplace(UpperCase(std::string(velandrix::DefinitionOfIndex(index))), index);
    }
    return indexes;
}

// The catalogue's own spelling of both parts, kept because the map key is folded to upper case.
struct Pair {
    std::string vendor;
    std::string protocol;
};

// The vendor and protocol of each built-in name, from the catalogue table.
std::map<std::string, Pair> CataloguePairs() {
    std::map<std::string, Pair> pairs;
    for (const std::string_view vendor : velandrix::Vendors()) {
        for (const std::string_view protocol : velandrix::ProtocolsOf(vendor)) {
            // A vendor Pelco with a protocol Pelco-D gets the key PELCO_PELCO-D; the underscore
            // has to match the one in the built-in names, or a row does not find its pair.
            pairs.emplace(UpperCase(std::string(vendor) + "_" + std::string(protocol)),
                          Pair{std::string(vendor), std::string(protocol)});
        }
    }
    return pairs;
}

// Joins the two maps to the built-in names, whose order the rows keep. A name is looked up without
// folding, so it has to be in upper case to meet the keys.
void ListDefinitions() {
    const std::map<std::string, int32_t> indexes = DefinitionIndexes();
    const std::map<std::string, Pair> pairs = CataloguePairs();
    std::vector<Row> rows;
    for (const std::string& name : BuiltInNameList()) {
        const auto index = indexes.find(name);
        const auto pair = pairs.find(name);
        // A name without an index or a catalogue pair still gets its row; "-" fills the gap
        // because WriteColumns allows no empty cell.
        rows.push_back({name, index == indexes.end() ? "-" : std::to_string(index->second),
                        pair == pairs.end() ? "-" : pair->second.vendor,
                        pair == pairs.end() ? "-" : pair->second.protocol});
    }
    WriteColumns(std::cout, rows);
}

void ListProtocols(const std::string& vendor) {
    const std::vector<std::string> protocols = Strings(velandrix::ProtocolsOf(vendor));
    // An empty list is taken as an unknown vendor, so the command fails with the closest names
    // instead of printing nothing.
    if (protocols.empty()) {
        FailNotDone("no vendor name begins with \"" + vendor + "\" (letter case matters)" +
                    ClosestNamesNote(vendor, Strings(velandrix::Vendors())));
    }
    WriteLines(protocols);
}

}  // namespace

void AddCatalogueCommands(CLI::App& app, Subcommands& subcommands) {
    CLI::App* vendors = app.add_subcommand("vendors", "list the vendors of the catalogue");
    vendors->footer("Example: velandrix vendors");
    subcommands.push_back({vendors, [] { WriteLines(Strings(velandrix::Vendors())); }});

    // The parser writes into this string and the callback reads it, both after this function has
    // returned; the shared pointer captured by value keeps it alive.
    auto vendor = std::make_shared<std::string>();
    CLI::App* protocols = app.add_subcommand("protocols", "list the protocols of a vendor");
    protocols->add_option("VENDOR", *vendor, "vendor name as velandrix vendors lists it")
        ->required();
    protocols->footer("Example: velandrix protocols Pelco");
    subcommands.push_back({protocols, [vendor] { ListProtocols(*vendor); }});

    CLI::App* definitions = app.add_subcommand(
        "definitions", "list the built-in definitions: name, definition index, vendor, protocol");
    definitions->footer("Example: velandrix definitions");
    subcommands.push_back({definitions, ListDefinitions});
}

}  // namespace velandrix::cli
