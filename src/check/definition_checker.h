// The checker of one definition text: it sees every line as the loader reads it, then holds the
// model's names, attributes and function lines against what the library reads of them. Its
// members stand in two files by concern: the lines and their commands (definition_check.cpp),
// the attributes, addresses, templates and replies (attribute_checks.cpp).
#ifndef VELANDRIX_CHECK_DEFINITION_CHECKER_H
#define VELANDRIX_CHECK_DEFINITION_CHECKER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "check/definition_check.h"
#include "check/line_bytes.h"
#include "check/vocabulary.h"
#include "command/address_field.h"
#include "command/byte_list.h"
#include "command/speed_fields.h"
#include "definition/protocol.h"

namespace velandrix::check {

using Kind = CheckFinding::Kind;

// What a function line is used as, once its command text has been read.
enum class Use { kNone, kRelative, kTemplate, kZoomRow, kReply };

struct FunctionLine {
    LineId id;
    Use use;
    std::size_t count;  // items of its command text
};

// An attribute as the library reads it: the first line of its name, in any section.
struct AttributeLine {
    bool present = false;
    std::size_t number = 0;
    bool hasValue = false;  // something follows the ";"
    std::string_view value;
};

class DefinitionChecker final : public LineObserver {
  public:
    // `parse` reads the text into the model through this observer.
    template <class Parse>
    DefinitionCheck Check(Parse parse);

  private:
    void LineBytes(std::string_view bytes) override { scan_.Take(bytes); }
    void LineRead(std::size_t number, std::string_view cleaned,
                  ParseFailure::Reason refusal) override;
    void ReportHazards(std::size_t number, const LineByteFacts& bytes);
    void CheckHeader(std::size_t number, std::string_view header, bool byteOrderMark);

    bool IsAttributeLine(std::string_view name, bool inAttributes) const;
    void CheckNames();
    bool CheckAttributeLines(const CCategory& section, const CAttribute& attribute);
    void CheckFunctionLines(const CCategory& section, const CAttribute& attribute);
    void CheckFunctionLine(LineId id, std::string_view name);
    void CheckShadowedLine(LineId id, std::string_view name, int32_t parameter, LineId first);
    Use CheckCommandText(LineId id, std::string_view name, std::size_t& count);
    void CheckCommandStart(std::size_t number, std::string_view stored, std::string_view text);
    bool CheckByteItems(std::size_t number, std::string_view text, bool reply);
    void CheckByteItem(std::size_t number, std::string_view item, ByteItemForm form);

    void CheckFile();
    void CheckCommandType();
    void CheckNumberAttributes();
    void CheckPanel();
    void CheckHighestAddress();
    void CheckSpeedRanges();
    void CheckRanges();
    void CheckTemplateAxes(const FunctionLine& function);
    void CheckRelativeCommands();
    bool CheckByteBeyondEveryCommand(const AttributeLine& checksum, std::size_t target);
    void CheckAsWrittenCommands();
    void CheckTemplates();
    void CheckReplies();
    void CheckMoveStops();
    std::optional<int64_t> ReadReplyAddress();
    bool ReadReplyAddressNumber(const AttributeLine& attribute, std::string_view key);
    bool RequireAttribute(const AttributeLine& attribute, std::string_view key, bool forTemplates);
    bool ReadAddressField(bool forTemplates, AddressField& field);
    void ReportOutside(Kind kind, const FunctionLine& function, int64_t position);

    AttributeLine FindAttribute(std::string_view key) const;
    std::size_t NumberOf(LineId id) const { return lineNumbers_[id]; }
    bool Uses(Use use) const;
    std::vector<CheckFinding> TakeFindingsByLine();
    CheckFinding& Report(Kind kind, std::size_t line) {
        CheckFinding& finding = findings_.emplace_back();
        finding.kind = kind;
        finding.line = line;
        return finding;
    }

    const Vocabulary& vocabulary_ = BuiltInVocabulary();
    CProtocol model_;
    LineByteScan scan_;
    // The text line of each stored line, by LineId: the model numbers lines as they are added.
    std::vector<std::size_t> lineNumbers_;
    std::unordered_map<LineId, std::string> spacedParameters_;
    std::vector<FunctionLine> functions_;
    // The text line of each speed placeholder, with its axis: the lines that need a range.
    std::vector<std::pair<std::size_t, SpeedAxis>> speedItems_;
    std::unordered_set<std::string_view> namesChecked_;
    std::vector<CheckFinding> findings_;
};

// Whether `text` is a decimal number as written: digits, perhaps after "-".
bool IsPlainDecimal(std::string_view text);
// The field between a function line's first and second ";" (the line as stored, without blanks).
std::string_view FirstParameterField(std::string_view line);

}  // namespace velandrix::check

#endif
