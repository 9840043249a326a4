// The built-in definition texts, carried in the library and found by name.
#ifndef VELANDRIX_CATALOGUE_BUILTIN_TEXTS_H
#define VELANDRIX_CATALOGUE_BUILTIN_TEXTS_H

#include <cstddef>
#include <string_view>

namespace velandrix {

// One built-in text: the exact bytes of the definition, without a terminator.
struct BuiltInText {
    const char* name;  // the stored name, upper case, as in "PELCO_PELCO-D"
    const unsigned char* bytes;
    std::size_t size;

    std::string_view Name() const { return name; }
};

// Filled at build time from definitions/*.txt, sorted by name.
extern const BuiltInText kBuiltInTexts[];
extern const std::size_t kBuiltInTextCount;

// The text stored under `name`, compared without regard to ASCII letter case; null when the set
// has none of that name.
const BuiltInText* FindBuiltInText(std::string_view name);

}  // namespace velandrix

#endif
