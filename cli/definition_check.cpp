#include "definition_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "base/attribute_names.h"
#include "catalogue/builtin_texts.h"
#include "command/address_field.h"
#include "command/checksum_text.h"
#include "command/compiled_checksum.h"
#include "definition/limits.h"
#include "definition/line_cleaning.h"
#include "definition/protocol.h"
#include "base/text_numbers.h"
#include "function_list.h"
#include "interface/camera.h"
#include "position/template_items.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

bool IsPlaceholderItem(std::string_view item) {
    const velandrix::TemplateItem kind = velandrix::ClassifyItem(item);
    return kind != velandrix::TemplateItem::kHexByte && kind != velandrix::TemplateItem::kOther;
}

using velandrix::LineId;

// The reply templates, which describe what a camera sends: they are no commands.
constexpr std::string_view kReplyPrefix = "GETABSOLUTE";
// Attributes that are read as decimal numbers.
constexpr std::string_view kNumberAttributes[] = {"PMAX",
                                                  "PMIN",
                                                  "TMAX",
                                                  "TMIN",
                                                  "ZMAX",
                                                  "ZMIN",
                                                  "PMAXDEGREE",
                                                  "TMAXDEGREE",
                                                  "REQUESTPACKAGESIZE",
                                                  "REQUESTPACKAGEHEADERSIZE"};

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The names that the built-in definitions use, which a user's file is held against.
class Vocabulary {
  public:
    Vocabulary() {
        std::set<std::string> functions;
        std::set<std::string> attributes;
        for (std::size_t i = 0; i < velandrix::kBuiltInTextCount; ++i) {
            velandrix::CProtocol text;
            text.ParseBuiltIn(velandrix::kBuiltInTexts[i].Name());
            for (const velandrix::Section section : text.Sections()) {
                auto& names =
                    section.Name() == velandrix::names::kAttributesSection ? attributes : functions;
                for (const velandrix::Attribute attribute : section.Attributes()) {
                    names.insert(std::string(attribute.Name()));
                }
            }
        }
        functions_.assign(functions.begin(), functions.end());
        attributes_.assign(attributes.begin(), attributes.end());
    }

    const std::vector<std::string>& Functions() const { return functions_; }
    const std::vector<std::string>& Attributes() const { return attributes_; }
    bool HasFunction(std::string_view name) const { return Has(functions_, name); }
    bool HasAttribute(std::string_view name) const { return Has(attributes_, name); }

  private:
    static bool Has(const std::vector<std::string>& names, std::string_view name) {
        return std::binary_search(names.begin(), names.end(), name);
    }

    std::vector<std::string> functions_;   // sorted
    std::vector<std::string> attributes_;  // sorted
};

// A data line the model took, with what the checks need besides.
struct DataLine {
    std::size_t number;
    std::string raw;
    std::string name;
    bool inAttributes;
};

// What a function line is used as, once its command text has been read.
enum class Use { kNone, kRelative, kTemplate, kZoomRow, kReply };

struct FunctionLine {
    LineId id;
    Use use;
    std::size_t count;  // items of its command text
};

// An attribute as the library reads it: the first line of its name.
struct AttributeLine {
    bool present = false;
    std::size_t number = 0;
    bool hasValue = false;  // something follows the ";"
    std::string_view value;
};

bool IsPlainDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first parameter field of a raw line: between its first and second ";".
std::string_view RawParameterField(std::string_view raw) {
    const std::size_t first = raw.find(';');
    const std::size_t second = first == std::string_view::npos ? first : raw.find(';', first + 1);
    if (second == std::string_view::npos) {
        return std::string_view();
    }
    return raw.substr(first + 1, second - first - 1);
}

std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return std::string_view();
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

class DefinitionChecker {
  public:
    explicit DefinitionChecker(const Vocabulary& vocabulary) : vocabulary_(vocabulary) {}

    void ReadText(std::string_view text);
    void CheckLines();
    void CheckFile();
    bool LinesRefused() const { return linesRefused_; }
    std::vector<Problem> TakeProblems();

