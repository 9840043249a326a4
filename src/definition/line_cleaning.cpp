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

constexpr uint64_t kOnes = 0x0101010101010101ull;

// True when one of the eight bytes is below `limit` (at most 0x80); false positives only send
// a word down a slower path.
bool HasByteBelow(uint64_t word, uint8_t limit) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    return ((word - kOnes * limit) & ~word & kHighBits) != 0;
}

// Definition texts align their fields with runs of blanks.
bool IsEightBlanks(uint64_t word) {
    return word == kOnes * ' ';
}

// Copies the bytes of `p` but the blanks, without a branch per byte.
void CopyAllButBlanks(const char* p, char* text, std::size_t& length) {
    for (int i = 0; i < 8; ++i) {
        text[length] = p[i];
        length += p[i] != ' ' ? 1 : 0;
    }
}

}  // namespace

bool CleanLine(std::string_view& bytes, CleanedLine& line) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool ok = true;
    while (p < end) {
        // The rest of a comment is skipped: it needs no cleaning, only its line feed and, when
        // it may be long, the count against the limit.
        if (line.length_ > 0 && line.text_[0] == '#') {
            const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            const char* stop = found ? static_cast<const char*>(found) : end;
            if (line.rawLength_ + static_cast<std::size_t>(stop - p) <= kMaxLineLength) {
                line.rawLength_ += static_cast<std::size_t>(stop - p);
                line.complete_ = found != nullptr;
                p = found ? stop + 1 : stop;
                break;
            }
        }
        // Eight bytes at a time while they hold nothing but plain bytes and blanks, all counted.
        if (end - p >= 8 && !line.ended_ && line.rawLength_ + 8 <= kMaxLineLength) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // Every byte below 0x21 but the blank needs the byte-wise path.
            if (!HasByteBelow(word, 0x20)) {
                if (!HasByteBelow(word, 0x21)) {
                    std::memcpy(line.text_.data() + line.length_, p, 8);
                    line.length_ += 8;
                } else if (!IsEightBlanks(word)) {
                    CopyAllButBlanks(p, line.text_.data(), line.length_);
                }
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
