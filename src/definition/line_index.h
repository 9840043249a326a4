// An index from a key to the first stored line that has it, in the order lines were added.
#ifndef VELANDRIX_DEFINITION_LINE_INDEX_H
#define VELANDRIX_DEFINITION_LINE_INDEX_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velandrix {

using LineId = uint32_t;

// 64-bit FNV-1a, so that the fixed name tables can hash their names at compile time.
constexpr uint64_t HashName(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

// A name as the lookups take it: the text and its hash, computed once.
class NameKey {
  public:
    constexpr NameKey(std::string_view name) : name_(name), hash_(HashName(name)) {}
    constexpr NameKey(const char* name) : NameKey(std::string_view(name)) {}  // not null
    NameKey(const std::string& name) : NameKey(std::string_view(name)) {}

    constexpr std::string_view Name() const { return name_; }
    constexpr uint64_t Hash() const { return hash_; }

  private:
    std::string_view name_;
    uint64_t hash_;
};

// Open addressing over (hash, line) slots. The caller's matcher decides whether a line has the
// key, so the index holds no copies of names. The first line recorded for a key stays.
class FirstLineIndex {
  public:
    // Empties the index; its room stays for the next definition.
    void Clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
        used_ = 0;
    }
    // Makes room for `keys` keys without growing.
    void Reserve(std::size_t keys);

    template <class Matches>
    bool Find(uint64_t hash, Matches matches, LineId& line) const {
        if (slots_.empty()) {
            return false;
        }
        const uint32_t folded = Fold(hash);
        for (std::size_t i = folded & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = slots_[i];
            if (slot.linePlusOne == 0) {
                return false;
            }
            if (slot.hash == folded && matches(slot.linePlusOne - 1)) {
                line = slot.linePlusOne - 1;
                return true;
            }
        }
    }

    // Records `line` under `hash` unless a line that `matches` is recorded already.
    template <class Matches>
    void InsertFirst(uint64_t hash, LineId line, Matches matches) {
        LineId existing;
        if (Find(hash, matches, existing)) {
            return;
        }
        if ((used_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        Place(Slot{Fold(hash), line + 1});
        ++used_;
    }

  private:
    struct Slot {
        uint32_t hash;       // folded key hash: chooses the start slot and rejects most mismatches
        LineId linePlusOne;  // 0 marks an empty slot
    };

    static uint32_t Fold(uint64_t hash) { return static_cast<uint32_t>(hash ^ (hash >> 32)); }
    std::size_t Mask() const { return slots_.size() - 1; }

    void Place(Slot slot);
    void Resize(std::size_t size);
    void Grow();

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::size_t used_ = 0;
};

}  // namespace velandrix

#endif
