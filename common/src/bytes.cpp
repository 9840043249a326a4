/*
 * Both public functions share one loop and differ only in digit case and separator.
 */
#include "common/bytes.h"

namespace velandrix::common {

namespace {

std::string Hex(const Bytes& bytes, const char* digits, const char* between) {
    std::string text;
    for (const uint8_t byte : bytes) {
        // The text is empty only before the first byte, so no separator leads or trails.
        if (!text.empty()) {
            text += between;
        }
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

}  // namespace

std::string HexText(const Bytes& bytes) {
    return Hex(bytes, "0123456789ABCDEF", " ");
}

std::string HexDigits(const Bytes& bytes) {
    return Hex(bytes, "0123456789abcdef", "");
}

}  // namespace velandrix::common
