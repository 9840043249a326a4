// The checks of the attributes, of what relative commands, templates and replies need of them,
// and of the positions they name.
#include <algorithm>
#include <array>
#include <optional>

#include "base/attribute_names.h"
#include "base/text_numbers.h"
#include "check/definition_checker.h"
#include "check/reply_template_check.h"
#include "command/checksum_text.h"
#include "command/compiled_checksum.h"
#include "definition/limits.h"
#include "position/template_items.h"

namespace velandrix::check {
namespace {

// Attributes that are read as decimal numbers.
constexpr std::string_view kNumberAttributes[] = {
    names::kPanMaximum,     names::kPanMinimum,      names::kTiltMaximum,   names::kTiltMinimum,
    names::kZoomMaximum,    names::kZoomMinimum,     names::kPanDegrees,    names::kTiltDegrees,
    names::kReplyFrameSize, names::kReplyHeaderSize, names::kHighestAddress};

// The lower and upper end of each axis's unit range.
constexpr std::string_view kRanges[][2] = {{names::kPanMinimum, names::kPanMaximum},
                                           {names::kTiltMinimum, names::kTiltMaximum},
                                           {names::kZoomMinimum, names::kZoomMaximum}};

// The placeholders that give one axis's value together: a template holds all of a group or none.
struct PlaceholderGroup {
    // The item decides whether a template holds the placeholder; the text beside it is how a
    // finding spells it. An initializer_list does not own its elements, so a group has to be
    // written out in the table below and not filled from a temporary list elsewhere.
    std::initializer_list<std::pair<TemplateItem, std::string_view>> items;
};
// The two-part and the four-nibble form of an axis are separate groups. A template with P_HI and
// P_LO and no nibbles is therefore complete, while P_HI beside P_L1 leaves two groups half filled
// and gives two findings.
const PlaceholderGroup kAxisGroups[] = {
    {{{TemplateItem::kPanHigh, "P_HI"}, {TemplateItem::kPanLow, "P_LO"}}},
    {{{TemplateItem::kTiltHigh, "T_HI"}, {TemplateItem::kTiltLow, "T_LO"}}},
    {{{TemplateItem::kZoomLow, "Z_LO"}, {TemplateItem::kZoomHigh, "Z_HI"}}},
    {{{TemplateItem::kPanHigh1, "P_H1"},
      {TemplateItem::kPanHigh2, "P_H2"},
      {TemplateItem::kPanLow1, "P_L1"},
      {TemplateItem::kPanLow2, "P_L2"}}},
    {{{TemplateItem::kTiltHigh1, "T_H1"},
      {TemplateItem::kTiltHigh2, "T_H2"},
      {TemplateItem::kTiltLow1, "T_L1"},
      {TemplateItem::kTiltLow2, "T_L2"}}},
    {{{TemplateItem::kZoomHigh1, "Z_H1"},
      {TemplateItem::kZoomHigh2, "Z_H2"},
      {TemplateItem::kZoomLow1, "Z_L1"},
      {TemplateItem::kZoomLow2, "Z_L2"}}},
};

}  // namespace

// Accepts one leading "-" and then digits alone, so "-12" and "007" pass, while "", "-", "+5", "
// 5" and "12a" do not. This is stricter than ReadDecimal, which reads a number from the last
// three. Length is not limited: a value beyond 32 bits passes here and saturates when it is read.
bool IsPlainDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Needs functions_ and speedItems_ as CheckNames filled them: they decide which groups of checks
// run and where the findings are placed. Called before CheckNames, it would see no commands,
// templates or replies and would skip their checks without a word.
void DefinitionChecker::CheckFile() {
    CheckCommandType();
    CheckNumberAttributes();
    CheckPanel();
    CheckHighestAddress();
    CheckSpeedRanges();
    CheckRanges();
    // The test for type 0 matters because lines of type 2 are also marked kRelative, but with an
    // item count of 0. Without it each address and check byte position would be reported as
    // outside those lines.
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
    // An empty ADDRIDMAX has no value and passes. Text without digits reads as 0 and is reported
    // here, besides its finding from CheckNumberAttributes.
    if (highest.hasValue && ReadDecimal(highest.value) < 1) {
        Report(Kind::kNoAddressCarried, highest.number).number = ReadDecimal(highest.value);
    }
}

// A range that cannot be read is an error where it stands; a speed placeholder without a range
// where the placeholder stands, as its line cannot be filled and the fixed lines are sent.
void DefinitionChecker::CheckSpeedRanges() {
    // Starts as false for each axis, so an axis counts as ranged just when its attribute has a
    // value and ReadSpeedRange accepts it. The loop below relies on this for axes without an
    // attribute.
    std::array<bool, kSpeedAxisCount> ranged{};
    for (std::size_t axis = 0; axis < kSpeedAxisCount; ++axis) {
        const std::string_view key = SpeedAttributeOf(static_cast<SpeedAxis>(axis));
        const AttributeLine range = FindAttribute(key);
        ranged[axis] = range.hasValue && ReadSpeedRange(range.value).has_value();
        // An attribute that is missing or empty is passed over here. It becomes an error in the
        // next loop if a placeholder needs it.
        if (range.hasValue && !ranged[axis]) {
            CheckFinding& finding = Report(Kind::kSpeedRangeUnreadable, range.number);
            finding.name = key;
            finding.text = range.value;
        }
    }
    // speedItems_ already holds line numbers of the text and not line ids, so no NumberOf is
    // needed. It has one entry for each placeholder found, so a line with two speed placeholders
    // of an axis without a range gets two findings.
    for (const auto& [number, axis] : speedItems_) {
        if (!ranged[static_cast<std::size_t>(axis)]) {
            CheckFinding& finding = Report(Kind::kSpeedWithoutRange, number);
            finding.name = SpeedAttributeOf(axis);
            finding.text = SpeedPlaceholderOf(axis);
        }
    }
}

// A maximum below its minimum turns every conversion of the axis around.
void DefinitionChecker::CheckRanges() {
    for (const auto& [minimumKey, maximumKey] : kRanges) {
        const AttributeLine minimum = FindAttribute(minimumKey);
        const AttributeLine maximum = FindAttribute(maximumKey);
        // Both ends must have a value, as nothing can be compared with one end alone. Equal ends
        // pass. With PMIN 100 and PMAX 50 the finding stands on the line of PMAX, with number 50
        // and bound 100.
        if (minimum.hasValue && maximum.hasValue &&
            ReadDecimal(maximum.value) < ReadDecimal(minimum.value)) {
            CheckFinding& finding = Report(Kind::kRangeReversed, maximum.number);
            finding.name = maximumKey;
            finding.text = minimumKey;
            finding.number = ReadDecimal(maximum.value);
            finding.bound = ReadDecimal(minimum.value);
        }
    }
}

void DefinitionChecker::CheckCommandType() {
    const AttributeLine type = FindAttribute(names::kCommandType);
    // The model holds type 0 here, and the exact text "0" is the one spelling that accounts for
    // it. Testing present and not hasValue lets an empty COMMANDTYPE line be reported too.
    if (type.present && model_.CommandType() == 0 && type.value != "0") {
        Report(Kind::kCommandTypeNotRead, type.number).text = type.value;
    }
}

void DefinitionChecker::CheckNumberAttributes() {
    for (std::string_view key : kNumberAttributes) {
        const AttributeLine attribute = FindAttribute(key);
        // The finding carries both the text and the number that ReadDecimal makes of it: "12a" is
        // reported with 12 and "abc" with 0. A reader can so see which value the text really
        // gives.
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
    // back() needs a text that is not empty, which the return above ensures: a line without a
    // value has hasValue false. One closing comma is taken off so that it does not count as an
    // empty item.
    if (value.back() == ',') {
        value.remove_suffix(1);
    }
    // Built once, so that each panel item costs one lookup and not a walk over the sections. The
    // names are compared exactly, with regard to letter case.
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

// Reports a missing line and an empty value as different kinds and returns whether there is a
// value to work with. forTemplates records which use needs the attribute, since relative commands
// and templates can both ask for the same one and then each report it.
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
    // The result is kept and not tested at once, so that ADDRIDSTART is examined as well. A
    // definition that lacks both lines gets both findings in one run.
    const bool hasPosition = RequireAttribute(position, names::kAddressPosition, forTemplates);
    if (!RequireAttribute(start, names::kAddressStart, forTemplates) || !hasPosition) {
        return false;
    }
    if (!AddressField::Read(position.value, start.value, field)) {
        // The finding is placed on the line of ADDRIDSTART and carries as its bound the longest
        // hexadecimal start that AddressField allows.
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
    // The mark is looked for anywhere in the text, not just at its start. This branch must come
    // before the compile below, as such commands have no check byte position to test.
    if (checksum.value.find(names::kAsWrittenMark) != std::string_view::npos) {
        CheckAsWrittenCommands();
        return;
    }
    CompiledChecksum compiled;
    compiled.Compile(checksum.value);
    std::size_t target = 0;
    // Two conditions make a checksum usable: a form that is not refused and a target position that
    // can be read. When either fails, target must not be used, which is why the later tests ask
    // for applies first.
    const bool applies = compiled.GetForm() != CompiledChecksum::Form::kRefused &&
                         ReadTargetPosition(SplitChecksumText(checksum.value).target, target);
    if (!applies) {
        Report(Kind::kChecksumNotApplicable, checksum.number).text = checksum.value;
    }
    // Runs before the address field is read, so a fault of the CHECKSUM line is reported even when
    // the address lines are unusable and the method returns early.
    const bool beyondEvery = applies && CheckByteBeyondEveryCommand(checksum, target);
    AddressField field;
    if (!ReadAddressField(false, field)) {
        return;
    }
    for (const FunctionLine& function : functions_) {
        if (function.use != Use::kRelative) {
            continue;
        }
        ReportOutside(Kind::kAddressOutsideCommand, function, field.Position());
        // Once the CHECKSUM line itself has been blamed, the commands are not reported one by one
        // for the same position. The address is still tested for each of them.
        if (applies && !beyondEvery) {
            ReportOutside(Kind::kCheckByteOutsideCommand, function, static_cast<int64_t>(target));
        }
    }
}

// A check byte place beyond the longest relative command is one fault of the CHECKSUM line, not
// one of each command.
bool DefinitionChecker::CheckByteBeyondEveryCommand(const AttributeLine& checksum,
                                                    std::size_t target) {
    std::size_t longest = 0;
    for (const FunctionLine& function : functions_) {
        if (function.use == Use::kRelative) {
            longest = std::max(longest, function.count);
        }
    }
    // With commands of 5 and 7 items, target 7 passes here and the shorter command is reported on
    // its own. Target 8 gives one finding with number 8 and bound 7, and target 0 also ends here.
    // A longest of 0 leaves nothing to compare with.
    if (longest == 0 || (target >= 1 && target <= longest)) {
        return false;
    }
    CheckFinding& finding = Report(Kind::kCheckByteBeyondEveryCommand, checksum.number);
    finding.number = static_cast<int64_t>(target);
    finding.bound = static_cast<int64_t>(longest);
    return true;
}

// Under CHECKSUM;$D the address byte is written where ADDRIDPOS and ADDRIDSTART name its place;
// without either line the commands are sent as they stand, which is no mistake.
void DefinitionChecker::CheckAsWrittenCommands() {
    // Tested before ReadAddressField because that method reports a missing or empty line as an
    // error. Past this point both have values, so what it can still report is an address start
    // that does not read.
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
    // The placeholders are checked in a loop of their own before the address is read. The return
    // below would otherwise hide half-filled axes whenever ADDRIDPOS or ADDRIDSTART is unusable.
    for (const FunctionLine& function : functions_) {
        if (function.use == Use::kTemplate) {
            CheckTemplateAxes(function);
        }
    }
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

// Each axis's placeholders come together: P_HI with P_LO, the four nibbles of one value.
void DefinitionChecker::CheckTemplateAxes(const FunctionLine& function) {
    std::string_view text;
    if (!model_.CommandTextOf(function.id, text)) {
        return;
    }
    std::vector<TemplateItem> held;
    ForEachItem(text,
                [&](std::string_view item, std::size_t) { held.push_back(ClassifyItem(item)); });
    const auto holds = [&](TemplateItem item) {
        return std::find(held.begin(), held.end(), item) != held.end();
    };
    for (const PlaceholderGroup& group : kAxisGroups) {
        // A group is half filled when one search finds a held placeholder and the other a missing
        // one. If a template holds P_H1 and P_L1 alone, the single finding names P_H1 as present
        // and P_H2 as missing, the first of each in table order.
        const auto present = std::find_if(group.items.begin(), group.items.end(),
                                          [&](const auto& item) { return holds(item.first); });
        const auto missing = std::find_if(group.items.begin(), group.items.end(),
                                          [&](const auto& item) { return !holds(item.first); });
        if (present != group.items.end() && missing != group.items.end()) {
            CheckFinding& finding = Report(Kind::kAxisHalfMissing, NumberOf(function.id));
            finding.text = present->second;
            finding.name = missing->second;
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
    // A missing or empty header size becomes 0 and is reported below, unlike the frame size, whose
    // absence leaves frameLength unset and is accepted.
    layout.headerLength = headerSize.hasValue ? ReadDecimal(headerSize.value) : 0;
    const bool lengthsRead =
        (!layout.frameLength || *layout.frameLength >= 1) && layout.headerLength >= 1;
    if (layout.frameLength && *layout.frameLength < 1) {
        Report(Kind::kReplyFrameSizeBelowOne, frameSize.number).number = *layout.frameLength;
    }
    if (layout.headerLength < 1) {
        Report(Kind::kReplyHeaderBelowOne, headerSize.number).number = layout.headerLength;
    }
    // Called before the return for unusable lengths, so that faults in the reply address lines are
    // reported in any case.
    layout.addressPosition = ReadReplyAddress();
    if (!lengthsRead) {
        return;  // no frame is found at all, as reported
    }
    for (const FunctionLine& function : functions_) {
        std::string_view text;
        if (function.use == Use::kReply && model_.CommandTextOf(function.id, text)) {
            // CheckReplyTemplate returns its findings and does not add them itself, so they are
            // moved over here. NumberOf turns the line id into the number of the line in the text.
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
    // True when exactly one of the two has a value. The finding stands on the line that was given,
    // with the absent attribute as its name and the given one as its text.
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
    // Both results are computed before they are combined, so an unreadable start does not hide an
    // unreadable step. The step is optional and counts as read when it has no value.
    const bool startRead = ReadReplyAddressNumber(start, names::kReplyAddressStart);
    const bool stepRead = !step.hasValue || ReadReplyAddressNumber(step, names::kReplyAddressStep);
    if (!startRead || !stepRead) {
        return std::nullopt;
    }
    // The position is passed on as read, even when it is 0 or negative; no range is applied here.
    return ReadDecimal(position.value);
}

bool DefinitionChecker::ReadReplyAddressNumber(const AttributeLine& attribute,
                                               std::string_view key) {
    // Needed for the call alone: what counts here is whether the number can be read, and the value
    // is dropped.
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
    // The count is made signed so that a negative position compares as negative and not as a huge
    // unsigned number. For a line of 7 items, 1 to 7 pass, while 0 and 8 are reported with bound
    // 7.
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

// Gives the first line of the key, with its number in the text. For an absent key the result stays
// as constructed, so callers test present or hasValue before they rely on the number or value.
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

}  // namespace velandrix::check
