// The JSON of the page's API, read and written with nlohmann-json: request bodies are one flat
// object of strings, numbers, booleans and nulls (anything else is refused), and answers are
// written in the common layer's HTML-safe style, so that no name from the configuration or a
// client can break out of its string, nor out of a <script> or HTML context if an answer were ever
// shown as such.
#ifndef VELANDRIX_BRIDGE_WEB_JSON_H
#define VELANDRIX_BRIDGE_WEB_JSON_H

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace velandrix::bridge {

using common::Json;

// The members of a flat object; an empty body reads as an empty object.
class JsonObject {
  public:
    static std::optional<JsonObject> Parse(std::string_view text);

    bool Has(const std::string& key) const { return members_.contains(key); }
    std::optional<double> Number(const std::string& key) const;
    std::optional<std::string> String(const std::string& key) const;

  private:
    Json members_ = Json::object();
};

// An answer's text: control characters, <, >, &, ' and DEL as \u escapes; fractions to six
// significant digits.
std::string ApiJson(const Json& document);

}  // namespace velandrix::bridge

#endif
