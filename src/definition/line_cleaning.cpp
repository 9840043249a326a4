#include "definition/line_cleaning.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velandrix {
namespace {

enum class ByteKind : uint8_t { kPlain, kBlank, kDropped, kLineFeed, kNul };

constexpr std::array<ByteKind, 256> MakeByteKinds() {
    std::array<ByteKind, 256> kinds{};
    kinds[' '] = ByteKind::kBlank;
    kinds['\t'] = ByteKind::kDropped;
    kinds['\r'] = ByteKind::kDropped;
    kinds['\n'] = ByteKind::kLineFeed;
    kinds['\0'] = ByteKind::kNul;
    return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = MakeByteKinds();

// True when one of the eight bytes is below 0x21, which holds every byte that is not plain;
// false positives only send a word down the byte-wise path.
bool HasByteBelow0x21(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    return ((word - kOnes * 0x21) & ~word & kHighBits) != 0;
}

}  // namespace

bool CleanLine(std::string_view& bytes, CleanedLine& line) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool ok = true;
    while (p < end) {
        // Eight plain bytes at a time: copied as they are, all of them counted.
        if (end - p >= 8 && !line.ended_ && line.rawLength_ + 8 <= kMaxLineLength) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (!HasByteBelow0x21(word)) {
                std::memcpy(line.text_.data() + line.length_, p, 8);
                line.length_ += 8;
                line.rawLength_ += 8;
                p += 8;
                continue;
            }
        }
        const char c = *p++;
        const ByteKind kind = kByteKinds[static_cast<unsigned char>(c)];
        if (kind == ByteKind::kLineFeed) {
            line.complete_ = true;
            break;
        }
        if (kind == ByteKind::kDropped) {
            continue;
        }
        if (++line.rawLength_ > kMaxLineLength) {
            ok = false;
            break;
        }
        if (kind == ByteKind::kNul) {
            line.ended_ = true;
        } else if (kind == ByteKind::kPlain && !line.ended_) {
            line.text_[line.length_++] = c;
        }
    }
    bytes.remove_prefix(static_cast<std::size_t>(p - bytes.data()));
    return ok;
}

}  // namespace velandrix
