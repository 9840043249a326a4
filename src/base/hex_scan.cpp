/*
 * Builds on ScanHexNumber, which advances a local index and writes its outputs only on success, so
 * the two wrappers can rely on untouched values after a failure.
 */
#include "base/hex_scan.h"

#include "base/hex_numbers.h"

namespace velandrix {
namespace {

bool IsScanSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

bool ScanHexNumber(std::string_view text, std::size_t& pos, uint32_t& value) {
    std::size_t i = pos;
    while (i < text.size() && IsScanSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hasDigits = false;
    if (HasHexPrefix(text.substr(i), true)) {
        hasDigits = true;  // the 0 of the prefix counts as the number 0
        i += 2;
    }
    uint64_t digits;
    const std::size_t digitCount = ReadHexDigits(text.substr(i), digits);
    if (!hasDigits && digitCount == 0) {
        return false;
    }
    const uint32_t number = static_cast<uint32_t>(digits);
    // Unsigned subtraction wraps by definition: "-1" gives 0xFFFFFFFF.
    value = negative ? 0u - number : number;
    pos = i + digitCount;
    return true;
}

uint32_t ReadHexNumber(std::string_view text) {
    std::size_t pos = 0;
    uint32_t value = 0;
    // The result can be ignored, because a failed scan leaves the 0 set above.
    ScanHexNumber(text, pos, value);
    return value;
}

int ScanHexPair(std::string_view text, uint32_t& first, uint32_t& second) {
    std::size_t pos = 0;
    if (!ScanHexNumber(text, pos, first)) {
        return 0;
    }
    // "1F,2" reads both numbers, while "1F ,2" stops after the first because a space stands before
    // the comma.
    if (pos >= text.size() || text[pos] != ',') {
        return 1;
    }
    ++pos;
    return ScanHexNumber(text, pos, second) ? 2 : 1;
}

}  // namespace velandrix