  private:
    void ReadLine(std::size_t number, std::string_view raw);
    std::string RefusalReason(std::string_view line) const;
    void CheckAttributeLine(LineId id);
    void CheckFunctionLine(LineId id);
    void CheckFunctionName(const DataLine& line);
    void CheckShadowedLine(const DataLine& line, int32_t parameter, LineId first, LineId id);
    Use CheckCommandText(LineId id, const DataLine& line, std::size_t& count);
    bool CheckByteItems(const DataLine& line, std::string_view text);
    void CheckByteItem(const DataLine& line, std::string_view item);
    void CheckCommandStart(const DataLine& line, std::string_view stored, std::string_view text);
    void CheckCommandType();
    void CheckNumberAttributes();
    void CheckPanel();
    void CheckRelativeCommands();
    void CheckTemplates();
    bool RequireAttribute(const AttributeLine& attribute, std::string_view key,
                          const std::string& need);
    bool ReadAddressField(const std::string& need, velandrix::AddressField& field);

    AttributeLine FindAttribute(std::string_view key) const;
    std::size_t NumberOf(std::string_view storedLine) const;
    bool Uses(Use use) const;

    void Report(std::size_t line, Severity severity, std::string message) {
        problems_.push_back(Problem{line, severity, std::move(message)});
    }
    void Error(std::size_t line, std::string message) {
        Report(line, Severity::kError, std::move(message));
    }
    void Warning(std::size_t line, std::string message) {
        Report(line, Severity::kWarning, std::move(message));
    }

    const Vocabulary& vocabulary_;
    velandrix::CProtocol model_;
    std::vector<DataLine> lines_;  // by LineId: the model numbers its lines as they are added
    std::vector<FunctionLine> functions_;
    std::set<std::string> namesChecked_;
    std::vector<Problem> problems_;
    bool linesRefused_ = false;
};

void DefinitionChecker::ReadText(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t number = 1;; ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ReadLine(number, text.substr(start, end - start));
        if (end == text.size()) {
            break;
        }
        start = end + 1;
    }
    model_.ReadCommandType();
}

void DefinitionChecker::ReadLine(std::size_t number, std::string_view raw) {
    velandrix::CleanedLine cleaned;
    std::string_view bytes = raw;  // taken up by the cleaning
    if (!velandrix::CleanLine(bytes, cleaned)) {
        linesRefused_ = true;
        Error(number, "longer than " + std::to_string(velandrix::kMaxLineLength) +
                          " characters (tabs and carriage returns not counted): the file does "
                          "not load");
        return;
    }
    const std::string_view line = cleaned.Text();
    if (line.empty() || line.front() == '#') {
        return;
    }
    const std::size_t id = model_.LineCount();
    if (!model_.AddLine(line)) {
        linesRefused_ = true;
        Error(number, RefusalReason(line));
        return;
    }
    if (model_.LineCount() > id) {
        lines_.push_back(DataLine{number, std::string(raw),
                                  std::string(line.substr(0, line.find(';'))),
                                  model_.Sections().back().Name() ==
                                      velandrix::names::kAttributesSection});
    }
}

std::string DefinitionChecker::RefusalReason(std::string_view line) const {
    if (line.find('[') != std::string_view::npos) {
        return "section header without a name (write [NAME]): the file does not load";
    }
    if (model_.Sections().empty()) {
        return "data line before the first section header: the file does not load";
    }
    return "data line without \";\": the file does not load";
}

void DefinitionChecker::CheckLines() {
    for (LineId id = 0; id < lines_.size(); ++id) {
        if (lines_[id].inAttributes) {
            CheckAttributeLine(id);
        } else {
            CheckFunctionLine(id);
        }
    }
}

void DefinitionChecker::CheckAttributeLine(LineId id) {
    const DataLine& line = lines_[id];
    std::string_view first;
    model_.FindFirstLine(line.name, first);
    if (first.data() != model_.Line(id).data()) {
        Warning(line.number, "only the first " + line.name + " line (line " +
                                 std::to_string(NumberOf(first)) + ") is read");
        return;
    }
    if (vocabulary_.HasAttribute(line.name)) {
        return;
    }
    if (vocabulary_.HasFunction(line.name)) {
        Warning(line.number, line.name + " is a function: functions belong outside [ATTRIBUTES]");
    } else {
        Warning(line.number, "unknown attribute " + line.name + ": nothing reads it" +
                                 ClosestNamesNote(line.name, vocabulary_.Attributes()));
    }
}

