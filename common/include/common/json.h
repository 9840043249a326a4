// JSON for the tools: documents are built and read with nlohmann-json (Json keeps members in the
// order they were added); this file writes them out with the escaping each kind of output
// documents.
#ifndef VELANDRIX_COMMON_JSON_H
#define VELANDRIX_COMMON_JSON_H

#include <nlohmann/json.hpp>
#include <string>

namespace velandrix::common {

using Json = nlohmann::ordered_json;

// What every style shares: `"` and `\` escaped with a backslash; control characters (below 0x20),
// and every byte that is not part of well-formed UTF-8 taken as the Latin-1 character of its
// value, as \u00XX; well-formed UTF-8 as it is; integers in decimal; a number that is not finite
// as null.
enum class JsonStyle {
    // The tool's output (--json, the simulator's log): upper-case escape digits (\u000A,
    // \u00E9); fractions with six decimals (1.250000).
    kPlain,
    // The page's API: also <, >, &, ' and DEL escaped, so that no text can leave its string, nor
    // a <script> or HTML context; lower-case escape digits (\u003c); fractions to six
    // significant digits (12.3457, 5).
    kHtmlSafe,
};

// The document on one line, without blanks.
std::string JsonText(const Json& value, JsonStyle style);

}  // namespace velandrix::common

#endif
