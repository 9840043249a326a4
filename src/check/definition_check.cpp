/*
 * Reads a definition once, as a file, a stream or a text, and gathers what is wrong or doubtful in
 * it, ordered by line. While the model parses, the checker observes each line and keeps its number
 * and byte facts. It then walks the sections, sorts names into attributes and functions, and
 * records how each usable function line is used. Those records feed the checks of the whole
 * definition, so the names must come first. A failed load is still checked as far as it was read,
 * and a finding's severity follows from its kind alone.
 */
#include "check/definition_check.h"

#include <algorithm>
#include <utility>

#include "base/attribute_names.h"
#include "check/definition_checker.h"
#include "definition/limits.h"
#include "interface/load_error.h"
#include "position/template_items.h"

namespace velandrix {
namespace check {
namespace {

// The reply templates, which describe what a camera sends: they are no commands.
constexpr std::string_view kReplyPrefix = "GETABSOLUTE";

// The default takes the remaining refusals as a missing semicolon. LineRead calls this just for
// lines that were refused, so kNone does not arrive here.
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

// Whatever ClassifyItem knows, apart from a plain byte and unknown text, stands for a value to be
// filled in.
bool IsPlaceholder(std::string_view item) {
    const TemplateItem kind = ClassifyItem(item);
    return kind != TemplateItem::kHexByte && kind != TemplateItem::kOther;
}

}  // namespace

// The source of the text is a callable that gets the model and this checker as its observer and
// returns false when the load fails. The template is defined in this source file, so its callers
// have to stand here too.
template <class Parse>
DefinitionCheck DefinitionChecker::Check(Parse parse) {
    DefinitionCheck result;
    // A failed load sets the error but does not end the check: the names and attributes read up to
    // then are still examined.
    if (!parse(model_, *this)) {
        result.loadError = LoadErrorOf(model_.Failure());
    }
    // Must come before CheckNames, since the command type decides how the text of each function
    // line is judged.
    model_.ReadCommandType();
    CheckNames();
    CheckFile();
    if (result.Loads()) {  // a stop may stand in the lines that a failed load did not read
        CheckMoveStops();
    }
    // Has to follow the last check, because it moves the findings out of the checker. The section
    // names are listed for a failed load as well.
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
    // Findings that are already in order are handed over without building the index. Either way
    // findings_ is used up afterwards, so this can be called once for a check.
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
    // Taken before anything can return, so that the scan closes the line even when the model
    // refused it and does not carry its facts into the next.
    const LineByteFacts bytes = scan_.EndLine();
    if (refusal != ParseFailure::Reason::kNone) {
        CheckFinding& finding = Report(KindOfRefusal(refusal), number);
        // A refused line gets one finding. Any odd byte in it is attached as the hazard that may
        // explain the refusal, and not reported separately.
        finding.hazard = FirstHazard(bytes);
        if (finding.kind == Kind::kLineTooLong) {
            finding.bound = static_cast<int64_t>(kMaxLineLength);
        }
        return;
    }
    ReportHazards(number, bytes);
    if (model_.LineCount() > lineNumbers_.size()) {
        lineNumbers_.push_back(number);
        if (bytes.spacedParameter) {
            // Kept and not reported yet, because it is not known here whether the line is a
            // function or an attribute. CheckFunctionLine looks it up by id.
            spacedParameters_.emplace(static_cast<LineId>(lineNumbers_.size() - 1),
                                      bytes.parameterField);
        }
    } else if (!cleaned.empty() && cleaned.front() != '#') {
        CheckHeader(number, cleaned, bytes.byteOrderMark);
    }
}

void DefinitionChecker::ReportHazards(std::size_t number, const LineByteFacts& bytes) {
    // These are independent tests, so one line can yield up to three findings.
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
    // The first "]" must be the last character. In "[MOVE]x" it stands at index 5, and 6 differs
    // from the size 7, so the header is reported; "[MOVE]" gives 6 and 6 and passes.
    if (header.front() != '[' || header.find(']') + 1 != header.size()) {
        Report(Kind::kNameOutsideBrackets, number).name = model_.Sections().back().Name();
    }
}

// A name is read as an attribute or looked up as a function wherever it stands; where it stands
// decides only for a name the built-ins use as both or as neither.
bool DefinitionChecker::IsAttributeLine(std::string_view name, bool inAttributes) const {
    const bool function = vocabulary_.HasFunction(name);
    const bool attribute = vocabulary_.HasAttribute(name);
    // Inside the attribute section a name is an attribute unless it is known solely as a function;
    // elsewhere it is a function unless known solely as an attribute. An unknown name so follows
    // its section.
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
        // One finding covers the whole section: if PMAX and PMIN are both read from a section
        // MOVE, it stands at the first of them with number 2.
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
    // Finds the line the model reads for this name, which may stand in another section. In that
    // case each line held here is a later one and is reported with the number of the line that
    // wins.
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
        // The line is not added to functions_, so the later checks of positions and templates pass
        // over it.
        return;
    }
    LineId first;
    // A line that is not the first with its name and parameter is compared with the one a lookup
    // finds. It is still checked and recorded below like the others.
    if (!model_.IsFirstOfItsKey(id) && model_.FindLineId(name, parameter, first)) {
        CheckShadowedLine(id, name, parameter, first);
    }
    const auto spaced = spacedParameters_.find(id);
    // A spaced parameter is tested first and excludes the other finding, as its blanks would also
    // fail IsPlainDecimal and the same field would be reported twice.
    if (spaced != spacedParameters_.end()) {
        CheckFinding& finding = Report(Kind::kSpacedParameter, NumberOf(id));
        finding.text = spaced->second;
        finding.number = parameter;
    } else if (const std::string_view field = FirstParameterField(model_.Line(id));
               !IsPlainDecimal(field)) {
        CheckFinding& finding = Report(Kind::kParameterNotNumber, NumberOf(id));
        finding.name = name;
        finding.text = field;
        finding.number = parameter;
    }
    // Stays 0 when the command text is missing or empty or the type is 2, as CheckCommandText
    // returns before it counts the items.
    std::size_t count = 0;
    const Use use = CheckCommandText(id, name, count);
    functions_.push_back(FunctionLine{id, use, count});
}

// The field between a function line's first and second ";".
std::string_view FirstParameterField(std::string_view line) {
    // For "LEFT;12;0x01" the semicolons stand at 4 and 7, so the field starts at 5 with length 2
    // and is "12". Without a second semicolon the computed length is larger than what is left, and
    // substr stops at the end of the line.
    const std::size_t first = line.find(';');
    const std::size_t second = line.find(';', first + 1);
    return line.substr(first + 1, second - first - 1);
}

// A line that the lookups never reach: an error when it differs from the line they find.
void DefinitionChecker::CheckShadowedLine(LineId id, std::string_view name, int32_t parameter,
                                          LineId first) {
    std::string_view found;
    std::string_view shadowed;
    // Both texts must be readable and equal for a mere repeat, which is a warning. If either
    // cannot be read the lines count as different, which is an error.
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
    // The items of this type are neither counted nor classified. The lines are still marked as
    // relative, which is why CheckFile asks for type 0 before it compares positions with counts.
    if (type == 2) {
        return Use::kRelative;
    }
    if (type == 0) {
        CheckCommandStart(number, model_.Line(id), text);
    }
    count = CountItems(text);
    const bool isReply = name.compare(0, kReplyPrefix.size(), kReplyPrefix) == 0;
    // Must run before the returns below, since it reports faulty items in zoom rows and replies
    // too. Those two uses are not held to the item limits.
    const bool isTemplate = CheckByteItems(number, text, isReply);
    if (name == names::kZoomTable) {
        return Use::kZoomRow;
    }
    if (isReply) {
        return Use::kReply;
    }
    // Speed placeholders do not make a line a template, so a line whose only placeholders are
    // speeds is held to the limit for commands.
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
    // Relies on the text being the tail of the stored line. In "LEFT;1;a0x01,0x02" the text has 9
    // of 17 characters, so it starts at 8, behind an "a" and not a separator. The item begins
    // after the last separator, at 7, and "a0x01" is reported.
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
        if (const std::optional<SpeedItem> speed = ReadSpeedItem(item)) {
            // The line number is kept for CheckSpeedRanges, which later tests whether the axis has
            // a readable range.
            speedItems_.emplace_back(number, speed->axis);
        } else if (IsPlaceholder(item)) {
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
        // Left for the tests below, which tell an empty item, an upper case prefix and other text
        // apart. The empty item comes first, as it has no text to show.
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

}  // namespace check

// Derived from the kind and not stored, so the two cannot disagree. A kind that is not listed
// counts as a warning, so a new error has to be added to the list.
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
        case Kind::kSpeedRangeUnreadable:
        case Kind::kSpeedWithoutRange:
        case Kind::kRangeReversed:
        case Kind::kCheckByteBeyondEveryCommand:
        case Kind::kAxisHalfMissing:
        case Kind::kParameterNotNumber:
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

// Uses a fresh checker, as do the two functions below, because the model, the line numbers and the
// findings gathered in one belong to a single definition.
DefinitionCheck CheckDefinitionFile(std::string_view path) {
    return check::DefinitionChecker().Check(
        [&](CProtocol& model, LineObserver& observer) { return model.ParseFile(path, &observer); });
}

// This function neither opens nor closes the stream itself; it hands the pointer on to the model.
DefinitionCheck CheckDefinitionStream(std::FILE* file) {
    return check::DefinitionChecker().Check([&](CProtocol& model, LineObserver& observer) {
        return model.ParseStream(file, &observer);
    });
}

DefinitionCheck CheckDefinitionText(std::string_view text) {
    return check::DefinitionChecker().Check(
        [&](CProtocol& model, LineObserver& observer) { return model.ParseText(text, &observer); });
}

}  // namespace velandrix