void DefinitionChecker::CheckFunctionName(const DataLine& line) {
    if (!namesChecked_.insert(line.name).second || vocabulary_.HasFunction(line.name)) {
        return;
    }
    if (vocabulary_.HasAttribute(line.name)) {
        Warning(line.number, line.name + " is an attribute: attributes belong in [ATTRIBUTES]");
    } else {
        Error(line.number, "unknown function name " + Quoted(line.name) +
                               " (not in the built-in set)" +
                               ClosestNamesNote(line.name, vocabulary_.Functions()));
    }
}

void DefinitionChecker::CheckFunctionLine(LineId id) {
    const DataLine& line = lines_[id];
    CheckFunctionName(line);
    int32_t parameter;
    if (!model_.FirstParameter(id, parameter)) {
        Error(line.number,
              "no first parameter field (NAME;PARAMETER;...): no lookup finds this line");
        return;
    }
    LineId first;
    if (model_.FindLineId(line.name, parameter, first) && first != id) {
        CheckShadowedLine(line, parameter, first, id);
    }
    const std::string_view field = TrimBlanks(RawParameterField(line.raw));
    if (field.find_first_of(" \t") != std::string_view::npos) {
        Warning(line.number, "blanks are removed: the first parameter " + Quoted(field) +
                                 " reads as " + std::to_string(parameter));
    }
    std::size_t count = 0;
    const Use use = CheckCommandText(id, line, count);
    functions_.push_back(FunctionLine{id, use, count});
}

// A line that the lookups never reach: an error when it differs from the line they find.
void DefinitionChecker::CheckShadowedLine(const DataLine& line, int32_t parameter, LineId first,
                                          LineId id) {
    std::string_view found;
    std::string_view shadowed;
    const bool same = model_.CommandTextOf(first, found) && model_.CommandTextOf(id, shadowed) &&
                      found == shadowed;
    const std::string what = line.name + " with first parameter " + std::to_string(parameter);
    const std::string where = " line " + std::to_string(lines_[first].number);
    if (same) {
        Warning(line.number, what + " repeats" + where + " (the same command)");
    } else {
        Error(line.number, what + " is shadowed by" + where + ", which the lookups find first");
    }
}

Use DefinitionChecker::CheckCommandText(LineId id, const DataLine& line, std::size_t& count) {
    const int32_t type = model_.CommandType();
    std::string_view text;
    if (!model_.CommandTextOf(id, text)) {
        Error(line.number, type == 0 ? "no 0x item: under command type 0 this line gives no command"
                                     : "no third \";\": under command type " +
                                           std::to_string(type) + " this line gives no command");
        return Use::kNone;
    }
    if (type != 0 && text.empty()) {
        Error(line.number, "empty command: under command type " + std::to_string(type) +
                               " this line gives no command");
        return Use::kNone;
    }
    if (type == 2) {
        return Use::kRelative;
    }
    if (type == 0) {
        CheckCommandStart(line, model_.Line(id), text);
    }
    count = velandrix::CountItems(text);
    const bool isTemplate = CheckByteItems(line, text);
    if (line.name == velandrix::names::kZoomTable) {
        return Use::kZoomRow;
    }
    if (line.name.compare(0, kReplyPrefix.size(), kReplyPrefix) == 0) {
        return Use::kReply;
    }
    const std::size_t limit =
        isTemplate ? velandrix::kMaxTemplateItems : velandrix::kMaxCommandBytes;
    if (count > limit) {
        Error(line.number, std::to_string(count) + " items: a " +
                               (isTemplate ? "template holds at most " : "command holds at most ") +
                               std::to_string(limit));
    }
    return isTemplate ? Use::kTemplate : Use::kRelative;
}

void DefinitionChecker::CheckCommandStart(const DataLine& line, std::string_view stored,
                                          std::string_view text) {
    const std::size_t start = stored.size() - text.size();
    if (start == 0 || stored[start - 1] == ';' || stored[start - 1] == ',') {
        return;
    }
    const std::size_t itemStart = stored.find_last_of(";,", start) + 1;
    const std::string_view item = stored.substr(itemStart, stored.find(',', start) - itemStart);
    Warning(line.number, "the byte list starts inside " + Quoted(item) +
                             ": what stands before its 0x is dropped");
}

// True when an item is a placeholder, which makes the line a template.
bool DefinitionChecker::CheckByteItems(const DataLine& line, std::string_view text) {
    bool isTemplate = false;
    velandrix::ForEachItem(text, [&](std::string_view item, std::size_t) {
        if (IsPlaceholderItem(item)) {
            isTemplate = true;
        } else {
            CheckByteItem(line, item);
        }
    });
    return isTemplate;
}

