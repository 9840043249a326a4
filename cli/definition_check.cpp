/*
 * Puts findings that are already classified into words and collects them in a report. ReportOf
 * takes the findings in the order it gets them, maps each severity to the tool's own and asks
 * MessageOf for the text. MessageOf is one switch over the kind, with small helpers for wording
 * that several kinds share. The fields number, bound, text and name change meaning from kind to
 * kind, so a message has to be read together with what its kind stores in them. No state is kept
 * between findings.
 */
#include "definition_check.h"

#include <algorithm>

#include "interface/camera.h"
#include "suggest.h"

namespace velandrix::cli {
namespace {

using velandrix::CheckFinding;
using Kind = CheckFinding::Kind;
using Hazard = CheckFinding::Hazard;

// The std::string is made first because a literal and a string_view cannot be joined with +. The
// text goes in as it is: a quote inside it is not escaped.
std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// An empty result stands for no hazard, and Refusal tests for that. The same sentences serve as a
// note in parentheses and as whole messages in MessageOf, so their wording has to read well in
// both places.
std::string HazardText(Hazard hazard) {
    switch (hazard) {
        case Hazard::kNone:
            return "";
        case Hazard::kByteOrderMark:
            return "the file begins with a UTF-8 byte order mark, which the library reads as three "
                   "characters of line 1";
        case Hazard::kLoneCarriageReturn:
            return "a carriage return not followed by a line feed ends no line: the text on both "
                   "sides of it is one line";
        case Hazard::kNulByte:
            return "a NUL byte ends the line's text: the rest of the line is not read";
    }
    // The switch has no default label, so a compiler that checks enum switches can point out an
    // enumerator without a case. This line covers values outside the enumerators.
    return "";
}

// A line the library refuses; its hazard, if any, is what makes the line read otherwise than it
// looks.
std::string Refusal(const std::string& what, Hazard hazard) {
    const std::string note = HazardText(hazard);
    // With kNone the message ends at "does not load", without empty parentheses.
    return what + ": the file does not load" + (note.empty() ? "" : " (" + note + ")");
}

// Why relative commands or absolute templates need an attribute.
std::string Need(const CheckFinding& finding) {
    // Tested first, so a finding for templates gets this sentence whatever attribute it names,
    // CHECKSUM included.
    if (finding.forTemplates) {
        return "absolute commands carry the device address and are refused without it";
    }
    if (finding.name == "CHECKSUM") {
        return "under command type 0 no command is built (CHECKSUM;$D sends the bytes as they "
               "stand)";
    }
    return "commands that carry the address and a check byte need it";
}

// The callers pass the finding's bound, which for their kinds holds the command type and not a
// limit.
std::string NoCommand(int64_t commandType) {
    return "under command type " + std::to_string(commandType) + " this line gives no command";
}

// "the address position 9 (ADDRIDPOS) is outside the 7 bytes of this command: ..."
std::string Outside(const char* position, const CheckFinding& finding, const char* source,
                    const char* items, const char* consequence) {
    // Starting from a std::string makes the whole chain string concatenation; two char pointers
    // cannot be added. Number is the position asked for and bound the length it has to fit in.
    return std::string(position) + " " + std::to_string(finding.number) + " " + source +
           " is outside the " + std::to_string(finding.bound) + " " + items + ": " + consequence;
}

constexpr const char* kMatchesNothing = "this reply template matches nothing";

// Tells the user which of two sources set the frame length in the message: the template's own item
// count or the attribute.
std::string FrameSource(const CheckFinding& finding) {
    return finding.forTemplates ? "(the template's items)" : "(REQUESTPACKAGESIZE)";
}

// Gives the bare sentence for one finding; line and severity travel beside it in Problem. The
// whole check is passed in just for its section names, from which the PANEL case suggests a close
// match.
std::string MessageOf(const CheckFinding& f, const velandrix::DefinitionCheck& check) {
    const std::string& name = f.name;
    switch (f.kind) {
        case Kind::kLineTooLong:
            return Refusal("longer than " + std::to_string(f.bound) +
                               " characters (tabs and carriage returns not counted)",
                           f.hazard);
        case Kind::kDataBeforeSection:
            return Refusal("data line before the first section header", f.hazard);
        case Kind::kNoSemicolon:
            return Refusal("data line without \";\"", f.hazard);
        case Kind::kHeaderNotClosed:
            return Refusal("section header without \"]\" after its \"[\"", f.hazard);
        case Kind::kHeaderWithoutName:
            return Refusal("section header without a name (write [NAME])", f.hazard);
        case Kind::kByteOrderMark:
            // Here the hazard is the finding itself, so its sentence is the whole message. The
            // refusals above add the same sentence as a note instead.
            return HazardText(Hazard::kByteOrderMark);
        case Kind::kLoneCarriageReturn:
            return HazardText(Hazard::kLoneCarriageReturn);
        case Kind::kNulByte:
            return HazardText(Hazard::kNulByte);
        case Kind::kNameOutsideBrackets:
            // The remark about "#" is added only when the name holds one, as that is when the user
            // probably meant a comment.
            return "the section is named " + Quoted(name) +
                   ": what stands outside its \"[\" and \"]\" is part of the name" +
                   (name.find('#') != std::string::npos ? " (a \"#\" after text starts no comment)"
                                                        : "");
        case Kind::kLaterAttributeLine:
            // The finding stands on the line that is ignored; otherLine is the one that counts.
            return "only the first " + name + " line (line " + std::to_string(f.otherLine) +
                   ") is read";
        case Kind::kFunctionInAttributes:
            return name +
                   " is a function: its commands are built, but inside [ATTRIBUTES] it is "
                   "not listed among the functions";
        case Kind::kAttributesOutsideAttributes:
            // Number counts the attributes that stand in the section, and name is one of them,
            // hence the minus one: 3 gives the name "and 2 more attributes". Text is the section's
            // name.
            return f.number == 1
                       ? name + " is an attribute in [" + f.text +
                             "]: it is read wherever it stands, but outside [ATTRIBUTES] it is "
                             "also listed as a function"
                       : name + " and " + std::to_string(f.number - 1) +
                             " more attributes stand in [" + f.text +
                             "]: they are read wherever they stand, but outside [ATTRIBUTES] "
                             "they are also listed as functions";
        case Kind::kUnknownAttribute:
            return "unknown attribute " + name + ": nothing reads it" +
                   ClosestNamesNote(name, velandrix::BuiltInAttributeNames());
        case Kind::kRangeReversed:
            // Text is the name of the other limit here, not a value, so it is not quoted. With
            // number 10 and bound 90 the message says that 10 is below 90.
            return name + " " + std::to_string(f.number) + " is below " + f.text + " " +
                   std::to_string(f.bound) + ": conversions of the axis run backwards";
        case Kind::kCommandTypeNotRead:
            return "COMMANDTYPE " + Quoted(f.text) +
                   " reads as 0: only 1 and 2 choose another command type";
        case Kind::kNumberNotPlain:
            return name + " " + Quoted(f.text) + " reads as " + std::to_string(f.number);
        case Kind::kEmptyPanelItem:
            return "empty PANEL item (a doubled comma)";
        case Kind::kPanelItemNoSection:
            return "PANEL item " + name + " names no section" +
                   ClosestNamesNote(name, check.sections);
        case Kind::kAttributeMissing:
            // A missing line and an empty one have the same consequence, so both cases take their
            // reason from Need.
            return "no " + name + " line: " + Need(f);
        case Kind::kAttributeEmpty:
            return name + " is empty: " + Need(f);
        case Kind::kChecksumNotApplicable:
            return "CHECKSUM " + Quoted(f.text) + " cannot be applied: no command is built";
        case Kind::kAddressStartUnreadable:
            return "ADDRIDSTART " + Quoted(f.text) +
                   " cannot be read: a value with an x must begin with 0x and hold at most " +
                   std::to_string(f.bound) + " characters";
        case Kind::kNoAddressCarried:
            return "ADDRIDMAX " + std::to_string(f.number) +
                   " is below 1: the protocol carries no address, so no command is built";
        case Kind::kSpeedRangeUnreadable:
            return f.name + " " + Quoted(f.text) +
                   " cannot be read: write LOWEST,HIGHEST or LOWEST,HIGHEST,TURBO, each 0 to 255"
                   " (decimal or 0x), the lowest not above the highest";
        case Kind::kSpeedWithoutRange:
            // The roles are swapped against the case above: name is still the range attribute, but
            // text is what lacks the range.
            return f.text + " has no speed range (" + f.name +
                   "): the line is not filled, and velocities take the fixed speeds";
        case Kind::kReplyFrameSizeBelowOne:
            return "REQUESTPACKAGESIZE " + std::to_string(f.number) +
                   " is below 1: no reply frame is found";
        case Kind::kReplyHeaderBelowOne:
            return (f.line == 0
                        ? std::string("no REQUESTPACKAGEHEADERSIZE line")
                        : "REQUESTPACKAGEHEADERSIZE " + std::to_string(f.number) + " is below 1") +
                   ": a reply frame begins with a header of 1 byte at least, so no reply frame "
                   "is found";
        case Kind::kReplyAddressIncomplete:
            // Text is the attribute that is present, name the one that is missing.
            return f.text + " without " + name +
                   ": the two are read together, so replies are matched as the templates give "
                   "them, whatever the device address";
        case Kind::kReplyAddressUnreadable:
            return name + " " + Quoted(f.text) +
                   " cannot be read: a value with an x must begin with 0x and hold at most " +
                   std::to_string(f.bound) + " characters; no reply frame is found";
        case Kind::kReplyHeaderBeyondFrame:
            // Number is the header length and bound the frame length: 4 and 3 give a header of 4
            // bytes in a frame of 3.
            return "the header of " + std::to_string(f.number) +
                   " bytes (REQUESTPACKAGEHEADERSIZE) is longer than the frame of " +
                   std::to_string(f.bound) + " bytes " + FrameSource(f) + ": " + kMatchesNothing;
        case Kind::kReplyHeaderNotByte:
            // Bound is the header length in this case, while number is the position of the
            // offending item.
            return "item " + std::to_string(f.number) + " " + Quoted(f.text) +
                   " stands in the header of " + std::to_string(f.bound) +
                   " bytes (REQUESTPACKAGEHEADERSIZE), which holds 0x bytes only: " +
                   kMatchesNothing;
        case Kind::kReplyItemBeyondFrame:
            return "item " + std::to_string(f.number) + " " + Quoted(f.text) +
                   " lies beyond the frame of " + std::to_string(f.bound) +
                   " bytes (REQUESTPACKAGESIZE): " + kMatchesNothing;
        case Kind::kReplyAddressOutsideFrame:
            return "the reply address position " + std::to_string(f.number) +
                   " (REPLYADDRIDPOS) is outside the " + std::to_string(f.bound) +
                   " bytes of this reply's frame: " + kMatchesNothing;
        case Kind::kReplyWithoutValue:
            return "no placeholder of pan, tilt or zoom: this reply's frames give no position";
        case Kind::kRepeatedPlaceholder:
            // Bound is no limit here but the position of the earlier item with the same
            // placeholder. With number 6 and bound 4, item 4 gives the value and item 6 matches
            // any byte.
            return Quoted(f.text) + " at item " + std::to_string(f.number) +
                   " is not read: its first item, " + std::to_string(f.bound) +
                   ", gives the value, and this one takes any byte";
        case Kind::kZoomBytesBesideNibbles:
            return "Z_LO and Z_HI are not read: the zoom nibbles (Z_H1 to Z_L2) of this reply "
                   "give the zoom";
        case Kind::kReplyItemMatchesAny:
            return "item " + std::to_string(f.number) + " " + Quoted(f.text) +
                   " is neither a 0x byte nor a placeholder: it takes any byte";
        case Kind::kUnknownFunction:
            return "unknown function name " + Quoted(name) + " (not in the built-in set)" +
                   ClosestNamesNote(name, velandrix::BuiltInFunctionNames());
        case Kind::kNoFirstParameter:
            return "no first parameter field (NAME;PARAMETER;...): no lookup finds this line";
        case Kind::kRepeatedLine:
            // Name and first parameter equal those of the other line in this case and in the
            // shadowed one. The difference is the command: here it is the same, so the repeat
            // changes nothing.
            return name + " with first parameter " + std::to_string(f.number) + " repeats line " +
                   std::to_string(f.otherLine) + " (the same command)";
        case Kind::kShadowedLine:
            return name + " with first parameter " + std::to_string(f.number) +
                   " is shadowed by line " + std::to_string(f.otherLine) +
                   ", which the lookups find first";
        case Kind::kParameterNotNumber:
            // Text is the field as written and number what it was read as; showing both lets the
            // user see which command the line really defines.
            return "the first parameter " + Quoted(f.text) +
                   " is not a decimal number: the line is read as " + name + " " +
                   std::to_string(f.number);
        case Kind::kSpacedParameter:
            return "blanks are removed: the first parameter " + Quoted(f.text) + " reads as " +
                   std::to_string(f.number);
        case Kind::kNoCommandText:
            // Bound is the command type, and it decides what was looked for: a 0x item under type
            // 0, a third semicolon under the others.
            return f.bound == 0 ? "no 0x item: " + NoCommand(f.bound)
                                : "no third \";\": " + NoCommand(f.bound);
        case Kind::kEmptyCommand:
            return "empty command: " + NoCommand(f.bound);
        case Kind::kTooManyItems:
            // Bound is a true maximum again, and number the count found.
            return std::to_string(f.number) + " items: a " +
                   (f.forTemplates ? "template" : "command") + " holds at most " +
                   std::to_string(f.bound);
        case Kind::kListStartsInsideItem:
            return "the byte list starts inside " + Quoted(f.text) +
                   ": what stands before its 0x is dropped";
        case Kind::kEmptyByteItem:
            return "empty byte item (a doubled or trailing comma) gives 0x00";
        case Kind::kUpperCaseHexPrefix:
            return Quoted(f.text) + " is not read as hexadecimal: write 0x (lower-case x)";
        case Kind::kNotAByte:
            return Quoted(f.text) + " is not a byte such as 0x1F: it gives 0x00";
        case Kind::kTextAfterDigits:
            return Quoted(f.text) + " has text after its digits, which is ignored";
        case Kind::kWideByte:
            // For example, 0x1FF keeps its low 8 bits and is sent as 0xFF.
            return Quoted(f.text) + " is more than one byte: only its low 8 bits are sent";
        case Kind::kAddressOutsideCommand:
            // Commands are measured in bytes, templates in items; the template case below passes
            // the other unit to the same helper.
            return Outside("the address position", f, "(ADDRIDPOS)", "bytes of this command",
                           "no address is sent");
        case Kind::kCheckByteOutsideCommand:
            return Outside("the check byte position", f, "(CHECKSUM)", "bytes of this command",
                           "no check byte is sent");
        case Kind::kCheckByteBeyondEveryCommand:
            // Bound is the length of the longest command, so one message speaks for all of them:
            // position 8 with a longest command of 7 bytes fits none.
            return "the check byte position " + std::to_string(f.number) +
                   " (CHECKSUM) is beyond every command (the longest has " +
                   std::to_string(f.bound) + " bytes): no check byte is sent";
        case Kind::kAxisHalfMissing:
            return f.text + " without " + f.name + ": the template sends only part of the value";
        case Kind::kAddressOutsideTemplate:
            return Outside("the address position", f, "(ADDRIDPOS)", "items of this template",
                           "the command is refused or sent without address");
        case Kind::kMoveWithoutStop:
            // FindMove gives a null pointer for a name it does not know, and the result is
            // dereferenced at once. A finding of this kind must therefore carry the name of a move
            // function.
            return velandrix::NoStopText(*velandrix::FindMove(f.name));
    }
    return "";
}

}  // namespace

std::size_t CheckReport::Count(Severity severity) const {
    // The count is made afresh on each call and is 0 for an empty list. The cast is there because
    // count_if returns a signed type.
    return static_cast<std::size_t>(
        std::count_if(problems.begin(), problems.end(),
                      [severity](const Problem& problem) { return problem.severity == severity; }));
}

// Nothing is sorted here: the order by line that CheckReport promises is the order of
// check.findings. Whether the file loads is taken from the check and not worked out from the
// number of errors.
CheckReport ReportOf(const velandrix::DefinitionCheck& check) {
    CheckReport report;
    report.loads = check.Loads();
    for (const CheckFinding& finding : check.findings) {
        // Two enums named Severity meet here, the core's and this namespace's. Whatever is not a
        // core warning becomes an error, so a further core severity would be reported as an error
        // until it is mapped.
        const bool warning = finding.GetSeverity() == CheckFinding::Severity::kWarning;
        report.problems.push_back(Problem{finding.line,
                                          warning ? Severity::kWarning : Severity::kError,
                                          MessageOf(finding, check)});
    }
    return report;
}

}  // namespace velandrix::cli
