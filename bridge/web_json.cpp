#include "web_json.h"

#include <cmath>

namespace velandrix::bridge {
namespace {

// Bounds what one body can put in the map: a 33rd member refuses the whole text.
constexpr std::size_t kMaxMembers = 32;

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// A member the API takes: a string, a finite number, a boolean or null.
bool IsFlatValue(const Json& value) {
    return value.is_string() || value.is_boolean() || value.is_null() ||
           (value.is_number() && std::isfinite(value.get<double>()));
}

}  // namespace

std::optional<JsonObject> JsonObject::Parse(std::string_view text) {
    JsonObject object;
    if (IsBlank(text)) {
        return object;
    }
    // nlohmann-json keeps the last of a repeated key without a word; the API refuses a body
    // that says two things of one member.
    bool repeated = false;
    Json keys = Json::object();
    const Json::parser_callback_t noteKey = [&](int depth, Json::parse_event_t event, Json& key) {
        if (event == Json::parse_event_t::key && depth == 1) {
            const std::string& name = key.get_ref<const std::string&>();
            repeated = repeated || keys.contains(name);
            keys[name] = true;
        }
        return true;
    };
    Json parsed = Json::parse(text, noteKey, false);
    if (parsed.is_discarded() || !parsed.is_object() || repeated || parsed.size() > kMaxMembers) {
        return std::nullopt;
    }
    for (const auto& [key, value] : parsed.items()) {
        if (!IsFlatValue(value)) {
            return std::nullopt;
        }
    }
    object.members_ = std::move(parsed);
    return object;
}

std::optional<double> JsonObject::Number(const std::string& key) const {
    const auto found = members_.find(key);
    if (found == members_.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

std::optional<std::string> JsonObject::String(const std::string& key) const {
    const auto found = members_.find(key);
    if (found == members_.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::string ApiJson(const Json& document) {
    return common::JsonText(document, common::JsonStyle::kHtmlSafe);
}

}  // namespace velandrix::bridge