void DefinitionChecker::CheckByteItem(const DataLine& line, std::string_view item) {
    if (item.empty()) {
        Error(line.number, "empty byte item (a doubled or trailing comma) gives 0x00");
        return;
    }
    if (item.size() >= 2 && item[0] == '0' && item[1] == 'X') {
        Error(line.number, Quoted(item) + " is not read as hexadecimal: write 0x (lower-case x)");
        return;
    }
    std::size_t digits = 0;
    while (item.compare(0, 2, "0x") == 0 && 2 + digits < item.size() &&
           velandrix::IsHexDigit(item[2 + digits])) {
        ++digits;
    }
    if (digits == 0) {
        Error(line.number, Quoted(item) + " is not a byte such as 0x1F: it gives 0x00");
    } else if (2 + digits < item.size()) {
        Warning(line.number, Quoted(item) + " has text after its digits, which is ignored");
    } else if (digits > 2) {
        Warning(line.number, Quoted(item) + " is more than one byte: only its low 8 bits are sent");
    }
}

void DefinitionChecker::CheckFile() {
    CheckCommandType();
    CheckNumberAttributes();
    CheckPanel();
    if (model_.CommandType() == 0 && Uses(Use::kRelative)) {
        CheckRelativeCommands();
    }
    if (Uses(Use::kTemplate)) {
        CheckTemplates();
    }
}

void DefinitionChecker::CheckCommandType() {
    const AttributeLine type = FindAttribute("COMMANDTYPE");
    if (type.present &&
        (!type.hasValue || (type.value != "0" && type.value != "1" && type.value != "2"))) {
        Warning(type.number, "COMMANDTYPE " + Quoted(type.value) +
                                 " reads as 0: only 1 and 2 choose another command type");
    }
}

void DefinitionChecker::CheckNumberAttributes() {
    for (std::string_view key : kNumberAttributes) {
        const AttributeLine attribute = FindAttribute(key);
        if (attribute.hasValue && !IsPlainDecimal(attribute.value)) {
            Warning(attribute.number, std::string(key) + " " + Quoted(attribute.value) +
                                          " reads as " +
                                          std::to_string(velandrix::ReadDecimal(attribute.value)));
        }
    }
}

void DefinitionChecker::CheckPanel() {
    const AttributeLine panel = FindAttribute("PANEL");
    if (!panel.hasValue) {
        return;
    }
    std::string_view value = panel.value;
    if (value.back() == ',') {
        value.remove_suffix(1);
    }
    std::vector<std::string> sections;
    for (const velandrix::Section section : model_.Sections()) {
        sections.emplace_back(section.Name());
    }
    velandrix::ForEachItem(value, [&](std::string_view item, std::size_t) {
        const auto section = std::find(sections.begin(), sections.end(), item);
        if (item.empty()) {
            Error(panel.number, "empty PANEL item (a doubled comma)");
        } else if (section == sections.end()) {
            Error(panel.number, "PANEL item " + std::string(item) + " names no section" +
                                    ClosestNamesNote(item, sections));
        }
    });
}

bool DefinitionChecker::RequireAttribute(const AttributeLine& attribute, std::string_view key,
                                         const std::string& need) {
    if (!attribute.present) {
        Error(0, "no " + std::string(key) + " line: " + need);
    } else if (!attribute.hasValue) {
        Error(attribute.number, std::string(key) + " is empty: " + need);
    }
    return attribute.hasValue;
}

// Reports a missing, empty or unreadable ADDRIDPOS or ADDRIDSTART; false when either is
// missing or empty, so that no position can be checked.
bool DefinitionChecker::ReadAddressField(const std::string& need, velandrix::AddressField& field) {
    const AttributeLine position = FindAttribute("ADDRIDPOS");
    const AttributeLine start = FindAttribute("ADDRIDSTART");
    const bool hasPosition = RequireAttribute(position, "ADDRIDPOS", need);
    if (!RequireAttribute(start, "ADDRIDSTART", need) || !hasPosition) {
        return false;
    }
    if (!velandrix::AddressField::Read(position.value, start.value, field)) {
        Error(start.number, "ADDRIDSTART " + Quoted(start.value) +
                                " cannot be read: a value with an x must begin with 0x and hold "
                                "at most " +
                                std::to_string(velandrix::AddressField::kMaxHexStartLength) +
                                " characters");
    }
    return true;
}

