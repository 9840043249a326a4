/*
 * Finds a built-in text by walking the table from the front, comparing names with an ASCII-only
 * case fold that does not depend on the locale.
 */
#include "catalogue/builtin_texts.h"

namespace velandrix {
namespace {

char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

const BuiltInText* FindBuiltInText(std::string_view name) {
    for (std::size_t i = 0; i < kBuiltInTextCount; ++i) {
        if (EqualIgnoringAsciiCase(kBuiltInTexts[i].Name(), name)) {
            // Points into the static table, so the caller must not free it.
            return &kBuiltInTexts[i];
        }
    }
    return nullptr;
}

}  // namespace velandrix
