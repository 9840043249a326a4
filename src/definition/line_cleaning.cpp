#include "definition/line_cleaning.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velandrix {
namespace {

// The bytes are looked at eight at a time: a word holds them with the first byte lowest.
constexpr std::size_t kWordBytes = 8;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kOnes * 0x80;
constexpr uint64_t kLowBits = kOnes * 0x7F;

uint64_t LoadWord(const char* p) {
    uint64_t word = 0;
    for (std::size_t i = 0; i < kWordBytes; ++i) {
        word |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    return word;
}

// The high bit of every byte that is at most 0x20: the blank and the control bytes, among them
// all that cleaning looks at. Exact for every byte, so that the lowest mark is the first such one.
uint64_t MarkBlankAndControlBytes(uint64_t word) {
    return ~(((word & kLowBits) + kOnes * (0x80 - 0x21)) | word) & kHighBits;
}

// The high bit of every byte that is not a blank.
uint64_t MarkNonBlankBytes(uint64_t word) {
    const uint64_t differences = word ^ (kOnes * ' ');
    return (((differences & kLowBits) + kLowBits) | differences) & kHighBits;
}

// The position of the first marked byte of a word with at least one mark.
std::size_t FirstMarked(uint64_t marks) {
    const uint64_t lowest = (marks & (0 - marks)) >> 7;  // 1 << (8 * position)
    // The top byte of the product is byte 7 - position of the factor, which holds position.
    return static_cast<std::size_t>((lowest * 0x0001020304050607ull) >> 56);
}

const char* SkipBlanks(const char* p, const char* end) {
    while (static_cast<std::size_t>(end - p) >= kWordBytes) {
        const uint64_t marks = MarkNonBlankBytes(LoadWord(p));
        if (marks != 0) {
            return p + FirstMarked(marks);
        }
        p += kWordBytes;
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
    while (!line.skipping && p < stop) {
        // Plain bytes are copied a word at a time, up to the first blank or control byte.
        if (static_cast<std::size_t>(stop - p) >= kWordBytes) {
            const uint64_t marks = MarkBlankAndControlBytes(LoadWord(p));
            std::memcpy(out, p, kWordBytes);
            if (marks == 0) {
                out += kWordBytes;
                p += kWordBytes;
                continue;
            }
            const std::size_t run = FirstMarked(marks);
            out += run;
            p += run;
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
            *out++ = c;
        }
    }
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
