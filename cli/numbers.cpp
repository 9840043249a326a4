/*
 * Checks option texts before the parser converts them. Each validator built here returns an empty
 * string to accept a text, or the message that refuses it. IsWholeNumber and FiniteValue want the
 * whole text consumed and the value in range. ReadComponents serves both VelocityText and
 * ReadVelocity, so a velocity that the validator lets through can be read afterwards.
 */
#include "numbers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace velandrix::cli {

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Whether `text` is a whole number, decimal or 0x hexadecimal after an optional sign, that fits
// in 32 bits.
bool IsWholeNumber(const std::string& text) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    // Base 0 reads 0x2A as 42, but also takes a leading 0 as octal: 010 would be 8. Decimal strips
    // such zeros before it calls this.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // An `end` short of the text's end means trailing characters, as in "12abc". 2147483648 fits a
    // long long and fails at INT32_MAX.
    return !text.empty() && end == text.c_str() + text.size() && errno != ERANGE &&
           value >= INT32_MIN && value <= INT32_MAX;
}

// The whole text read as a finite number; none for an empty text, "nan", "inf" or anything else.
std::optional<double> FiniteValue(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // 1e999 gives ERANGE; "nan" and "inf" parse without an error, so isfinite has to refuse them.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string Joined(const std::vector<std::string>& values) {
    std::string joined;
    for (const std::string& value : values) {
        joined += (joined.empty() ? "" : ", ") + value;
    }
    return joined;
}

}  // namespace

// The validator edits the text in place, and the parser converts the edited text: "-007" becomes
// "-7".
CLI::Validator Decimal() {
    return CLI::Validator(
        [](std::string& text) {
            if (text.empty()) {
                return std::string("an empty text is no number");
            }
            const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
            std::size_t first = sign;
            // Stops at the last character, so "000" keeps one 0, and before a 0x prefix, so
            // "00x1F" becomes "0x1F".
            while (first + 1 < text.size() && text[first] == '0' && text[first + 1] != 'x' &&
                   text[first + 1] != 'X') {
                ++first;
            }
            const std::string given = text;
            text.erase(sign, first - sign);
            if (!IsWholeNumber(text)) {
                return Quoted(given) + " is not a whole number from " + std::to_string(INT32_MIN) +
                       " to " + std::to_string(INT32_MAX);
            }
            return std::string();
        },
        std::string(), "decimal");
}

CLI::Validator WholeNumberIn(int64_t lowest, int64_t highest) {
    return CLI::Validator(
        [lowest, highest](const std::string& text) {
            char* end = nullptr;
            errno = 0;
            // Base 10 reads 010 as 10 and stops at the x of 0x10, which is then refused for its
            // leftover characters.
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
                value < lowest || value > highest) {
                return Quoted(text) + " is not a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest);
            }
            return std::string();
        },
        std::to_string(lowest) + "-" + std::to_string(highest), "whole number");
}

CLI::Validator NumberAboveZero() {
    return CLI::Validator(
        [](const std::string& text) {
            const std::optional<double> value = FiniteValue(text);
            if (!value || !(*value > 0)) {
                return Quoted(text) + " is not a number above 0, such as 2.5";
            }
            return std::string();
        },
        std::string(), "above zero");
}

namespace {

// The velocity's components, or the first text that is no component, or nothing for a wrong count.
struct VelocityReading {
    std::vector<double> components;
    // Holds an empty string when a part is empty, so test the optional and not the text.
    std::optional<std::string> notAComponent;
};

// Splits at commas and stops at the first bad part. In "0.5,0" the comma is at 3, so the first
// part is "0.5" and start = 4 leaves "0". A trailing comma leaves an empty part, which FiniteValue
// refuses.
VelocityReading ReadComponents(const std::string& text) {
    VelocityReading reading;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, npos - start is a huge count, which substr cuts at the end of the
        // text.
        const std::string part = text.substr(start, comma - start);
        const std::optional<double> value = FiniteValue(part);
        if (!value || *value < -1 || *value > 1) {
            reading.notAComponent = part;
            return reading;
        }
        reading.components.push_back(*value);
        if (comma == std::string::npos) {
            return reading;
        }
        start = comma + 1;
    }
}

bool IsVelocityCount(std::size_t count) {
    return count == 2 || count == 3;
}

}  // namespace

std::optional<std::vector<double>> ReadVelocity(const std::string& text) {
    VelocityReading reading = ReadComponents(text);
    if (reading.notAComponent || !IsVelocityCount(reading.components.size())) {
        return std::nullopt;
    }
    return std::move(reading.components);
}

CLI::Validator VelocityText() {
    return CLI::Validator(
        [](const std::string& text) {
            const VelocityReading reading = ReadComponents(text);
            if (reading.notAComponent) {
                return Quoted(*reading.notAComponent) +
                       " is not a number from -1 to 1, such as 0.5";
            }
            if (!IsVelocityCount(reading.components.size())) {
                return std::string("give PAN,TILT or PAN,TILT,ZOOM, such as 0.5,0");
            }
            return std::string();
        },
        std::string(), "velocity");
}

CLI::Validator OneOf(const std::vector<std::string>& values) {
    // The list is captured by copy because the validator outlives this call; the int overload
    // passes a local vector.
    return CLI::Validator(
        [values](const std::string& text) {
            if (std::find(values.begin(), values.end(), text) != values.end()) {
                return std::string();
            }
            return Quoted(text) + " is not one of " + Joined(values);
        },
        "{" + Joined(values) + "}", "one of");
}

// Numbers are compared as texts: where 8 is listed, "8" passes and "08" or "+8" does not.
CLI::Validator OneOf(const std::vector<int>& values) {
    std::vector<std::string> texts;
    for (int value : values) {
        texts.push_back(std::to_string(value));
    }
    return OneOf(texts);
}

CLI::Validator FiniteNumber() {
    return CLI::Validator(
        [](const std::string& text) {
            if (!FiniteValue(text)) {
                return Quoted(text) + " is no finite number";
            }
            return std::string();
        },
        std::string(), "finite");
}

}  // namespace velandrix::cli
