#include "numbers.h"

#include <string>

namespace velandrix::cli {

CLI::Validator Decimal() {
    return CLI::Validator(
        [](std::string& text) {
            const std::size_t sign = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
            std::size_t first = sign;
            while (first + 1 < text.size() && text[first] == '0' && text[first + 1] != 'x' &&
                   text[first + 1] != 'X') {
                ++first;
            }
            text.erase(sign, first - sign);
            return std::string();
        },
        std::string(), "decimal");
}

}  // namespace velandrix::cli
