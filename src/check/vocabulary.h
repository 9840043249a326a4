// The names that the built-in definitions use, which the checker holds a text against.
#ifndef VELANDRIX_CHECK_VOCABULARY_H
#define VELANDRIX_CHECK_VOCABULARY_H

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velandrix::check {

// The names that the built-in definitions use, which a text is held against.
class Vocabulary {
  public:
    Vocabulary();

    const std::vector<std::string>& Functions() const { return functions_; }
    const std::vector<std::string>& Attributes() const { return attributes_; }
    bool HasFunction(std::string_view name) const { return functionSet_.count(name) != 0; }
    bool HasAttribute(std::string_view name) const { return attributeSet_.count(name) != 0; }

  private:
    std::vector<std::string> functions_;   // sorted
    std::vector<std::string> attributes_;  // sorted
    // Views of the names above, which stay where they are.
    std::unordered_set<std::string_view> functionSet_;
    std::unordered_set<std::string_view> attributeSet_;
};

// Read from the built-in texts at the first call.
const Vocabulary& BuiltInVocabulary();

}  // namespace velandrix::check

#endif
