/*
 * Writes a JSON document as one line by walking it depth first and appending to a single output
 * string that is passed down by reference. Keys and string values take the same escaping path,
 * fractions have their own formatting, and the remaining scalars are left to the library. The
 * style is handed through unchanged, so it holds for the whole document.
 */
#include "common/json.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace velandrix::common {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (which starts with a byte of
// 0x80 or more); 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Past this check the text has at least two bytes, so reading the second one is in bounds.
    if (length == 0 || text.size() < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    // The second byte's range rules out overlong forms, surrogates and values beyond U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // ED A0 80, a surrogate, fails here because A0 is above the 9F allowed after ED.
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The double quote is missing here because AppendString escapes it with a backslash in both styles
// before asking.
bool EscapedInHtml(unsigned char byte) {
    return byte == '<' || byte == '>' || byte == '&' || byte == '\'' || byte == 0x7F;
}

void AppendEscape(unsigned char byte, JsonStyle style, std::string& out) {
    const char* digits = style == JsonStyle::kPlain ? "0123456789ABCDEF" : "0123456789abcdef";
    out += "\\u00";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

void AppendString(std::string_view text, JsonStyle style, std::string& out) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t sequence = byte < 0x80 ? 1 : Utf8SequenceLength(text.substr(i));
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += text[i];
        } else if (byte < 0x20 || sequence == 0 ||
                   (style == JsonStyle::kHtmlSafe && EscapedInHtml(byte))) {
            AppendEscape(byte, style, out);
        } else {
            // Copies the whole sequence and steps past it; the increment below serves only the
            // escaped single bytes.
            out.append(text.substr(i, sequence));
            i += sequence;
            continue;
        }
        ++i;
    }
    out += '"';
}

void AppendFraction(double value, JsonStyle style, std::string& out) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    // 0.1 becomes 0.100000 in the plain style and 0.1 in the other.
    std::snprintf(text, sizeof text, style == JsonStyle::kPlain ? "%.6f" : "%.6g", value);
    out += text;
}

void Append(const Json& value, JsonStyle style, std::string& out) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                out += first ? "" : ",";
                first = false;
                AppendString(key, style, out);
                out += ':';
                Append(member, style, out);
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
                out += i == 0 ? "" : ",";
                Append(value[i], style, out);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            AppendString(value.get_ref<const std::string&>(), style, out);
            break;
        case Json::value_t::number_float:
            AppendFraction(value.get<double>(), style, out);
            break;
        // Strings never get this far, which matters because dump() by default throws on malformed
        // UTF-8.
        default:  // integers, booleans and null as the library writes them
            out += value.dump();
            break;
    }
}

}  // namespace

std::string JsonText(const Json& value, JsonStyle style) {
    std::string out;
    Append(value, style, out);
    return out;
}

}  // namespace velandrix::common
