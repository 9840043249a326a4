// vendors, protocols and definitions: the catalogue of the built-in definitions.
#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <map>
#include <memory>

#include "catalogue/builtin_texts.h"
#include "columns.h"
#include "definition_choice.h"
#include "failure.h"
#include "list_text.h"
#include "subcommands.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

// Every index of the catalogue's numberings is a small positive number; this bound holds them
// all with room to spare.
constexpr int32_t kIndexBound = 256;
// Room for the longest definition name of the index and its NUL (see PTZGetVenderProtocolStr).
constexpr std::size_t kDefinitionNameRoom = 20;

std::string UpperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::vector<std::string> Vendors(const CPTZInterface& handle) {
    std::vector<std::string> vendors;
    ListNames(
        [&](char* buffer, uint32_t* length) { return handle.EnumerateVendors(buffer, length); },
        vendors);
    return vendors;
}

std::vector<std::string> ProtocolsOf(const CPTZInterface& handle, const std::string& vendor) {
    std::vector<std::string> protocols;
    ListNames(
        [&](char* buffer, uint32_t* length) {
            return handle.EnumerateProtocols(vendor.c_str(), buffer, length);
        },
        protocols);
    return protocols;
}

void WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::cout << line << '\n';
    }
}

// Definition index by the upper-case name (the index spells two names in another case).
std::map<std::string, int32_t> DefinitionIndexes(const CPTZInterface& handle) {
    std::map<std::string, int32_t> indexes;
    std::array<char, kDefinitionNameRoom> name{};
    for (int32_t index = 0; index < kIndexBound; ++index) {
        if (handle.GetDefinitionName(index, name.data())) {
            indexes.emplace(UpperCase(name.data()), index);
        }
    }
    return indexes;
}

struct Pair {
    std::string vendor;
    std::string protocol;
};

// The vendor and protocol of each built-in name, from the catalogue table.
std::map<std::string, Pair> CataloguePairs(const CPTZInterface& handle) {
    std::map<std::string, Pair> pairs;
    for (const std::string& vendor : Vendors(handle)) {
        for (const std::string& protocol : ProtocolsOf(handle, vendor)) {
            pairs.emplace(UpperCase(vendor + "_" + protocol), Pair{vendor, protocol});
        }
    }
    return pairs;
}

void ListDefinitions() {
    const CPTZInterface handle;
    const std::map<std::string, int32_t> indexes = DefinitionIndexes(handle);
    const std::map<std::string, Pair> pairs = CataloguePairs(handle);
    std::vector<Row> rows;
    for (const std::string& name : BuiltInNames()) {
        const auto index = indexes.find(name);
        const auto pair = pairs.find(name);
        rows.push_back({name, index == indexes.end() ? "-" : std::to_string(index->second),
                        pair == pairs.end() ? "-" : pair->second.vendor,
                        pair == pairs.end() ? "-" : pair->second.protocol});
    }
    WriteColumns(std::cout, rows);
}

void ListProtocols(const std::string& vendor) {
    const CPTZInterface handle;
    const std::vector<std::string> protocols = ProtocolsOf(handle, vendor);
    if (protocols.empty()) {
        FailNotDone("no vendor name begins with \"" + vendor + "\" (letter case matters)" +
                    ClosestNamesNote(vendor, Vendors(handle)));
    }
    WriteLines(protocols);
}

}  // namespace

void AddCatalogueCommands(CLI::App& app, Subcommands& subcommands) {
    CLI::App* vendors = app.add_subcommand("vendors", "list the vendors of the catalogue");
    vendors->footer("Example: velandrix vendors");
    subcommands.push_back({vendors, [] { WriteLines(Vendors(CPTZInterface())); }});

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
