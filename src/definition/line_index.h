// An index from a key to the first stored line that has it, in the order lines were added.
#ifndef VELANDRIX_DEFINITION_LINE_INDEX_H
#define VELANDRIX_DEFINITION_LINE_INDEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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
