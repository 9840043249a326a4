/*
 * Turns request text into a flat map of typed values, and strings and numbers back into JSON text.
 * Parse drives a Reader, a cursor that moves only forward: Parse takes the braces, colons and
 * commas itself and asks the cursor for each key and value. A refusal at any depth comes back as
 * nullopt and ends the whole parse, so a caller never gets half an object. The writers at the end
 * keep no state.
 */
#include "web_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velandrix::bridge {
namespace {

// Bounds what one body can put in the map: a 33rd member refuses the whole text.
constexpr std::size_t kMaxMembers = 32;

// A cursor over text it does not own, so the text must outlive it. at_ never passes text_.size(),
// which TakeWord relies on because substr throws beyond the end. A failed read may leave at_ part
// way, so callers give up rather than try another form.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool AtEnd() const { return at_ == text_.size(); }
    bool Take(char c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Leaves at_ alone on a mismatch, so words can be tried in turn. It skips no blanks, since
    // Escape uses it inside a string, where a blank is content.
    bool TakeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) == word) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    std::optional<std::string> String() {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string value;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return value;
            }
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and pass for a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                value += c;
            } else if (!Escape(value)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // The next characters choose the form, with Number as the last resort. A nested object or
    // array ends there too and is refused, since its bracket is no part of a number.
    std::optional<JsonValue> Value() {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == '"') {
            std::optional<std::string> text = String();
            return text ? std::optional<JsonValue>(std::move(*text)) : std::nullopt;
        }
        if (TakeWord("true")) {
            return JsonValue(true);
        }
        if (TakeWord("false")) {
            return JsonValue(false);
        }
        if (TakeWord("null")) {
            return JsonValue(nullptr);
        }
        return Number();
    }

  private:
    std::optional<JsonValue> Number() {
        const std::size_t start = at_;
        // This set keeps out the other spellings strtod takes, such as inf, nan and hexadecimal.
        while (at_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        // strtod needs a terminating null, which a string_view does not promise, hence the copy.
        const std::string digits(text_.substr(start, at_ - start));
        char* end = nullptr;
        const double value = std::strtod(digits.c_str(), &end);
        // strtod must use up the whole run: for 1-2 it stops at the minus, so the text is refused.
        // 1e999 overflows to infinity and is refused as not finite.
        if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(value)) {
            return std::nullopt;
        }
        return JsonValue(value);
    }

    std::optional<unsigned> Hex4() {
        if (at_ + 4 > text_.size()) {
            return std::nullopt;
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            code = code * 16 + static_cast<unsigned>(digit);
        }
        return code;
    }

    // Spreads the code over one to four bytes, six bits in each byte after the first. 0xE9 gives
    // 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool Escape(std::string& out) {
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_++];
        // The two strings are matched by position: n is at index 5 of the first, and the line feed
        // at index 5 of the second. A new escape must go at the same place in both.
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meant = "\"\\/\b\f\n\r\t";
        if (const std::size_t found = simple.find(c); found != std::string_view::npos) {
            out += meant[found];
            return true;
        }
        if (c != 'u') {
            return false;
        }
        std::optional<unsigned> code = Hex4();
        // A low surrogate means nothing without a high one before it.
        if (!code || (*code >= 0xDC00 && *code < 0xE000)) {
            return false;
        }
        if (*code >= 0xD800 && *code < 0xDC00) {  // a surrogate pair
            if (!TakeWord("\\u")) {
                return false;
            }
            const std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) {
                return false;
            }
            // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
        }
        AppendUtf8(out, *code);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonObject> JsonObject::Parse(std::string_view text) {
    JsonObject object;
    Reader reader(text);
    reader.SkipBlanks();
    if (reader.AtEnd()) {
        return object;
    }
    if (!reader.Take('{')) {
        return std::nullopt;
    }
    if (!reader.Take('}')) {
        do {
            // A key must follow each comma, so a trailing comma before the brace is refused.
            std::optional<std::string> key = reader.String();
            if (!key || !reader.Take(':')) {
                return std::nullopt;
            }
            std::optional<JsonValue> value = reader.Value();
            // emplace leaves an existing key alone and reports false, so a repeated key refuses
            // the text instead of one value silently winning.
            if (!value || object.members_.size() >= kMaxMembers ||
                !object.members_.emplace(std::move(*key), std::move(*value)).second) {
                return std::nullopt;
            }
        } while (reader.Take(','));
        if (!reader.Take('}')) {
            return std::nullopt;
        }
    }
    reader.SkipBlanks();
    return reader.AtEnd() ? std::optional<JsonObject>(std::move(object)) : std::nullopt;
}

// A member of another type reads as absent; Has tells the two cases apart.
std::optional<double> JsonObject::Number(const std::string& key) const {
    const auto found = members_.find(key);
    if (found == members_.end() || !std::holds_alternative<double>(found->second)) {
        return std::nullopt;
    }
    return std::get<double>(found->second);
}

std::optional<std::string> JsonObject::String(const std::string& key) const {
    const auto found = members_.find(key);
    if (found == members_.end() || !std::holds_alternative<std::string>(found->second)) {
        return std::nullopt;
    }
    return std::get<std::string>(found->second);
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'' || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace velandrix::bridge
