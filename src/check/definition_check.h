// The checker of definition texts: what keeps a text from loading, what makes its commands come
// out wrong or not at all, and what loads but looks like a mistake. It reads the text through the
// loader's own reader and lookups, so that it finds a text unloadable exactly where a load fails;
// it classifies, and a tool puts each finding into words.
#ifndef VELANDRIX_CHECK_DEFINITION_CHECK_H
#define VELANDRIX_CHECK_DEFINITION_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velandrix_types.hpp"

namespace velandrix {

struct CheckFinding {
    enum class Kind {
        // The reader refuses the line, and the text does not load.
        kLineTooLong,        // more than `bound` characters: nothing after it is read
        kDataBeforeSection,  // a data line before the first section header
        kNoSemicolon,        // a line that is neither a header nor holds ";"
        kHeaderNotClosed,    // a header without "]" after its "["
        kHeaderWithoutName,  // a header that names nothing

        // Bytes that the cleaning reads otherwise than they look; on a refused line they are
        // its `hazard` instead.
        kByteOrderMark,        // a UTF-8 byte order mark begins the text: it is text of line 1
        kLoneCarriageReturn,   // a carriage return not followed by a line feed: it ends no line
        kNulByte,              // a NUL ends the line's text: the rest of the line is not read
        kNameOutsideBrackets,  // a header with text outside its brackets: `name` the section

        // Attributes: the first line of each name, in any section.
        kLaterAttributeLine,           // `name`; `otherLine` the line that is read
        kFunctionInAttributes,         // `name` is a function: not listed among the functions
        kAttributesOutsideAttributes,  // `number` attributes, the first `name`, are read in
                                       // section `text`, which lists them as functions
        kUnknownAttribute,             // `name`, in [ATTRIBUTES], is no attribute of the built-ins
        kCommandTypeNotRead,           // `text` the value, which reads as command type 0
        kNumberNotPlain,               // `name`'s value `text` reads as `number`
        kEmptyPanelItem,
        kPanelItemNoSection,      // `name` the item
        kAttributeMissing,        // `name`, which relative commands or templates need
        kAttributeEmpty,          // `name`, the same
        kChecksumNotApplicable,   // `text` the CHECKSUM value
        kAddressStartUnreadable,  // `text` the ADDRIDSTART value; `bound` the longest hex one
        kNoAddressCarried,        // `number` the ADDRIDMAX reading, below 1: no command is built
        kSpeedRangeUnreadable,    // `name` PSPEED, TSPEED or ZSPEED, `text` its value
        kSpeedWithoutRange,       // `text` the speed placeholder of a line, `name` the range
                                  // attribute it needs, which is missing, empty or unreadable
        kRangeReversed,           // `name` PMAX, TMAX or ZMAX reads `number`, below `text` (its
                                  // minimum) reading `bound`: conversions run backwards

        // Position replies, where the definition has reply templates. The attributes:
        kReplyFrameSizeBelowOne,  // `number` the REQUESTPACKAGESIZE reading
        kReplyHeaderBelowOne,     // `number` the REQUESTPACKAGEHEADERSIZE reading; line 0:
                                  // there is no such line
        kReplyAddressIncomplete,  // `name` the missing one of REPLYADDRIDPOS and
                                  // REPLYADDRIDSTART, `text` the one given
        kReplyAddressUnreadable,  // `name` REPLYADDRIDSTART or REPLYADDRIDSTEP, `text` its
                                  // value; `bound` the longest hex one
        // Each reply template: one of the errors leaves it matching nothing (kReplyWithoutValue:
        // its frames give nothing); the warnings name what matches any byte.
        kReplyHeaderBeyondFrame,    // header `number` bytes, frame `bound`; `forTemplates`: the
                                    // frame is the template's items (no REQUESTPACKAGESIZE)
        kReplyHeaderNotByte,        // item `number` (from 1), `text`, stands in the header of
                                    // `bound` bytes
        kReplyItemBeyondFrame,      // item `number`, `text`, beyond the frame of `bound` bytes
        kReplyAddressOutsideFrame,  // REPLYADDRIDPOS `number` outside the frame of `bound` bytes
        kReplyWithoutValue,         // no placeholder of pan, tilt or zoom
        kRepeatedPlaceholder,       // `text` at item `number` repeats item `bound`: not read
        kZoomBytesBesideNibbles,    // Z_LO or Z_HI beside zoom nibbles, which give the zoom
        kReplyItemMatchesAny,       // item `number`, `text`: neither a 0x byte nor a placeholder

