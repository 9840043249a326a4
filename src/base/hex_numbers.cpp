/*
 * Recognises the hexadecimal prefix and gathers leading digits, four bits each, so digits past the
 * sixteenth push the oldest ones out.
 */
#include "base/hex_numbers.h"

#include "base/text_numbers.h"

namespace velandrix {

bool HasHexPrefix(std::string_view text, bool upperCaseX) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || (upperCaseX && text[1] == 'X'));
}

std::size_t ReadHexDigits(std::string_view text, uint64_t& value) {
    // Cleared first, so a text without digits yields 0 and not the caller's old value.
    value = 0;
    std::size_t count = 0;
    while (count < text.size() && IsHexDigit(text[count])) {
        value = (value << 4) | HexDigitValue(text[count]);
        ++count;
    }
    return count;
}

}  // namespace velandrix
