/*
 * Measures how far a word is from each candidate name and words the nearest ones as a note to
 * append to a message. ClosestNamesNote formats what ClosestNames picks, and ClosestNames compares
 * by EditDistance. No state outlives a call.
 */
#include "suggest.h"

#include <algorithm>
#include <cstddef>

namespace velandrix::cli {
namespace {

constexpr std::size_t kMaxSuggestions = 3;

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Levenshtein distance over upper-cased characters, one row at a time.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    // Row 0: turning an empty text into the first j characters of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The previous row's value at j - 1, kept here because row[j - 1] already belongs to the
        // current row.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t substitution =
                diagonal + (Upper(a[i - 1]) == Upper(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A third of the word may be wrong, and always two characters: more is no longer a typo.
std::size_t TypoLimit(std::string_view word) {
    // 12 characters give 4; 8 or fewer give 2.
    return std::max<std::size_t>(2, word.size() / 3);
}

}  // namespace

std::vector<std::string> ClosestNames(std::string_view word,
                                      const std::vector<std::string>& names) {
    std::size_t best = TypoLimit(word) + 1;
    std::vector<std::string> closest;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(word, name);
        if (distance < best) {
            best = distance;
            // A nearer name drops the ones gathered so far: distances 2, 2, 1 leave the third
            // alone.
            closest.clear();
        }
        // Among ties the order of `names` decides who stays, and a name listed twice enters once.
        if (distance == best && closest.size() < kMaxSuggestions &&
            std::find(closest.begin(), closest.end(), name) == closest.end()) {
            closest.push_back(name);
        }
    }
    return closest;
}

std::string ClosestNamesNote(std::string_view word, const std::vector<std::string>& names) {
    const std::vector<std::string> closest = ClosestNames(word, names);
    if (closest.empty()) {
        return std::string();
    }
    std::string note = "; closest: ";
    for (std::size_t i = 0; i < closest.size(); ++i) {
        note += (i == 0 ? "" : ", ") + closest[i];
    }
    return note;
}

}  // namespace velandrix::cli
