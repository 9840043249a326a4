// The functions a loaded definition holds, as the functions, command and identify subcommands
// show them.
#ifndef VELANDRIX_CLI_FUNCTION_LIST_H
#define VELANDRIX_CLI_FUNCTION_LIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "definition/protocol.h"
#include "interface/ptz_interface.h"

namespace velandrix::cli {

// The section that holds attribute lines in every built-in text; every other section holds
// functions (commands and templates).
constexpr std::string_view kAttributesSection = "ATTRIBUTES";
// The lines of the zoom table, which the library reads itself; they are no commands.
constexpr std::string_view kZoomTableRow = "ABSZOOM";

// A placeholder of absolute-position and reply templates (P_LO, T_H1, Z_HI, CHEK, SUM, ...).
bool IsPlaceholder(std::string_view item);
// Whether the command text of `line` holds a placeholder, which makes it a template.
bool IsTemplateLine(const velandrix::CProtocol& definition, velandrix::LineId line);

struct FunctionEntry {
    std::string name;
    std::vector<int32_t> parameters;  // the first parameters of its lines, ascending, each once
    std::vector<velandrix::LineId> lines;  // in text order
};

// Every name of a line outside the attribute sections, in the order the names first stand in
// the text. A name that several sections hold is listed once with all its lines.
std::vector<FunctionEntry> FunctionsOf(const velandrix::CProtocol& definition);

const FunctionEntry* FindFunction(const std::vector<FunctionEntry>& functions,
                                  std::string_view name);
std::vector<std::string> FunctionNames(const std::vector<FunctionEntry>& functions);

// Parameters with runs folded: "1-32", "0,2-5", "-1-1"; "none" for an empty list.
std::string FoldParameters(const std::vector<int32_t>& parameters);

// The function identifiers that name `name` (two for BLC, DAYNIGHT and DAYNIGHTAUTO).
std::vector<int32_t> FunctionIdsOf(const CPTZInterface& handle, std::string_view name);
// "2", "31,32", or "-" for a name without an identifier.
std::string IdsText(const std::vector<int32_t>& ids);

}  // namespace velandrix::cli

#endif
