#include "definition/line_cleaning.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velandrix {
namespace {

// Per byte: whether it stays in the cleaned line, and whether it counts against the limit.
struct ByteRules {
    std::array<uint8_t, 256> kept{};
    std::array<uint8_t, 256> counted{};

    constexpr ByteRules() {
        for (int c = 0; c < 256; ++c) {
            const bool dropped = c == '\t' || c == '\r';
            kept[c] = (dropped || c == ' ' || c == '\0') ? 0 : 1;
            counted[c] = dropped ? 0 : 1;
        }
    }
};
constexpr ByteRules kRules;

// True when one of the eight bytes is below 0x21 (a blank, tab, carriage return, NUL or other
// control character); false positives only send bytes down the byte-wise path.
bool HasByteBelow0x21(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    return ((word - kOnes * 0x21) & ~word & kHighBits) != 0;
}

// Every byte is written to the next free slot and the slot is taken only when the byte stays,
// so text is copied without a branch per byte, and eight plain bytes at a time where it can.
// The caller guarantees room and no NUL.
void AppendCleaned(std::string_view raw, char* text, std::size_t& length, std::size_t& rawLength) {
    const char* p = raw.data();
    const char* const end = p + raw.size();
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (!HasByteBelow0x21(word)) {
            std::memcpy(text + length, p, 8);
            length += 8;
            rawLength += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            text[length] = p[i];
            length += kRules.kept[b];
            rawLength += kRules.counted[b];
        }
    }
    for (; p < end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        text[length] = *p;
        length += kRules.kept[b];
        rawLength += kRules.counted[b];
    }
}

}  // namespace

bool CleanLine(std::string_view raw, CleanedLine& line) {
    // Even counting every byte, the piece keeps within the limit: the quick path.
    if (!line.ended_ && line.rawLength_ + raw.size() <= kMaxLineLength &&
        std::memchr(raw.data(), '\0', raw.size()) == nullptr) {
        AppendCleaned(raw, line.text_.data(), line.length_, line.rawLength_);
        return true;
    }
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        line.rawLength_ += kRules.counted[b];
        if (line.rawLength_ > kMaxLineLength) {
            return false;
        }
        if (c == '\0') {
            line.ended_ = true;
        } else if (!line.ended_ && kRules.kept[b]) {
            line.text_[line.length_++] = c;
        }
    }
    return true;
}

}  // namespace velandrix
