#include "check/vocabulary.h"

#include <set>

#include "base/attribute_names.h"
#include "catalogue/builtin_texts.h"
#include "check/definition_check.h"
#include "definition/protocol.h"

namespace velandrix {
namespace check {

Vocabulary::Vocabulary() {
    std::set<std::string> functions;
    std::set<std::string> attributes;
    for (std::size_t i = 0; i < kBuiltInTextCount; ++i) {
        CProtocol text;
        text.ParseBuiltIn(kBuiltInTexts[i].Name());
        for (const CCategory& section : text.Sections()) {
            auto& names = section.Name() == names::kAttributesSection ? attributes : functions;
            for (const CAttribute& attribute : section.Attributes()) {
                names.insert(std::string(attribute.Name()));
            }
        }
    }
    functions_.assign(functions.begin(), functions.end());
    attributes_.assign(attributes.begin(), attributes.end());
    functionSet_.insert(functions_.begin(), functions_.end());
    attributeSet_.insert(attributes_.begin(), attributes_.end());
}

const Vocabulary& BuiltInVocabulary() {
    static const Vocabulary vocabulary;
    return vocabulary;
}

}  // namespace check

const std::vector<std::string>& BuiltInFunctionNames() {
    return check::BuiltInVocabulary().Functions();
}

const std::vector<std::string>& BuiltInAttributeNames() {
    return check::BuiltInVocabulary().Attributes();
}

}  // namespace velandrix
