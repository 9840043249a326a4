// An index from a key to the first stored line that has it, in the order lines were added.
#ifndef VELANDRIX_DEFINITION_LINE_INDEX_H
#define VELANDRIX_DEFINITION_LINE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velandrix {

using LineId = uint32_t;

// 64-bit FNV-1a, so that the fixed name tables can hash their names at compile time.
constexpr uint64_t kEmptyNameHash = 0xcbf29ce484222325ull;
constexpr uint64_t HashNameStep(uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
}
constexpr uint64_t HashName(std::string_view name) {
    uint64_t hash = kEmptyNameHash;
    for (char c : name) {
        hash = HashNameStep(hash, c);
    }
    return hash;
}

// Whether two names are the same; names are short, and up to 16 characters they are compared as
// two words that may overlap, without a call.
inline bool SameName(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    const auto compare = [&](auto word) {
        const std::size_t last = n - sizeof(word);
        decltype(word) a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), sizeof(word));
        std::memcpy(&b0, b.data(), sizeof(word));
        std::memcpy(&a1, a.data() + last, sizeof(word));
        std::memcpy(&b1, b.data() + last, sizeof(word));
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    };
    if (n > 16) {
        return std::memcmp(a.data(), b.data(), n) == 0;
    }
    if (n >= 8) {
        return compare(uint64_t{});
    }
    if (n >= 4) {
        return compare(uint32_t{});
    }
    return a == b;
}

// A name as the lookups take it: the text and its hash, computed once.
class NameKey {
  public:
    constexpr NameKey(std::string_view name) : name_(name), hash_(HashName(name)) {}
    constexpr NameKey(const char* name) : NameKey(std::string_view(name)) {}  // not null
    NameKey(const std::string& name) : NameKey(std::string_view(name)) {}

    // The name of the NUL-terminated `text` (not null), read in one pass that also hashes it;
    // false for a name longer than `limit` characters, of which no more than limit + 1 are read.
    static bool ReadTerminated(const char* text, std::size_t limit, NameKey& key) {
        uint64_t hash = kEmptyNameHash;
        for (std::size_t i = 0; i <= limit; ++i) {
            const char c = text[i];
            if (c == '\0') {
                key = NameKey(std::string_view(text, i), hash);
                return true;
            }
            hash = HashNameStep(hash, c);
        }
        return false;
    }

    constexpr std::string_view Name() const { return name_; }
    constexpr uint64_t Hash() const { return hash_; }

  private:
    constexpr NameKey(std::string_view name, uint64_t hash) : name_(name), hash_(hash) {}

    std::string_view name_;
    uint64_t hash_;
};

// A name of at most 15 characters as two words, character i in bits 8i..8i+7 of the pair, the
// bits after its last character 0 (so the top byte of `high` is 0): two such names are the same
// exactly when their words are.
struct ShortName {
    uint64_t low = 0;
    uint64_t high = 0;
};
constexpr std::size_t kMaxShortNameLength = 15;

// Words that no name gives (the top byte of `high` is not 0): for a name that has none.
constexpr ShortName kNoShortName{0, UINT64_MAX};

constexpr bool operator==(ShortName a, ShortName b) {
    return ((a.low ^ b.low) | (a.high ^ b.high)) == 0;
}

// The words of `name` (at most kMaxShortNameLength characters).
constexpr ShortName ShortNameOf(std::string_view name) {
    ShortName words;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const uint64_t c = static_cast<unsigned char>(name[i]);
        (i < 8 ? words.low : words.high) |= c << (8 * (i % 8));
    }
    return words;
}

// The words of the `n` characters at `text`, read as fixed-size loads that may overlap but stay
// within them (from 8 characters the first and the last eight, from 4 the first and the last
// four, below that one by one): no byte after them is read.
template <std::size_t n>
[[gnu::always_inline]] inline ShortName ShortNameOfLength(const char* text) {
    static_assert(n <= kMaxShortNameLength, "a short name");
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    return ShortNameOf(std::string_view(text, n));
#else
    if constexpr (n >= 8) {
        uint64_t first;
        uint64_t last;
        std::memcpy(&first, text, 8);
        std::memcpy(&last, text + n - 8, 8);
        if constexpr (n == 8) {
            return ShortName{first, 0};
        } else {
            // `last` holds characters n-8..n-1: those from 8 on, moved down to bits 0 and up.
            return ShortName{first, last >> (8 * (16 - n))};
        }
    } else if constexpr (n >= 4) {
        uint32_t first;
        uint32_t last;
        std::memcpy(&first, text, 4);
        std::memcpy(&last, text + n - 4, 4);
        // The characters both loads hold are the same, so that OR keeps them.
        return ShortName{first | uint64_t{last} << (8 * (n - 4)), 0};
    } else {
        uint64_t low = 0;
        for (std::size_t i = 0; i < n; ++i) {
            low |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        }
        return ShortName{low, 0};
    }
#endif
}

// ReadShortName's search for the NUL, one character after another: each test of a character
// knows the ones before it are not the NUL, so that none after the NUL is read, and the words
// are read with the length known where it is found.
template <std::size_t... i>
[[gnu::always_inline]] inline bool ReadShortNameOfLengths(const char* text, ShortName& name,
                                                          std::index_sequence<i...>) {
    return ((text[i] == '\0' && (name = ShortNameOfLength<i>(text), true)) || ...);
}

// The NUL-terminated `text` (not null) as a ShortName; false for a text of more than
// kMaxShortNameLength characters, of which no more than 16 are read.
// Inlined, so that the words stay in registers.
[[gnu::always_inline]] inline bool ReadShortName(const char* text, ShortName& name) {
    return ReadShortNameOfLengths(text, name, std::make_index_sequence<kMaxShortNameLength + 1>());
}

// Open addressing over line numbers, with linear probing. The caller's matcher decides whether a
// line has the key, so the index holds neither copies of names nor hashes. The first line recorded
// for a key stays.
class FirstLineIndex {
  public:
    // Empties the index and gives back its room.
    void Clear() { slots_ = std::vector<LineId>(); }
    // Makes room for `keys` keys. True when that emptied the index, so that every line has to be
    // recorded again.
    bool MakeRoom(std::size_t keys);

    template <class Matches>
    bool Find(uint64_t hash, Matches matches, LineId& line) const {
        if (slots_.empty()) {
            return false;
        }
        for (std::size_t i = Home(hash);; i = Next(i)) {
            const LineId linePlusOne = slots_[i];
            if (linePlusOne == 0) {
                return false;
            }
            if (matches(linePlusOne - 1)) {
                line = linePlusOne - 1;
                return true;
            }
        }
    }

    // Records `line` under `hash` unless a line that `matches` is recorded already; the line
    // recorded for the key. Needs the room MakeRoom gave for the keys recorded so far and this
    // one.
    template <class Matches>
    LineId InsertFirst(uint64_t hash, LineId line, Matches matches) {
        std::size_t i = Home(hash);
        for (; slots_[i] != 0; i = Next(i)) {
            if (matches(slots_[i] - 1)) {
                return slots_[i] - 1;
            }
        }
        slots_[i] = line + 1;
        return line;
    }

  private:
    // Any number of slots: the mixed hash's high 32 bits, as a fraction of 2^32, pick the first
    // one. FNV-1a's last multiplication leaves a name's last characters in few of the high bits,
    // so that names differing only at their ends would share homes without the mixing.
    std::size_t Home(uint64_t hash) const {
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdull;
        hash ^= hash >> 33;
        return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
    }
    std::size_t Next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

    std::vector<LineId> slots_;  // a line number plus one; 0 marks an empty slot
};

}  // namespace velandrix

#endif
