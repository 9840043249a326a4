/*
 * Builds validators that CLI11 runs on an option's text before converting it; an empty result
 * accepts the text, and any other is the error message.
 */
#include "numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace velandrix::cli {

// Rewrites the text, so it has to be attached with transform(); check() would discard the change.
CLI::Validator Decimal() {
    return CLI::Validator(
        [](std::string& text) {
            if (text.empty()) {
                return std::string("an empty text is no number");
            }
            const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
            std::size_t first = sign;
            while (first + 1 < text.size() && text[first] == '0' && text[first + 1] != 'x' &&
                   text[first + 1] != 'X') {
                ++first;
            }
            // "-007" becomes "-7". The last digit is never dropped, so "000" becomes "0".
            text.erase(sign, first - sign);
            return std::string();
        },
        std::string(), "decimal");
}

CLI::Validator FiniteNumber() {
    return CLI::Validator(
        [](const std::string& text) {
            char* end = nullptr;
            errno = 0;
            const double value = std::strtod(text.c_str(), &end);
            // An early end catches "12abc", and ERANGE catches "1e999".
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
                !std::isfinite(value)) {
                return "\"" + text + "\" is no finite number";
            }
            return std::string();
        },
        std::string(), "finite");
}

}  // namespace velandrix::cli
