// The little JSON the page's API needs: request bodies are one flat object of strings, numbers,
// booleans and nulls (anything else is refused), and answers are written with strings escaped
// so that no name from the configuration or a client can break out of its string, nor out of
// a <script> or HTML context if an answer were ever shown as such.
#ifndef VELANDRIX_BRIDGE_WEB_JSON_H
#define VELANDRIX_BRIDGE_WEB_JSON_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velandrix::bridge {

using JsonValue = std::variant<std::nullptr_t, bool, double, std::string>;

// The members of a flat object; an empty body reads as an empty object.
class JsonObject {
  public:
    static std::optional<JsonObject> Parse(std::string_view text);

    bool Has(const std::string& key) const { return members_.count(key) != 0; }
    std::optional<double> Number(const std::string& key) const;
    std::optional<std::string> String(const std::string& key) const;

  private:
    std::map<std::string, JsonValue> members_;
};

// "text" with quotes, backslashes, control characters, <, >, & and ' as escapes.
std::string JsonString(std::string_view text);
// A finite number in the shortest form that reads back the same to 6 significant digits.
std::string JsonNumber(double value);

}  // namespace velandrix::bridge

#endif