        // Function lines.
        kUnknownFunction,     // `name` is no function of the built-ins
        kNoFirstParameter,    // no lookup finds the line
        kRepeatedLine,        // `name` with first parameter `number` repeats `otherLine`
        kShadowedLine,        // the same, with another command: never reached
        kSpacedParameter,     // the first parameter `text` (blank runs as one blank) reads `number`
        kParameterNotNumber,  // the first parameter `text` of `name` is no decimal number: it
                              // reads `number`
        kNoCommandText,       // no command under command type `bound`
        kEmptyCommand,        // an empty command under command type `bound`
        kTooManyItems,        // `number` items; `bound` the most a command or template holds
        kListStartsInsideItem,         // the byte list starts inside item `text`
        kEmptyByteItem,                // gives 0x00
        kUpperCaseHexPrefix,           // `text` starts with 0X: gives 0x00
        kNotAByte,                     // `text` gives 0x00
        kTextAfterDigits,              // `text`: what follows its digits is ignored
        kWideByte,                     // `text`: more than two digits
        kAddressOutsideCommand,        // position `number` outside the `bound` bytes
        kCheckByteOutsideCommand,      // the same for the check byte
        kCheckByteBeyondEveryCommand,  // the check byte position `number` is outside every
                                       // relative command, the longest of `bound` bytes: one
                                       // finding at the CHECKSUM line for them all
        kAddressOutsideTemplate,       // position `number` outside the `bound` items
        kAxisHalfMissing,              // the template holds placeholder `text` of an axis but not
                                       // `name`: the value is sent in part
        kMoveWithoutStop,              // the move function `name` has no stop (command/move_table)
    };
    enum class Severity {
        kLoadFails,  // the text does not load
        kError,      // a command comes out wrong or not at all
        kWarning,    // it loads, but looks unintended
    };
    enum class Hazard { kNone, kByteOrderMark, kLoneCarriageReturn, kNulByte };

    Kind kind = Kind::kLineTooLong;
    std::size_t line = 0;  // counts from 1; 0 for the text as a whole
    std::string name;      // the name, attribute, section or item at fault
    std::string text;      // the value, item or field as written
    int64_t number = 0;
    int64_t bound = 0;
    std::size_t otherLine = 0;
    bool forTemplates = false;  // the attribute, count or bound is that of absolute templates
    Hazard hazard = Hazard::kNone;

    Severity GetSeverity() const;
};

struct DefinitionCheck {
    std::vector<CheckFinding> findings;  // by line, the text as a whole first
    // What a load of the same text records as Camera::LastLoadError(); empty when it loads.
    std::optional<LoadError> loadError;
    std::vector<std::string> sections;  // the sections' names in text order

    bool Loads() const { return !loadError.has_value(); }
};

// Checks the definition file at `path`; a file that cannot be opened or read gives a load error
// of line 0.
DefinitionCheck CheckDefinitionFile(std::string_view path);
// The same for a file opened by the caller (standard input), from where it stands.
DefinitionCheck CheckDefinitionStream(std::FILE* file);
DefinitionCheck CheckDefinitionText(std::string_view text);

// The names the built-in definitions use, sorted: those of the functions (the names in every
// section but ATTRIBUTES) and of the attributes.
const std::vector<std::string>& BuiltInFunctionNames();
const std::vector<std::string>& BuiltInAttributeNames();

}  // namespace velandrix

#endif
