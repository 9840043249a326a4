#include "definition/line_cleaning.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velandrix {
namespace {

// The bytes are looked at a block at a time. What cleaning needs of a block is two marks with one
// bit per byte, the first byte lowest; only how a block is loaded and marked differs by target.
using Marks = uint32_t;

struct BlockMarks {
    Marks blankOrControl;  // bytes of at most 0x20: among them all that cleaning looks at
    Marks nonBlank;
    Marks bracket;  // "[", which makes a line a header wherever it stands
};

#if defined(__SSE2__)

constexpr std::size_t kBlockBytes = 16;

BlockMarks MarkBlock(const char* p) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte is at most 0x20 where the unsigned minimum with 0x20 leaves it as it is.
    const __m128i atMostBlank = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(' ')), block);
    const __m128i blank = _mm_cmpeq_epi8(block, _mm_set1_epi8(' '));
    const __m128i bracket = _mm_cmpeq_epi8(block, _mm_set1_epi8('['));
    return {static_cast<Marks>(_mm_movemask_epi8(atMostBlank)),
            static_cast<Marks>(~_mm_movemask_epi8(blank) & 0xFFFF),
            static_cast<Marks>(_mm_movemask_epi8(bracket))};
}

#else

// A word holds eight bytes with the first byte lowest; marks are first set in the high bit of
// each byte, exactly for every byte, and then gathered into one bit per byte.
constexpr std::size_t kBlockBytes = 8;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kOnes * 0x80;
constexpr uint64_t kLowBits = kOnes * 0x7F;

uint64_t LoadWord(const char* p) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < kBlockBytes; ++i) {
        word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return word;
}

uint64_t MarkBlankAndControlBytes(uint64_t word) {
    return ~(((word & kLowBits) + kOnes * (0x80 - 0x21)) | word) & kHighBits;
}

uint64_t MarkBytesOtherThan(uint64_t word, char c) {
    const uint64_t differences = word ^ (kOnes * static_cast<unsigned char>(c));
    return (((differences & kLowBits) + kLowBits) | differences) & kHighBits;
}

// The product moves the mark of byte i, bit 8 i + 7, to bit 56 + i, with nothing else reaching
// the top byte.
Marks GatherHighBits(uint64_t highBits) {
    return static_cast<Marks>(((highBits >> 7) * 0x0102040810204080ull) >> 56);
}

BlockMarks MarkBlock(const char* p) {
    const uint64_t word = LoadWord(p);
    return {GatherHighBits(MarkBlankAndControlBytes(word)),
            GatherHighBits(MarkBytesOtherThan(word, ' ')),
            GatherHighBits(~MarkBytesOtherThan(word, '[') & kHighBits)};
}

#endif

// The position of the first marked byte of marks with at least one mark.
std::size_t FirstMarked(Marks marks) {
#if defined(__GNUC__)
    return static_cast<std::size_t>(__builtin_ctz(marks));
#else
    std::size_t position = 0;
    for (; (marks & 1) == 0; marks >>= 1) {
        ++position;
    }
    return position;
#endif
}

std::size_t BytesLeft(const char* p, const char* end) {
    return static_cast<std::size_t>(end - p);
}

