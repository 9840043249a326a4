#include "interface/definition_check.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/attribute_names.h"
#include "catalogue/builtin_texts.h"
#include "command/address_field.h"
#include "command/byte_list.h"
#include "command/checksum_text.h"
#include "command/compiled_checksum.h"
#include "definition/limits.h"
#include "definition/protocol.h"
#include "base/text_numbers.h"
#include "interface/load_error.h"
#include "interface/reply_template_check.h"
#include "position/template_items.h"

namespace velandrix {
namespace {

using Kind = CheckFinding::Kind;
using Hazard = CheckFinding::Hazard;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The reply templates, which describe what a camera sends: they are no commands.
constexpr std::string_view kReplyPrefix = "GETABSOLUTE";
// Attributes that are read as decimal numbers.
constexpr std::string_view kNumberAttributes[] = {
    names::kPanMaximum,     names::kPanMinimum,      names::kTiltMaximum,   names::kTiltMinimum,
    names::kZoomMaximum,    names::kZoomMinimum,     names::kPanDegrees,    names::kTiltDegrees,
    names::kReplyFrameSize, names::kReplyHeaderSize, names::kHighestAddress};

// The names that the built-in definitions use, which a text is held against.
class Vocabulary {
  public:
    Vocabulary() {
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

const Vocabulary& BuiltInVocabulary() {
    static const Vocabulary vocabulary;
    return vocabulary;
}

// What the bytes of one line show that its cleaned text no longer does.
struct LineByteFacts {
    bool byteOrderMark = false;
    bool loneCarriageReturn = false;
    bool nulByte = false;
    bool spacedParameter = false;  // blanks between characters of the first parameter field
    std::string parameterField;    // that field as written (before a NUL), blank runs as one
};

// Looks at the bytes of each line as the reader hands them over, a line in one or more pieces.
class LineByteScan {
  public:
    void Take(std::string_view bytes);
    // The facts of the line whose bytes were taken; the next bytes begin another line.
    LineByteFacts EndLine();

  private:
    void TakeStartOfText(std::string_view bytes);
    void TakeCarriageReturns(std::string_view bytes);
    void TakeParameterField(std::string_view bytes);
    void TakeFieldCharacter(char c);

    LineByteFacts line_;
    std::size_t textBytes_ = 0;  // of the whole text, counted up to the byte order mark's length
    bool markSoFar_ = true;      // the text begins with the byte order mark's bytes so far
    bool carriageReturnLast_ = false;  // the last byte taken of the line was a carriage return
    int semicolons_ = 0;               // of the line before any NUL, counted up to two
    bool blankPending_ = false;        // blanks after the field's characters so far
};

void LineByteScan::Take(std::string_view bytes) {
    TakeStartOfText(bytes);
    TakeCarriageReturns(bytes);
    // The text of a line ends at a NUL: only the bytes before it hold fields.
    const void* nul = line_.nulByte ? bytes.data() : std::memchr(bytes.data(), '\0', bytes.size());
    if (nul != nullptr) {
        bytes =
            bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
    }
    TakeParameterField(bytes);
    line_.nulByte = line_.nulByte || nul != nullptr;
}

// The mark holds no line feed, so it is complete within the first line or never.
void LineByteScan::TakeStartOfText(std::string_view bytes) {
    if (textBytes_ == kByteOrderMark.size()) {
        return;
    }
    for (std::size_t i = 0; textBytes_ < kByteOrderMark.size() && i < bytes.size();
         ++i, ++textBytes_) {
        markSoFar_ = markSoFar_ && bytes[i] == kByteOrderMark[textBytes_];
    }
    line_.byteOrderMark = markSoFar_ && textBytes_ == kByteOrderMark.size();
}

// A carriage return is dropped wherever it stands; one whose run of carriage returns is followed
// by a byte other than a line feed joins the text on both sides into one line.
void LineByteScan::TakeCarriageReturns(std::string_view bytes) {
    if (bytes.empty() || line_.loneCarriageReturn) {
        return;
    }
    if (carriageReturnLast_ && bytes.front() != '\n' && bytes.front() != '\r') {
        line_.loneCarriageReturn = true;
        return;
    }
    const char* const end = bytes.data() + bytes.size();
    for (const char* p = bytes.data();
         (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) !=
         nullptr;
         ++p) {
        if (p + 1 < end && p[1] != '\n' && p[1] != '\r') {
            line_.loneCarriageReturn = true;
            return;
        }
    }
    carriageReturnLast_ = bytes.back() == '\r';
}

void LineByteScan::TakeParameterField(std::string_view bytes) {
    if (semicolons_ == 0) {
        const void* semicolon = std::memchr(bytes.data(), ';', bytes.size());
        if (semicolon == nullptr) {
            return;
        }
        semicolons_ = 1;
        bytes.remove_prefix(
            static_cast<std::size_t>(static_cast<const char*>(semicolon) - bytes.data()) + 1);
    }
    for (std::size_t i = 0; semicolons_ == 1 && i < bytes.size(); ++i) {
        if (bytes[i] == ';') {
            semicolons_ = 2;
        } else {
            TakeFieldCharacter(bytes[i]);
        }
    }
}

void LineByteScan::TakeFieldCharacter(char c) {
    if (c == ' ' || c == '\t') {
        blankPending_ = !line_.parameterField.empty();
    } else if (c != '\r' && c != '\n') {
        if (blankPending_) {
            line_.parameterField += ' ';
            line_.spacedParameter = true;
            blankPending_ = false;
        }
        line_.parameterField += c;
    }
}

LineByteFacts LineByteScan::EndLine() {
    // A carriage return last in the text joins nothing.
    carriageReturnLast_ = false;
    semicolons_ = 0;
    blankPending_ = false;
    return std::exchange(line_, LineByteFacts());
}

Hazard FirstHazard(const LineByteFacts& bytes) {
    return bytes.byteOrderMark        ? Hazard::kByteOrderMark
           : bytes.loneCarriageReturn ? Hazard::kLoneCarriageReturn
           : bytes.nulByte            ? Hazard::kNulByte
                                      : Hazard::kNone;
}

Kind KindOfRefusal(ParseFailure::Reason reason) {
    switch (reason) {
        case ParseFailure::Reason::kLineTooLong:
            return Kind::kLineTooLong;
        case ParseFailure::Reason::kDataBeforeSection:
            return Kind::kDataBeforeSection;
        case ParseFailure::Reason::kHeaderNotClosed:
            return Kind::kHeaderNotClosed;
        case ParseFailure::Reason::kHeaderWithoutName:
            return Kind::kHeaderWithoutName;
        default:
            return Kind::kNoSemicolon;
    }
}

bool IsPlainDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsPlaceholder(std::string_view item) {
    const TemplateItem kind = ClassifyItem(item);
    return kind != TemplateItem::kHexByte && kind != TemplateItem::kOther;
}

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
    void CheckRelativeCommands();
    void CheckAsWrittenCommands();
    void CheckTemplates();
    void CheckReplies();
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
    std::unordered_set<std::string_view> namesChecked_;
    std::vector<CheckFinding> findings_;
};

template <class Parse>
DefinitionCheck DefinitionChecker::Check(Parse parse) {
    DefinitionCheck result;
    if (!parse(model_, *this)) {
        result.loadError = LoadErrorOf(model_.Failure());
    }
    model_.ReadCommandType();
    CheckNames();
    CheckFile();
    result.findings = TakeFindingsByLine();
    for (const CCategory& section : model_.Sections()) {
        result.sections.push_back(section.Name());
    }
    return result;
}

// The findings come in runs by line (the reading's, each name's, the file's): their places are
// sorted, a few bytes each, and the findings moved once, rather than sorted themselves.
std::vector<CheckFinding> DefinitionChecker::TakeFindingsByLine() {
    const auto byLine = [](const CheckFinding& a, const CheckFinding& b) {
        return a.line < b.line;
    };
    if (std::is_sorted(findings_.begin(), findings_.end(), byLine)) {
        return std::move(findings_);
    }
    std::vector<std::pair<std::size_t, std::size_t>> places;  // line, then place: a stable order
    places.reserve(findings_.size());
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        places.emplace_back(findings_[i].line, i);
    }
    std::sort(places.begin(), places.end());
    std::vector<CheckFinding> sorted;
    sorted.reserve(findings_.size());
    for (const auto& place : places) {
        sorted.push_back(std::move(findings_[place.second]));
    }
    return sorted;
}

void DefinitionChecker::LineRead(std::size_t number, std::string_view cleaned,
                                 ParseFailure::Reason refusal) {
    const LineByteFacts bytes = scan_.EndLine();
    if (refusal != ParseFailure::Reason::kNone) {
        Report(KindOfRefusal(refusal), number).hazard = FirstHazard(bytes);
        return;
    }
    ReportHazards(number, bytes);
    if (model_.LineCount() > lineNumbers_.size()) {
        lineNumbers_.push_back(number);
        if (bytes.spacedParameter) {
            spacedParameters_.emplace(static_cast<LineId>(lineNumbers_.size() - 1),
                                      bytes.parameterField);
        }
    } else if (!cleaned.empty() && cleaned.front() != '#') {
        CheckHeader(number, cleaned, bytes.byteOrderMark);
    }
}

void DefinitionChecker::ReportHazards(std::size_t number, const LineByteFacts& bytes) {
    if (bytes.byteOrderMark) {
        Report(Kind::kByteOrderMark, number);
    }
    if (bytes.loneCarriageReturn) {
        Report(Kind::kLoneCarriageReturn, number);
    }
    if (bytes.nulByte) {
        Report(Kind::kNulByte, number);
    }
}

// A header the model took: its section is the last one. A byte order mark before it is reported
// on its own.
void DefinitionChecker::CheckHeader(std::size_t number, std::string_view header,
                                    bool byteOrderMark) {
    if (byteOrderMark) {
        header.remove_prefix(kByteOrderMark.size());
    }
    if (header.front() != '[' || header.find(']') + 1 != header.size()) {
        Report(Kind::kNameOutsideBrackets, number).name = model_.Sections().back().Name();
    }
}

// A name is read as an attribute or looked up as a function wherever it stands; where it stands
// decides only for a name the built-ins use as both or as neither.
bool DefinitionChecker::IsAttributeLine(std::string_view name, bool inAttributes) const {
    const bool function = vocabulary_.HasFunction(name);
    const bool attribute = vocabulary_.HasAttribute(name);
    return inAttributes ? attribute || !function : attribute && !function;
}

void DefinitionChecker::CheckNames() {
    for (const CCategory& section : model_.Sections()) {
        const bool inAttributes = section.Name() == names::kAttributesSection;
        std::size_t readHere = 0;  // attributes whose read line stands in this section
        CheckFinding outside;
        for (const CAttribute& attribute : section.Attributes()) {
            if (!IsAttributeLine(attribute.Name(), inAttributes)) {
                CheckFunctionLines(section, attribute);
            } else if (CheckAttributeLines(section, attribute) && !inAttributes &&
                       readHere++ == 0) {
                outside.line = NumberOf(*attribute.Lines().begin());
                outside.name = attribute.Name();
            }
        }
        if (readHere > 0) {
            CheckFinding& finding = Report(Kind::kAttributesOutsideAttributes, outside.line);
            finding.name = std::move(outside.name);
            finding.text = section.Name();
            finding.number = static_cast<int64_t>(readHere);
        }
    }
}

// True when the line that is read of the attribute stands here.
bool DefinitionChecker::CheckAttributeLines(const CCategory& section, const CAttribute& attribute) {
    const std::string_view name = attribute.Name();
    LineId read = 0;
    model_.FindFirstLineId(name, read);
    for (LineId id : attribute.Lines()) {
        if (id != read) {
            CheckFinding& finding = Report(Kind::kLaterAttributeLine, NumberOf(id));
            finding.name = name;
            finding.otherLine = NumberOf(read);
        } else if (section.Name() == names::kAttributesSection && !vocabulary_.HasAttribute(name)) {
            Report(Kind::kUnknownAttribute, NumberOf(id)).name = name;
        }
    }
    return *attribute.Lines().begin() == read;
}

void DefinitionChecker::CheckFunctionLines(const CCategory& section, const CAttribute& attribute) {
    const std::string_view name = attribute.Name();
    const std::size_t first = NumberOf(*attribute.Lines().begin());
    if (section.Name() == names::kAttributesSection) {
        Report(Kind::kFunctionInAttributes, first).name = name;
    }
    // Sections stand in text order, so a name's first section holds its first line.
    if (namesChecked_.insert(name).second && !vocabulary_.HasFunction(name)) {
        Report(Kind::kUnknownFunction, first).name = name;
    }
    for (LineId id : attribute.Lines()) {
        CheckFunctionLine(id, name);
    }
}

void DefinitionChecker::CheckFunctionLine(LineId id, std::string_view name) {
    int32_t parameter;
    if (!model_.FirstParameter(id, parameter)) {
        Report(Kind::kNoFirstParameter, NumberOf(id));
        return;
    }
    LineId first;
    if (!model_.IsFirstOfItsKey(id) && model_.FindLineId(name, parameter, first)) {
        CheckShadowedLine(id, name, parameter, first);
    }
    const auto spaced = spacedParameters_.find(id);
    if (spaced != spacedParameters_.end()) {
        CheckFinding& finding = Report(Kind::kSpacedParameter, NumberOf(id));
        finding.text = spaced->second;
        finding.number = parameter;
    }
    std::size_t count = 0;
    const Use use = CheckCommandText(id, name, count);
    functions_.push_back(FunctionLine{id, use, count});
}

// A line that the lookups never reach: an error when it differs from the line they find.
void DefinitionChecker::CheckShadowedLine(LineId id, std::string_view name, int32_t parameter,
                                          LineId first) {
    std::string_view found;
    std::string_view shadowed;
    const bool same = model_.CommandTextOf(first, found) && model_.CommandTextOf(id, shadowed) &&
                      found == shadowed;
    CheckFinding& finding = Report(same ? Kind::kRepeatedLine : Kind::kShadowedLine, NumberOf(id));
    finding.name = name;
    finding.number = parameter;
    finding.otherLine = NumberOf(first);
}

Use DefinitionChecker::CheckCommandText(LineId id, std::string_view name, std::size_t& count) {
    const std::size_t number = NumberOf(id);
    const int32_t type = model_.CommandType();
    std::string_view text;
    if (!model_.CommandTextOf(id, text)) {
        Report(Kind::kNoCommandText, number).bound = type;
        return Use::kNone;
    }
    if (type != 0 && text.empty()) {
        Report(Kind::kEmptyCommand, number).bound = type;
        return Use::kNone;
    }
    if (type == 2) {
        return Use::kRelative;
    }
    if (type == 0) {
        CheckCommandStart(number, model_.Line(id), text);
    }
    count = CountItems(text);
    const bool isReply = name.compare(0, kReplyPrefix.size(), kReplyPrefix) == 0;
    const bool isTemplate = CheckByteItems(number, text, isReply);
    if (name == names::kZoomTable) {
        return Use::kZoomRow;
    }
    if (isReply) {
        return Use::kReply;
    }
    const std::size_t limit = isTemplate ? kMaxTemplateItems : kMaxCommandBytes;
    if (count > limit) {
        CheckFinding& finding = Report(Kind::kTooManyItems, number);
        finding.number = static_cast<int64_t>(count);
        finding.bound = static_cast<int64_t>(limit);
        finding.forTemplates = isTemplate;
    }
    return isTemplate ? Use::kTemplate : Use::kRelative;
}

// Under command type 0 the command starts at the first "0x", also inside an item.
void DefinitionChecker::CheckCommandStart(std::size_t number, std::string_view stored,
                                          std::string_view text) {
    const std::size_t start = stored.size() - text.size();
    if (start == 0 || stored[start - 1] == ';' || stored[start - 1] == ',') {
        return;
    }
    const std::size_t itemStart = stored.find_last_of(";,", start) + 1;
    Report(Kind::kListStartsInsideItem, number).text =
        stored.substr(itemStart, stored.find(',', start) - itemStart);
}

// True when an item is a placeholder, which makes the line a template. In a reply template an
// item that is no byte matches any byte, which CheckReplies reports.
bool DefinitionChecker::CheckByteItems(std::size_t number, std::string_view text, bool reply) {
    bool isTemplate = false;
    ForEachItem(text, [&](std::string_view item, std::size_t) {
        const ByteItemForm form = ClassifyByteItem(item);
        if (form == ByteItemForm::kByte) {
            return;  // the most common item; no placeholder holds "0x"
        }
        if (IsPlaceholder(item)) {
            isTemplate = true;
        } else if (!reply || ClassifyItem(item) != TemplateItem::kOther) {
            CheckByteItem(number, item, form);
        }
    });
    return isTemplate;
}

void DefinitionChecker::CheckByteItem(std::size_t number, std::string_view item,
                                      ByteItemForm form) {
    switch (form) {
        case ByteItemForm::kByte:
            return;
        case ByteItemForm::kWide:
            Report(Kind::kWideByte, number).text = item;
            return;
        case ByteItemForm::kTextAfterDigits:
            Report(Kind::kTextAfterDigits, number).text = item;
            return;
        case ByteItemForm::kNoDigits:
            break;
    }
    if (item.empty()) {
        Report(Kind::kEmptyByteItem, number);
    } else if (item.compare(0, 2, "0X") == 0) {
        Report(Kind::kUpperCaseHexPrefix, number).text = item;
    } else {
        Report(Kind::kNotAByte, number).text = item;
    }
}

void DefinitionChecker::CheckFile() {
    CheckCommandType();
    CheckNumberAttributes();
    CheckPanel();
    CheckHighestAddress();
    if (model_.CommandType() == 0 && Uses(Use::kRelative)) {
        CheckRelativeCommands();
    }
    if (Uses(Use::kTemplate)) {
        CheckTemplates();
    }
    if (Uses(Use::kReply)) {
        CheckReplies();
    }
}

// An ADDRIDMAX below 1 carries no address (an empty one every address).
void DefinitionChecker::CheckHighestAddress() {
    const AttributeLine highest = FindAttribute(names::kHighestAddress);
    if (highest.hasValue && ReadDecimal(highest.value) < 1) {
        Report(Kind::kNoAddressCarried, highest.number).number = ReadDecimal(highest.value);
    }
}

void DefinitionChecker::CheckCommandType() {
    const AttributeLine type = FindAttribute(names::kCommandType);
    if (type.present && model_.CommandType() == 0 && type.value != "0") {
        Report(Kind::kCommandTypeNotRead, type.number).text = type.value;
    }
}

void DefinitionChecker::CheckNumberAttributes() {
    for (std::string_view key : kNumberAttributes) {
        const AttributeLine attribute = FindAttribute(key);
        if (attribute.hasValue && !IsPlainDecimal(attribute.value)) {
            CheckFinding& finding = Report(Kind::kNumberNotPlain, attribute.number);
            finding.name = key;
            finding.text = attribute.value;
            finding.number = ReadDecimal(attribute.value);
        }
    }
}

void DefinitionChecker::CheckPanel() {
    const AttributeLine panel = FindAttribute(names::kPanel);
    if (!panel.hasValue) {
        return;
    }
    std::string_view value = panel.value;
    if (value.back() == ',') {
        value.remove_suffix(1);
    }
    std::unordered_set<std::string_view> sections;
    for (const CCategory& section : model_.Sections()) {
        sections.insert(section.Name());
    }
    ForEachItem(value, [&](std::string_view item, std::size_t) {
        if (item.empty()) {
            Report(Kind::kEmptyPanelItem, panel.number);
        } else if (sections.count(item) == 0) {
            Report(Kind::kPanelItemNoSection, panel.number).name = item;
        }
    });
}

bool DefinitionChecker::RequireAttribute(const AttributeLine& attribute, std::string_view key,
                                         bool forTemplates) {
    if (!attribute.present || !attribute.hasValue) {
        CheckFinding& finding = Report(
            attribute.present ? Kind::kAttributeEmpty : Kind::kAttributeMissing, attribute.number);
        finding.name = key;
        finding.forTemplates = forTemplates;
    }
    return attribute.hasValue;
}

// Reports a missing, empty or unreadable ADDRIDPOS or ADDRIDSTART; false when either is
// missing, empty or unreadable, so that no position can be checked.
bool DefinitionChecker::ReadAddressField(bool forTemplates, AddressField& field) {
    const AttributeLine position = FindAttribute(names::kAddressPosition);
    const AttributeLine start = FindAttribute(names::kAddressStart);
    const bool hasPosition = RequireAttribute(position, names::kAddressPosition, forTemplates);
    if (!RequireAttribute(start, names::kAddressStart, forTemplates) || !hasPosition) {
        return false;
    }
    if (!AddressField::Read(position.value, start.value, field)) {
        CheckFinding& finding = Report(Kind::kAddressStartUnreadable, start.number);
        finding.text = start.value;
        finding.bound = static_cast<int64_t>(AddressField::kMaxHexStartLength);
        return false;
    }
    return true;
}

void DefinitionChecker::CheckRelativeCommands() {
    const AttributeLine checksum = FindAttribute(names::kChecksum);
    if (!RequireAttribute(checksum, names::kChecksum, false)) {
        return;
    }
    if (checksum.value.find(names::kAsWrittenMark) != std::string_view::npos) {
        CheckAsWrittenCommands();
        return;
    }
    CompiledChecksum compiled;
    compiled.Compile(checksum.value);
    std::size_t target = 0;
    const bool applies = compiled.GetForm() != CompiledChecksum::Form::kRefused &&
                         ReadTargetPosition(SplitChecksumText(checksum.value).target, target);
    if (!applies) {
        Report(Kind::kChecksumNotApplicable, checksum.number).text = checksum.value;
    }
    AddressField field;
    if (!ReadAddressField(false, field)) {
        return;
    }
    for (const FunctionLine& function : functions_) {
        if (function.use != Use::kRelative) {
            continue;
        }
        ReportOutside(Kind::kAddressOutsideCommand, function, field.Position());
        if (applies) {
            ReportOutside(Kind::kCheckByteOutsideCommand, function, static_cast<int64_t>(target));
        }
    }
}

// Under CHECKSUM;$D the address byte is written where ADDRIDPOS and ADDRIDSTART name its place;
// without either line the commands are sent as they stand, which is no mistake.
void DefinitionChecker::CheckAsWrittenCommands() {
    if (!FindAttribute(names::kAddressPosition).hasValue ||
        !FindAttribute(names::kAddressStart).hasValue) {
        return;
    }
    AddressField field;
    if (!ReadAddressField(false, field)) {
        return;
    }
    for (const FunctionLine& function : functions_) {
        if (function.use == Use::kRelative) {
            ReportOutside(Kind::kAddressOutsideCommand, function, field.Position());
        }
    }
}

void DefinitionChecker::CheckTemplates() {
    AddressField field;
    if (!ReadAddressField(true, field)) {
        return;
    }
    for (const FunctionLine& function : functions_) {
        if (function.use == Use::kTemplate) {
            ReportOutside(Kind::kAddressOutsideTemplate, function, field.Position());
        }
    }
}

// The lengths of the reply frames, then each reply template against them. Without
// REQUESTPACKAGESIZE each frame is as long as its template, which is no mistake.
void DefinitionChecker::CheckReplies() {
    ReplyLayout layout;
    const AttributeLine frameSize = FindAttribute(names::kReplyFrameSize);
    if (frameSize.hasValue) {
        layout.frameLength = ReadDecimal(frameSize.value);
    }
    const AttributeLine headerSize = FindAttribute(names::kReplyHeaderSize);
    layout.headerLength = headerSize.hasValue ? ReadDecimal(headerSize.value) : 0;
    const bool lengthsRead =
        (!layout.frameLength || *layout.frameLength >= 1) && layout.headerLength >= 1;
    if (layout.frameLength && *layout.frameLength < 1) {
        Report(Kind::kReplyFrameSizeBelowOne, frameSize.number).number = *layout.frameLength;
    }
    if (layout.headerLength < 1) {
        Report(Kind::kReplyHeaderBelowOne, headerSize.number).number = layout.headerLength;
    }
    layout.addressPosition = ReadReplyAddress();
    if (!lengthsRead) {
        return;  // no frame is found at all, as reported
    }
    for (const FunctionLine& function : functions_) {
        std::string_view text;
        if (function.use == Use::kReply && model_.CommandTextOf(function.id, text)) {
            for (CheckFinding& finding : CheckReplyTemplate(text, layout, NumberOf(function.id))) {
                findings_.push_back(std::move(finding));
            }
        }
    }
}

// REPLYADDRIDPOS and REPLYADDRIDSTART are read together, or neither is; the position where
// both are given and the start and step read.
std::optional<int64_t> DefinitionChecker::ReadReplyAddress() {
    const AttributeLine position = FindAttribute(names::kReplyAddressPosition);
    const AttributeLine start = FindAttribute(names::kReplyAddressStart);
    if (position.hasValue != start.hasValue) {
        const AttributeLine& given = position.hasValue ? position : start;
        CheckFinding& finding = Report(Kind::kReplyAddressIncomplete, given.number);
        finding.name = position.hasValue ? names::kReplyAddressStart : names::kReplyAddressPosition;
        finding.text = position.hasValue ? names::kReplyAddressPosition : names::kReplyAddressStart;
        return std::nullopt;
    }
    if (!position.hasValue) {
        return std::nullopt;
    }
    const AttributeLine step = FindAttribute(names::kReplyAddressStep);
    const bool startRead = ReadReplyAddressNumber(start, names::kReplyAddressStart);
    const bool stepRead = !step.hasValue || ReadReplyAddressNumber(step, names::kReplyAddressStep);
    if (!startRead || !stepRead) {
        return std::nullopt;
    }
    return ReadDecimal(position.value);
}

bool DefinitionChecker::ReadReplyAddressNumber(const AttributeLine& attribute,
                                               std::string_view key) {
    uint32_t value;
    if (ReadAddressNumber(attribute.value, value)) {
        return true;
    }
    CheckFinding& finding = Report(Kind::kReplyAddressUnreadable, attribute.number);
    finding.name = key;
    finding.text = attribute.value;
    finding.bound = static_cast<int64_t>(AddressField::kMaxHexStartLength);
    return false;
}

// A position, counted from 1, outside the items of a function line.
void DefinitionChecker::ReportOutside(Kind kind, const FunctionLine& function, int64_t position) {
    const auto count = static_cast<int64_t>(function.count);
    if (position < 1 || position > count) {
        CheckFinding& finding = Report(kind, NumberOf(function.id));
        finding.number = position;
        finding.bound = count;
    }
}

bool DefinitionChecker::Uses(Use use) const {
    return std::any_of(functions_.begin(), functions_.end(),
                       [use](const FunctionLine& function) { return function.use == use; });
}

AttributeLine DefinitionChecker::FindAttribute(std::string_view key) const {
    AttributeLine attribute;
    LineId id;
    if (model_.FindFirstLineId(key, id)) {
        attribute.present = true;
        attribute.number = NumberOf(id);
        attribute.hasValue = model_.GetAttribute(key, attribute.value);
    }
    return attribute;
}

}  // namespace

CheckFinding::Severity CheckFinding::GetSeverity() const {
    switch (kind) {
        case Kind::kLineTooLong:
        case Kind::kDataBeforeSection:
        case Kind::kNoSemicolon:
        case Kind::kHeaderNotClosed:
        case Kind::kHeaderWithoutName:
            return Severity::kLoadFails;
        case Kind::kEmptyPanelItem:
        case Kind::kPanelItemNoSection:
        case Kind::kAttributeMissing:
        case Kind::kAttributeEmpty:
        case Kind::kChecksumNotApplicable:
        case Kind::kAddressStartUnreadable:
        case Kind::kUnknownFunction:
        case Kind::kNoFirstParameter:
        case Kind::kShadowedLine:
        case Kind::kNoCommandText:
        case Kind::kEmptyCommand:
        case Kind::kTooManyItems:
        case Kind::kEmptyByteItem:
        case Kind::kUpperCaseHexPrefix:
        case Kind::kNotAByte:
        case Kind::kAddressOutsideCommand:
        case Kind::kCheckByteOutsideCommand:
        case Kind::kAddressOutsideTemplate:
        case Kind::kNoAddressCarried:
        case Kind::kReplyFrameSizeBelowOne:
        case Kind::kReplyHeaderBelowOne:
        case Kind::kReplyAddressIncomplete:
        case Kind::kReplyAddressUnreadable:
        case Kind::kReplyHeaderBeyondFrame:
        case Kind::kReplyHeaderNotByte:
        case Kind::kReplyItemBeyondFrame:
        case Kind::kReplyAddressOutsideFrame:
        case Kind::kReplyWithoutValue:
            return Severity::kError;
        default:
            return Severity::kWarning;
    }
}

DefinitionCheck CheckDefinitionFile(std::string_view path) {
    return DefinitionChecker().Check(
        [&](CProtocol& model, LineObserver& observer) { return model.ParseFile(path, &observer); });
}

DefinitionCheck CheckDefinitionStream(std::FILE* file) {
    return DefinitionChecker().Check([&](CProtocol& model, LineObserver& observer) {
        return model.ParseStream(file, &observer);
    });
}

DefinitionCheck CheckDefinitionText(std::string_view text) {
    return DefinitionChecker().Check(
        [&](CProtocol& model, LineObserver& observer) { return model.ParseText(text, &observer); });
}

const std::vector<std::string>& BuiltInFunctionNames() {
    return BuiltInVocabulary().Functions();
}

const std::vector<std::string>& BuiltInAttributeNames() {
    return BuiltInVocabulary().Attributes();
}

}  // namespace velandrix
