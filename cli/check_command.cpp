// check: a linter for definition files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <memory>

#include "bytes.h"
#include "definition_check.h"
#include "failure.h"
#include "subcommands.h"

namespace velandrix::cli {
namespace {

struct CheckOptions {
    std::string file;
    bool json = false;
};

const char* SeverityName(Severity severity) {
    return severity == Severity::kError ? "error" : "warning";
}

// Plural for every count but 1: 0 errors, 1 error, 2 errors.
std::string CountText(std::size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

void WriteText(const std::string& file, const CheckReport& report) {
    for (const Problem& problem : report.problems) {
        std::cout << file << ':';
        if (problem.line != 0) {
            std::cout << problem.line << ':';
        }
        std::cout << ' ' << SeverityName(problem.severity) << ": " << problem.message << '\n';
    }
    std::cout << file << ": " << CountText(report.Count(Severity::kError), "error") << ", "
              << CountText(report.Count(Severity::kWarning), "warning") << '\n';
}

void WriteJson(const std::string& file, const CheckReport& report) {
    // Starting from an array makes a file without problems report an empty list, so a reader can
    // loop over it without a special case.
    Json problems = Json::array();
    for (const Problem& problem : report.problems) {
        problems.push_back({{"line", problem.line},
                            {"severity", SeverityName(problem.severity)},
                            {"message", problem.message}});
    }
    const Json out = {{"file", file},
                      {"loads", report.loads},
                      {"errors", report.Count(Severity::kError)},
                      {"warnings", report.Count(Severity::kWarning)},
                      {"problems", std::move(problems)}};
    std::cout << JsonLine(out) << '\n';
}

// "-" is standard input.
velandrix::DefinitionCheck CheckChosenFile(const std::string& file) {
    velandrix::DefinitionCheck check = file == "-" ? velandrix::CheckDefinitionStream(stdin)
                                                   : velandrix::CheckDefinitionFile(file);
    if (check.loadError && check.loadError->line == 0) {
        FailNotDone("cannot open " + file + ": " + LowerFirst(check.loadError->reason));
    }
    return check;
}

// Writes the whole report first and fails afterwards, so the problems are on standard output even
// when the exit status tells of errors. Warnings alone do not fail the command.
void Check(const CheckOptions& options) {
    const CheckReport report = ReportOf(CheckChosenFile(options.file));
    if (options.json) {
        WriteJson(options.file, report);
    } else {
        WriteText(options.file, report);
    }
    if (report.Count(Severity::kError) > 0) {
        throw Failure(kExitNotDone,
                      CountText(report.Count(Severity::kError), "error") + " in " + options.file);
    }
}

}  // namespace

void AddCheckCommand(CLI::App& app, Subcommands& subcommands) {
    // The parser keeps references into these options and fills them after this function has
    // returned. The shared pointer captured in the subcommand's entry keeps them alive, so the
    // entry has to exist for as long as the parser may write to them.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* check =
        app.add_subcommand("check", "check a definition file and report its problems");
    check->add_option("FILE", options->file, "the definition file; - reads standard input")
        ->required();
    check->add_flag("--json", options->json, "write the report as one JSON object");
    check->footer(
        "Example: velandrix check my_camera.txt\n"
        "Output: FILE:LINE: error|warning: MESSAGE per problem (no LINE for the file as a "
        "whole), then FILE: N errors, M warnings. Exit status 1 when there is an error or FILE "
        "cannot be read.");
    subcommands.push_back({check, [options] { Check(*options); }});
}

}  // namespace velandrix::cli