const char* SkipBlanks(const char* p, const char* end) {
    while (BytesLeft(p, end) >= kBlockBytes) {
        const Marks nonBlank = MarkBlock(p).nonBlank;
        if (nonBlank != 0) {
            return p + FirstMarked(nonBlank);
        }
        p += kBlockBytes;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
    return p;
}

std::size_t CountTabsAndCarriageReturns(const char* p, const char* end) {
    return static_cast<std::size_t>(
        std::count_if(p, end, [](char c) { return c == '\t' || c == '\r'; }));
}

bool IsDropped(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Cleans up to the line feed, a NUL or a leading "#", at most as many bytes as can still be
// counted without passing the limit by more than one, so that the text never outgrows its room.
bool CleanSlice(const char*& p, const char* end, char* text, LineProgress& line) {
    const char* const start = p;
    const std::size_t budget = kMaxLineLength + 1 - line.counted;
    const char* const stop = p + std::min(static_cast<std::size_t>(end - p), budget);
    std::size_t uncounted = 0;  // tabs, carriage returns and the line feed
    // Whether the line is a comment shows at its first character that stays.
    if (line.length == 0) {
        for (; p < stop && IsDropped(*p); ++p) {
            uncounted += *p != ' ' ? 1 : 0;
        }
        if (p < stop && *p == '#') {
            text[line.length++] = *p++;
            line.skipping = true;
        }
    }
    char* out = text + line.length;
    Marks brackets = 0;  // of the bytes kept
    while (!line.skipping && p < stop) {
        // Plain bytes are copied a block at a time, up to the first blank or control byte; a
        // blank run is passed with the marks of the block it starts in.
        if (BytesLeft(p, stop) >= kBlockBytes) {
            const BlockMarks marks = MarkBlock(p);
            std::memcpy(out, p, kBlockBytes);
            if (marks.blankOrControl == 0) {
                brackets |= marks.bracket;
                out += kBlockBytes;
                p += kBlockBytes;
                continue;
            }
            const std::size_t run = FirstMarked(marks.blankOrControl);
            const Marks nonBlankFromRun = marks.nonBlank >> run;
            brackets |= marks.bracket & ((Marks{1} << run) - 1);
            out += run;
            if ((nonBlankFromRun & 1) == 0) {
                p = nonBlankFromRun != 0 ? p + run + FirstMarked(nonBlankFromRun)
                                         : SkipBlanks(p + kBlockBytes, stop);
                continue;
            }
            p += run;
            // The usual end of a line, a carriage return and its line feed, in one step.
            if (run + 1 < kBlockBytes && p[0] == '\r' && p[1] == '\n') {
                p += 2;
                uncounted += 2;
                line.complete = true;
                break;
            }
        }
        const char c = *p++;
        if (c == ' ') {
            p = SkipBlanks(p, stop);
        } else if (c == '\t' || c == '\r') {
            ++uncounted;
        } else if (c == '\n') {
            ++uncounted;
            line.complete = true;
            break;
        } else if (c == '\0') {
            line.skipping = true;
        } else {
            brackets |= c == '[' ? 1 : 0;
            *out++ = c;
        }
    }
    line.holdsBracket = line.holdsBracket || brackets != 0;
    line.length = static_cast<std::size_t>(out - text);
    line.counted += static_cast<std::size_t>(p - start) - uncounted;
    return line.counted <= kMaxLineLength;
}

// Passes over the rest of a line whose text has ended: it only counts against the limit.
bool SkipRest(const char*& p, const char* end, LineProgress& line) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    const char* const stop = found ? static_cast<const char*>(found) : end;
    std::size_t counted = static_cast<std::size_t>(stop - p);
    // Tabs and carriage returns matter only where the line might pass the limit, or where the
    // line goes on in the next piece, whose count builds on this one.
    if (!found || line.counted + counted > kMaxLineLength) {
        counted -= CountTabsAndCarriageReturns(p, stop);
    }
    line.counted += counted;
    line.complete = found != nullptr;
    p = found ? stop + 1 : stop;
    return line.counted <= kMaxLineLength;
}

}  // namespace

bool CleanLineInto(std::string_view& bytes, char* text, LineProgress& progress) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool ok = true;
    while (ok && !progress.complete && p < end) {
        ok = progress.skipping ? SkipRest(p, end, progress) : CleanSlice(p, end, text, progress);
    }
    bytes.remove_prefix(static_cast<std::size_t>(p - bytes.data()));
    return ok;
}

bool CleanLine(std::string_view& bytes, CleanedLine& line) {
    return CleanLineInto(bytes, line.text_.data(), line.progress_);
}

}  // namespace velandrix