void DefinitionChecker::CheckRelativeCommands() {
    const AttributeLine checksum = FindAttribute("CHECKSUM");
    if (!RequireAttribute(checksum, "CHECKSUM",
                          "under command type 0 no command is built (CHECKSUM;$D sends the bytes "
                          "as they stand)") ||
        checksum.value.find("$D") != std::string_view::npos) {
        return;
    }
    velandrix::CompiledChecksum compiled;
    compiled.Compile(checksum.value);
    std::size_t target = 0;
    const bool applies =
        compiled.GetForm() != velandrix::CompiledChecksum::Form::kRefused &&
        velandrix::ReadTargetPosition(velandrix::SplitChecksumText(checksum.value).target, target);
    if (!applies) {
        Error(checksum.number,
              "CHECKSUM " + Quoted(checksum.value) + " cannot be applied: no command is built");
    }
    velandrix::AddressField field;
    if (!ReadAddressField("commands that carry the address and a check byte need it", field)) {
        return;
    }
    for (const FunctionLine& function : functions_) {
        if (function.use != Use::kRelative) {
            continue;
        }
        const std::string bytes =
            " is outside the " + std::to_string(function.count) + " bytes of this command";
        const int64_t count = static_cast<int64_t>(function.count);
        if (field.Position() < 1 || field.Position() > count) {
            Error(lines_[function.id].number, "the address position " +
                                                  std::to_string(field.Position()) +
                                                  " (ADDRIDPOS)" + bytes + ": no address is sent");
        }
        if (applies && (target < 1 || static_cast<int64_t>(target) > count)) {
            Error(lines_[function.id].number, "the check byte position " + std::to_string(target) +
                                                  " (CHECKSUM)" + bytes +
                                                  ": no check byte is sent");
        }
    }
}

void DefinitionChecker::CheckTemplates() {
    velandrix::AddressField field;
    if (!ReadAddressField("absolute commands carry the device address and are refused without it",
                          field)) {
        return;
    }
    for (const FunctionLine& function : functions_) {
        if (function.use == Use::kTemplate &&
            (field.Position() < 1 || field.Position() > static_cast<int64_t>(function.count))) {
            Error(lines_[function.id].number,
                  "the address position " + std::to_string(field.Position()) +
                      " (ADDRIDPOS) is outside the " + std::to_string(function.count) +
                      " items of this template: the command is refused or sent without address");
        }
    }
}

bool DefinitionChecker::Uses(Use use) const {
    return std::any_of(functions_.begin(), functions_.end(),
                       [use](const FunctionLine& function) { return function.use == use; });
}

AttributeLine DefinitionChecker::FindAttribute(std::string_view key) const {
    AttributeLine attribute;
    std::string_view line;
    if (model_.FindFirstLine(key, line)) {
        attribute.present = true;
        attribute.number = NumberOf(line);
        attribute.hasValue = model_.GetAttribute(key, attribute.value);
    }
    return attribute;
}

// The text line of a stored line that a lookup returned.
std::size_t DefinitionChecker::NumberOf(std::string_view storedLine) const {
    for (LineId id = 0; id < lines_.size(); ++id) {
        if (model_.Line(id).data() == storedLine.data()) {
            return lines_[id].number;
        }
    }
    return 0;
}

std::vector<Problem> DefinitionChecker::TakeProblems() {
    std::stable_sort(problems_.begin(), problems_.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return std::move(problems_);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

std::size_t CheckReport::Count(Severity severity) const {
    return static_cast<std::size_t>(
        std::count_if(problems.begin(), problems.end(),
                      [severity](const Problem& problem) { return problem.severity == severity; }));
}

CheckReport CheckDefinitionFile(const std::string& path) {
    const Vocabulary vocabulary;
    DefinitionChecker checker(vocabulary);
    checker.ReadText(ReadFile(path));
    checker.CheckLines();
    checker.CheckFile();
    CheckReport report;
    report.problems = checker.TakeProblems();
    velandrix::Camera camera;
    report.loads = camera.LoadFile(path);
    if (!report.loads && !checker.LinesRefused()) {
        report.problems.insert(report.problems.begin(),
                               Problem{0, Severity::kError, "the library does not load this file"});
    }
    return report;
}

}  // namespace velandrix::cli
