// The built-in definition set against its fixed structure: every text parsed by the library's own
// parser and compared with the table of content rows (attributes, sections, lines by name and
// first parameter), the vocabulary of the whole set, the texts shared between rows, the bytes of
// every stored command line for device address 1, the file form, the names, and the irregular
// lines the set keeps as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/builtin_set_table.h"
#include "catalogue/builtin_texts.h"
#include "catalogue/vendor_catalogue.h"
#include "command/byte_store.h"
#include "command/checksum_evaluator.h"
#include "command/checksum_text.h"
#include "command/function_catalogue.h"
#include "command/speed_fields.h"
#include "definition/protocol.h"

namespace {

using builtin_set::ContentRow;
using velandrix::CAttribute;
using velandrix::CCategory;
using velandrix::CProtocol;
using velandrix::LineId;

// ---- Loading and reading the model ----

// Each text parsed once with the library's parser; null when the text does not load.
const CProtocol* Loaded(const std::string& name) {
    // The cache lives until the program ends and owns each protocol through a unique_ptr, so
    // pointers handed out here stay valid while later texts are added. The key is the spelling as
    // given, so two letter cases of one name would be parsed and kept separately.
    static std::map<std::string, std::unique_ptr<CProtocol>> cache;
    auto found = cache.find(name);
    if (found == cache.end()) {
        auto protocol = std::make_unique<CProtocol>();
        // A failed parse is cached too, as a null entry. The next call for that name then returns
        // null at once instead of parsing the text again.
        if (!protocol->ParseBuiltIn(name)) {
            protocol.reset();
        }
        found = cache.emplace(name, std::move(protocol)).first;
    }
    return found->second.get();
}

// Gives a view straight into the stored byte array, without a copy. An unknown name gives an empty
// view, which is how callers recognise a missing text.
std::string_view RawText(const std::string& name) {
    const velandrix::BuiltInText* text = velandrix::FindBuiltInText(name);
    return text ? std::string_view(reinterpret_cast<const char*>(text->bytes), text->size)
                : std::string_view();
}

struct Text {
    // Points into the table that ContentRows() returns, so that table must outlive every Text and
    // LoadedText made from it.
    const ContentRow* row;
    std::string name;
};

// Flattens the table to one entry per text name, in table order. A row with three texts gives
// three entries that share one row pointer, so every per-text test can reach the expected values
// of its row.
std::vector<Text> AllTexts() {
    std::vector<Text> texts;
    for (const ContentRow& row : builtin_set::ContentRows()) {
        for (const std::string& name : row.texts) {
            texts.push_back({&row, name});
        }
    }
    return texts;
}

// Finds the first row that lists the name, comparing letter case exactly. An unknown name throws
// instead of returning null, so a caller may use the reference unchecked and the catalogue-name
// test can turn the exception into a failure.
const ContentRow& RowOf(const std::string& name) {
    for (const ContentRow& row : builtin_set::ContentRows()) {
        if (std::find(row.texts.begin(), row.texts.end(), name) != row.texts.end()) {
            return row;
        }
    }
    throw std::invalid_argument("no content row holds " + name);
}

const ContentRow& Row(int content) {
    // Content numbers count from 1 and the table from 0, so Row(5) reads index 4. The lookup goes
    // by position, not by the row's content field, so the table has to stay in content order. at()
    // throws for 0 and for numbers past the end.
    return builtin_set::ContentRows().at(content - 1);
}

struct LoadedText {
    const ContentRow* row;
    std::string name;
    // Belongs to the cache in Loaded and is never null here, because LoadedTexts leaves out the
    // texts that fail to parse.
    const CProtocol* protocol;
};

// Every text of the content rows that loads; each one that does not is a failure.
std::vector<LoadedText> LoadedTexts() {
    std::vector<LoadedText> loaded;
    for (const Text& text : AllTexts()) {
        if (const CProtocol* protocol = Loaded(text.name)) {
            loaded.push_back({text.row, text.name, protocol});
        } else {
            // A non-fatal failure, so one text that does not load is reported while the calling
            // test still goes through all the others.
            ADD_FAILURE() << text.name << " does not load as a built-in text";
        }
    }
    return loaded;
}

// Reads an optional sign and decimal digits as atoi does; no digits read 0.
int ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    // The sign is recorded before the digits are read and applied at the end: "-12" gives -12,
    // "7=x" stops at "=" and gives 7. Blanks are not skipped, and the digits must fit an int since
    // overflow is not checked.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        ++i;
    }
    int value = 0;
    // The cast to unsigned char is needed because isdigit is undefined for a negative char.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Cuts at every separator and keeps empty parts: "a;;b" gives three parts, the middle one empty,
// and an empty text gives one empty part. The parts are views, so the text passed in has to
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // After the last separator, npos is passed as the count, which makes substr take the rest
        // of the text.
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Marks a line without a first parameter, using a value that no real parameter takes. Frame
// patterns use the same value to mean "every parameter of this name".
constexpr int kNoParameter = INT_MIN;

// The first parameter of a stored line: its field between the first and second ";".
int FirstParameter(std::string_view line) {
    const std::vector<std::string_view> fields = Split(line, ';');
    // Three fields are needed for a parameter to stand between two separators. "PANLEFT;3;0;0xFF"
    // gives 3, while "PANEL;3" has two fields and gives kNoParameter.
    return fields.size() < 3 ? kNoParameter : ReadDecimal(fields[1]);
}

std::string_view ValueOf(std::string_view line) {
    // Everything after the first ";" is the value, later separators included. Without a ";" find
    // returns npos, which wraps to 0 when 1 is added, so the whole line comes back.
    return line.substr(line.find(';') + 1);
}

// "1 0", "1-32", "0-4 7": parameters in order, runs of three or more rising by one shortened.
std::string RenderParameters(const std::vector<int>& parameters) {
    std::string out;
    for (std::size_t i = 0; i < parameters.size();) {
        std::size_t last = i;
        // Extends the run while each parameter is one above its neighbour. For 0 1 2 3 4 7 the
        // first run ends at index 4, and the 7 starts a new one.
        while (last + 1 < parameters.size() && parameters[i] != kNoParameter &&
               parameters[last + 1] == parameters[last] + 1) {
            ++last;
        }
        if (!out.empty()) {
            out += ' ';
        }
        auto text = [](int p) { return p == kNoParameter ? std::string("?") : std::to_string(p); };
        // A difference of two indices means three or more members, so 0 to 4 become "0-4". A pair
        // such as 3 4 is written out: this pass writes 3 and steps by one, and the next pass
        // writes 4.
        if (last - i >= 2) {
            out += text(parameters[i]) + "-" + text(parameters[last]);
            i = last + 1;
        } else {
            out += text(parameters[i]);
            ++i;
        }
    }
    return out;
}

// A section's lines in the form of the table's listings.
std::string Listing(const CProtocol& protocol, const CCategory& section) {
    // Builds one comma-separated text of each name with its parameters. A section with PANLEFT for
    // 1 to 5 and PANTILTSTOP for 0 reads "PANLEFT 1-5, PANTILTSTOP 0". Names and parameters keep
    // their order in the model, so a reordered text gives a different listing.
    std::string out;
    for (const CAttribute& attribute : section.Attributes()) {
        std::vector<int> parameters;
        for (LineId id : attribute.Lines()) {
            parameters.push_back(FirstParameter(protocol.Line(id)));
        }
        out += (out.empty() ? "" : ", ") + std::string(attribute.Name()) + " " +
               RenderParameters(parameters);
    }
    return out;
}

// Adds up the lines of every name in the section. The total is compared beside the listing, so a
// failure shows at once whether lines are missing or merely changed.
int LineCount(const CCategory& section) {
    int lines = 0;
    for (const CAttribute& attribute : section.Attributes()) {
        lines += static_cast<int>(attribute.Lines().size());
    }
    return lines;
}

// Every header and data line of the model in text order of sections, then names, then lines.
std::vector<std::string> Flatten(const CProtocol& protocol) {
    std::vector<std::string> entries;
    for (const CCategory& section : protocol.Sections()) {
        // The header gets an entry of its own, so a section without lines still counts when two
        // texts are compared.
        entries.push_back("[" + section.Name() + "]");
        for (const CAttribute& attribute : section.Attributes()) {
            for (LineId id : attribute.Lines()) {
                // The section name goes in front of the line, so the same line in two sections
                // gives two different entries. DifferenceKey cuts at the first blank to separate
                // them again.
                entries.push_back(section.Name() + " " + std::string(protocol.Line(id)));
            }
        }
    }
    return entries;
}

// Puts the separator between parts by testing whether anything has been written yet. Empty parts
// at the very start therefore leave no trace.
std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : separator) + part;
    }
    return out;
}

// Collects the faults of one text so that each text fails once, naming what is wrong.
class Faults {
  public:
    // Create one object per text inside the loop over the texts, so that its scope ends, and the
    // report is made, before the next text begins.
    explicit Faults(std::string text) : text_(std::move(text)) {}
    // Reporting from the destructor covers every way out of the scope, also a break or the early
    // return of a failed ASSERT. EXPECT is needed here because Google Test's fatal assertions
    // cannot be used in a destructor.
    ~Faults() {
        EXPECT_TRUE(faults_.empty())
            << text_ << ", " << faults_.size() << " faults:\n  " << Join(faults_, "\n  ");
    }
    void Add(std::string fault) { faults_.push_back(std::move(fault)); }

  private:
    std::string text_;
    std::vector<std::string> faults_;
};

// ---- Bytes of the stored lines ----

bool IsHexDigit(char c) {
    // isxdigit, like isdigit, needs a value in the range of unsigned char, hence the cast.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Accepts exactly "0x" and two hexadecimal digits of either case. "0xFF" passes, while "00xFF",
// "0x1" and "0XFF" do not. Tests call this before they treat an item as a byte, because HexValue
// itself reads 0 from text without digits.
bool IsByteItem(std::string_view item) {
    return item.size() == 4 && item.substr(0, 2) == "0x" && IsHexDigit(item[2]) &&
           IsHexDigit(item[3]);
}

int HexValue(std::string_view digits) {
    // Reads digits of either case from the left and stops at the first other character: "1F" gives
    // 1 * 16 + 15 = 31, and a text without a leading digit gives 0.
    int value = 0;
    for (char c : digits) {
        if (!IsHexDigit(c)) {
            break;
        }
        value = value * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                  ? c - '0'
                                  : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
    }
    return value;
}

// The items that the absolute-position templates and reply templates fill or read.
bool IsPlaceholder(std::string_view item) {
    // The set keeps views, not copies. That is sound here because string literals exist for the
    // whole run.
    static const std::set<std::string_view> placeholders = {
        "P_H1", "P_H2", "P_L1", "P_L2", "T_H1", "T_H2", "T_L1", "T_L2", "Z_H1", "Z_H2",
        "Z_L1", "Z_L2", "P_LO", "P_HI", "T_LO", "T_HI", "Z_LO", "Z_HI", "CHEK", "SUM"};
    return placeholders.count(item) != 0;
}

// A stored line with a byte list: the list as the lookups give it (from the first "0x" under
// command type 0, after the third ";" under command type 1), up to any ";" after it.
struct ByteLine {
    // The section name is a copy, but the line and its items are views and do not own their
    // characters. They are usable while the protocol they were read from exists, which for
    // protocols from Loaded is the whole run.
    std::string section;
    std::string_view line;
    std::vector<std::string_view> items;
    bool isTemplate;  // holds placeholders
    bool isZoomRow;   // an ABSZOOM row: two bytes of a zoom table, no command
};

// Collects, in the order of the model, every line for which a byte list can be looked up, and cuts
// the list into items. The byte tests below build on this result, so a line dropped here is
// checked by none of them and has to be covered by the listing or by the tests of irregular lines.
std::vector<ByteLine> ByteLines(const CProtocol& protocol) {
    std::vector<ByteLine> lines;
    for (const CCategory& section : protocol.Sections()) {
        // The lines of this section are settings such as the address position and the checksum
        // rule, not commands, so they must not be judged as frames.
        if (section.Name() == "ATTRIBUTES") {
            continue;
        }
        for (const CAttribute& attribute : section.Attributes()) {
            for (LineId id : attribute.Lines()) {
                std::string_view text;
                if (!protocol.CommandTextOf(id, text) || text.empty()) {
                    continue;  // a text command or a line without bytes
                }
                // The items of every frame: a template of several frames separates them by "/".
                std::vector<std::string_view> items;
                // The list is first cut at a following ";", then into frames, then into items.
                // "0x01,0x02/0x03;" gives the three items 0x01, 0x02 and 0x03, with the frame
                // border no longer visible. Without a ";" find gives npos and the whole text is
                // used.
                for (std::string_view frame : Split(text.substr(0, text.find(';')), '/')) {
                    const std::vector<std::string_view> frameItems = Split(frame, ',');
                    items.insert(items.end(), frameItems.begin(), frameItems.end());
                }
                // A single placeholder among the items is enough to mark the whole line as a
                // template, which takes it out of the length, address and check byte tests.
                const bool isTemplate = std::any_of(items.begin(), items.end(), IsPlaceholder);
                lines.push_back({section.Name(), protocol.Line(id), items, isTemplate,
                                 attribute.Name() == "ABSZOOM"});
            }
        }
    }
    return lines;
}

std::vector<int> BytesOf(const std::vector<std::string_view>& items) {
    std::vector<int> bytes;
    for (std::string_view item : items) {
        // Drops the two characters "0x" and reads the rest. substr throws for an item shorter than
        // two characters, and a placeholder such as P_HI would quietly read as 0, so templates
        // have to be sorted out before this call.
        bytes.push_back(HexValue(item.substr(2)));
    }
    return bytes;
}

// The byte that stands for device address 1: the ADDRIDSTART value, hexadecimal when it holds an
// x, otherwise decimal.
int AddressOneByte(std::string_view addressStart) {
    // "0x81" gives 129 and "1" gives 1. The mask belongs to the hexadecimal branch alone, where it
    // keeps the low byte of a longer number.
    const std::size_t x = addressStart.find_first_of("xX");
    return x == std::string_view::npos ? ReadDecimal(addressStart)
                                       : HexValue(addressStart.substr(x + 1)) & 0xFF;
}

// The check byte that a checksum text gives over `bytes` (byte k at index k - 1), by the
// library's own evaluation, with its 1-based position. False when the text cannot be applied.
bool CheckByte(std::string_view checksum, const std::vector<int>& bytes, std::size_t& position,
               int& value) {
    // Starts with every slot zero. Slot 0 stays unused so that $B1 in a checksum text means the
    // first byte of the frame.
    velandrix::ByteStore store{};
    // Byte n is stored at index n, so a list as long as the store would write one place past its
    // end. Hence ">=" and not ">".
    if (bytes.size() >= store.size()) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        store[i + 1] = static_cast<uint8_t>(bytes[i]);
    }
    // A new evaluator for each call keeps anything from an earlier text or line out of this
    // result.
    velandrix::CChecksumEvaluator evaluator;
    velandrix::CheckByte check{};
    if (!velandrix::EvaluateChecksumText(checksum, store, evaluator, check)) {
        return false;
    }
    // The two outputs are written on success alone, so callers have to look at the return value
    // before they use them.
    position = check.position;
    value = check.value;
    return true;
}

std::string Hex(int byte) {
    static const char digits[] = "0123456789ABCDEF";
    // Writes two upper-case digits of the low byte: 26 becomes "0x1A". Callers that want the bare
    // digits cut the first two characters off.
    return std::string("0x") + digits[(byte >> 4) & 0xF] + digits[byte & 0xF];
}

// NICECAM_NICECAM keeps its check rule as a comment, so the library computes no check byte for
// it; its stored lines carry the byte that rule gives all the same.
constexpr const char* kNicecamCommentedChecksum = "$B11=-$B2-$B3-$B4-$B5-$B6-$B7-$B8-$B9";

// The check rule that a text's stored bytes follow; empty when they carry no check byte.
std::string CarriedChecksum(const ContentRow& row) {
    // Form 0 means that the row has no CHECKSUM line. It is looked up here like any other form, so
    // the table of forms needs an entry at index 0.
    const std::string& checksum = builtin_set::ChecksumForms().at(row.key.checksumForm);
    // The row is recognised by its first text name, so the order of names in that row matters
    // here.
    if (row.texts.front() == "NICECAM_NICECAM") {
        return kNicecamCommentedChecksum;
    }
    // A rule that mentions $D is left out: its texts count as carrying no check byte, so no stored
    // byte is compared with that rule and no position is excluded from the comparisons of speeds
    // and presets.
    return checksum.find("$D") == std::string::npos ? checksum : "";
}

// The 1-based position of the check byte that a text's stored bytes carry; 0 for none.
std::size_t CheckPosition(const ContentRow& row) {
    const std::string checksum = CarriedChecksum(row);
    // Skips the "$B" at the front and reads digits up to the "=": "$B11=-$B2" gives 11. A result
    // of 0 matches no 1-based position, so CompareBytes then leaves out nothing.
    return checksum.empty() ? 0 : static_cast<std::size_t>(ReadDecimal(checksum.substr(2)));
}

// ---- 1. Every content row: attributes, sections, lines ----

TEST(BuiltInSet, HoldsExactlyTheTextsOfTheContentRows) {
    std::set<std::string> stored;
    for (std::size_t i = 0; i < velandrix::kBuiltInTextCount; ++i) {
        // Both sides become sets of names, so the comparison ignores order and shows a text that
        // is stored but not listed as well as one that is listed but not stored.
        stored.insert(std::string(velandrix::kBuiltInTexts[i].Name()));
    }
    std::set<std::string> listed;
    for (const Text& text : AllTexts()) {
        listed.insert(text.name);
    }
    EXPECT_EQ(builtin_set::ContentRows().size(), 36u);
    // The sets drop repeated names. The fixed counts make sure that a change to the table and the
    // stored set together, which would still compare equal, is noticed.
    EXPECT_EQ(listed.size(), 54u);
    EXPECT_EQ(stored, listed);
}

// Builds the expected attribute lines of a text from its content row, reads the actual ones from
// the first section, and compares the two maps as a whole. A missing, an extra and a changed
// attribute therefore all fail in the one comparison at the end.
TEST(BuiltInSet, AttributesAreExactlyThoseOfTheContentRow) {
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        const ContentRow& row = *text.row;
        // Fatal because front() on an empty list is undefined behaviour.
        ASSERT_FALSE(protocol->Sections().empty()) << text.name;
        const CCategory& first = protocol->Sections().front();
        EXPECT_EQ(first.Name(), "ATTRIBUTES") << text.name << ": the first section";

        std::map<std::string, std::string> expected(row.otherAttributes.begin(),
                                                    row.otherAttributes.end());
        // A null pointer in the key means that the text has no such line, so nothing is expected.
        // Creating an entry for it would demand a line that does not exist.
        auto expect = [&expected](const char* key, const char* value) {
            if (value) {
                expected[key] = value;
            }
        };
        expect("ADDRIDSTART", row.key.addressStart);
        expect("ADDRIDPOS", row.key.addressPosition);
        expect("ADDRIDMAX", row.key.highestAddress);
        // Form 0 stands for a text without a CHECKSUM line. Any other number picks the text of the
        // rule from the table of forms.
        if (row.key.checksumForm != 0) {
            expected["CHECKSUM"] = builtin_set::ChecksumForms().at(row.key.checksumForm);
        }
        expect("PANEL", row.key.panel);

        std::map<std::string, std::string> actual;
        for (const CAttribute& attribute : first.Attributes()) {
            for (LineId id : attribute.Lines()) {
                // emplace does not replace an existing key, so its second result is false for a
                // repeated attribute. Assigning through the index operator would overwrite the
                // first value and hide the repetition.
                if (!actual.emplace(attribute.Name(), ValueOf(protocol->Line(id))).second) {
                    ADD_FAILURE() << text.name << ": a second " << attribute.Name() << " line";
                }
            }
        }
        EXPECT_EQ(actual, expected) << text.name << " (content " << row.content << ")";
    }
}

// Turns every section that holds lines into one text, name, count and listing, as in "ZOOM 3:
// ZOOMIN 1, ZOOMOUT 1, ZOOMSTOP 0", and compares the joined texts with the row's table. Content
// and order of the sections are both checked this way.
TEST(BuiltInSet, SectionsHoldExactlyTheLinesOfTheContentRow) {
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        const ContentRow& row = *text.row;
        std::vector<std::string> expected;
        for (const builtin_set::SectionLines& section : row.sections) {
            expected.push_back(section.name + " " + std::to_string(section.lines) + ": " +
                               section.listing);
        }
        std::vector<std::string> holding;
        std::vector<std::string> empty;
        // Starts at 1 because section 0 is ATTRIBUTES, which the test before this one compares
        // line by line.
        for (std::size_t i = 1; i < protocol->Sections().size(); ++i) {
            const CCategory& section = protocol->Sections()[i];
            if (section.Attributes().empty()) {
                empty.push_back(section.Name());
            } else {
                holding.push_back(section.Name() + " " + std::to_string(LineCount(section)) + ": " +
                                  Listing(*protocol, section));
            }
        }
        // Sorting the headers without lines makes their order in the text irrelevant, so the row
        // has to list them sorted. The sections with lines are deliberately compared unsorted.
        std::sort(empty.begin(), empty.end());
        EXPECT_EQ(Join(holding, "\n"), Join(expected, "\n"))
            << text.name << " (content " << row.content << "): sections holding lines";
        EXPECT_EQ(empty, row.emptyHeaders) << text.name << ": headers without lines";
    }
}

// Works from the PANEL value in the content row, which the attribute test has tied to the stored
// line, and looks for a section of the same name for each item.
TEST(BuiltInSet, EveryPanelItemNamesASectionOfTheSameText) {
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        if (!text.row->key.panel) {
            continue;
        }
        std::string_view panel = text.row->key.panel;
        // A comma at the end would make Split return an empty last item, and no section would
        // match that. "MOVE,ZOOM," is therefore read as the two items MOVE and ZOOM.
        if (panel.back() == ',') {
            panel.remove_suffix(1);
        }
        for (std::string_view item : Split(panel, ',')) {
            const auto& sections = protocol->Sections();
            EXPECT_TRUE(std::any_of(sections.begin(), sections.end(),
                                    [item](const CCategory& s) { return s.Name() == item; }))
                << text.name << ": PANEL names " << item << ", which is no section of the text";
        }
    }
}

// Counts, over the whole set, in how many texts each section header appears and in how many the
// section has lines, and compares both counts with the table of totals.
TEST(BuiltInSet, SectionHeadersStandInTheirNumbersOfTexts) {
    std::map<std::string, int> withHeader;
    std::map<std::string, int> holding;
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        // Names are gathered in sets per text first, so a header that appears twice in one text
        // still counts that text once.
        std::set<std::string> headers;
        std::set<std::string> holds;
        for (const CCategory& section : protocol->Sections()) {
            headers.insert(section.Name());
            if (!section.Attributes().empty()) {
                holds.insert(section.Name());
            }
        }
        for (const std::string& name : headers) {
            ++withHeader[name];
        }
        for (const std::string& name : holds) {
            ++holding[name];
        }
    }
    std::map<std::string, int> expectedHeader;
    std::map<std::string, int> expectedHolding;
    for (const builtin_set::SectionTotal& total : builtin_set::SectionTotals()) {
        // Every listed total creates an entry in both expected maps. The counted maps have entries
        // just for sections that were met, so a listed count of 0 would not compare equal and both
        // numbers must be at least 1.
        expectedHeader[total.name] = total.texts;
        expectedHolding[total.name] = total.holdingTexts;
    }
    EXPECT_EQ(withHeader, expectedHeader) << "texts carrying each header";
    EXPECT_EQ(holding, expectedHolding) << "texts in which each section holds lines";
}

// PANASONIC_PANASONIC's "OSDSPECIAL: 0; 0;..." reads as the name OSDSPECIAL:0, no name of the
// vocabulary.
bool IsTheOneIrregularName(const std::string& text, const std::string& name) {
    // Both the text and the name must match, so the same odd name in another text still fails the
    // vocabulary check.
    return text == "PANASONIC_PANASONIC" && name == "OSDSPECIAL:0";
}

// Checks two things in one pass: each name is allowed in the section where it stands, and the
// number of texts using each name agrees with the table. The exact comparison of the counts also
// fails for a listed name that no text uses.
TEST(BuiltInSet, EveryNameStandsInItsSectionAndInItsNumberOfTexts) {
    std::map<std::string, int> textsPerName;
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        std::set<std::string> names;
        for (const CCategory& section : protocol->Sections()) {
            // The iterator is compared with end() from a second call further down, which is valid
            // just because NamesBySection() returns the same map each time.
            const auto allowed = builtin_set::NamesBySection().find(section.Name());
            for (const CAttribute& attribute : section.Attributes()) {
                // Skipped before the insert, so the irregular name neither fails the vocabulary
                // check nor adds to the counts.
                if (IsTheOneIrregularName(text.name, std::string(attribute.Name()))) {
                    continue;
                }
                names.insert(std::string(attribute.Name()));
                // The test against end() must come first. It protects the access to the list of
                // names when a section is not in the table at all.
                const bool known = allowed != builtin_set::NamesBySection().end() &&
                                   std::count(allowed->second.begin(), allowed->second.end(),
                                              attribute.Name()) != 0;
                EXPECT_TRUE(known)
                    << text.name << ": " << attribute.Name() << " in [" << section.Name() << "]";
            }
        }
        for (const std::string& name : names) {
            // The set gives each name once per text, so a name used in two sections or on many
            // lines raises its count by one.
            ++textsPerName[name];
        }
    }
    EXPECT_EQ(textsPerName, builtin_set::TextsPerName());
}

// The two lines written "NAME;    1 0;0x..." lose that separator: their second field is the byte
// list. Every other command line has the second parameter 0.
TEST(BuiltInSet, CommandLinesHaveTheSecondParameterZero) {
    for (const LoadedText& text : LoadedTexts()) {
        Faults faults(text.name);
        // Section 0 is left out since attribute lines follow another form: their second field is a
        // value, not a parameter.
        for (std::size_t i = 1; i < text.protocol->Sections().size(); ++i) {
            for (const CAttribute& attribute : text.protocol->Sections()[i].Attributes()) {
                if (IsTheOneIrregularName(text.name, std::string(attribute.Name()))) {
                    continue;
                }
                for (LineId id : attribute.Lines()) {
                    const std::string_view line = text.protocol->Line(id);
                    const std::vector<std::string_view> fields = Split(line, ';');
                    // Recognises the shortened form. In the stored line the blanks are gone, so "1
                    // 0" has become "10" and the line reads "NAME;10;0x...": three fields, the
                    // third starting with the byte list. A regular "NAME;1;0;0x..." has "0" in
                    // that place.
                    const bool lacksSeparator =
                        fields.size() == 3 && fields[1] == "10" && fields[2].substr(0, 2) == "0x";
                    // The count is tested before fields[2] is read, so a line with fewer than
                    // three fields is reported rather than read out of bounds.
                    if (!lacksSeparator && (fields.size() < 3 || fields[2] != "0")) {
                        faults.Add(std::string(line));
                    }
                }
            }
        }
    }
}

// ---- 2. Texts shared between rows ----

TEST(BuiltInSet, TextsOfOneContentRowHoldTheSameLines) {
    // Compares each further text of a row with the first one, which is enough to prove them all
    // equal. A row with a single text has nothing to compare.
    for (const ContentRow& row : builtin_set::ContentRows()) {
        const CProtocol* first = Loaded(row.texts.front());
        for (std::size_t i = 1; i < row.texts.size(); ++i) {
            const CProtocol* other = Loaded(row.texts[i]);
            if (!first || !other) {
                ADD_FAILURE() << row.texts.front() << " or " << row.texts[i] << " does not load";
                continue;
            }
            // The stored lines are compared, not the raw bytes, so comments and blanks may differ
            // between the texts. Joining with line breaks lets Google Test show a failure as a
            // difference of lines.
            EXPECT_EQ(Join(Flatten(*other), "\n"), Join(Flatten(*first), "\n"))
                << row.texts[i] << " against " << row.texts.front();
        }
    }
}

// Stricter than the test above: for these groups comments, blanks and line ends must agree as
// well. Each member is compared with the first of its group.
TEST(BuiltInSet, ListedTextsAreByteForByteIdentical) {
    const std::vector<std::vector<std::string>> groups = {
        {"ORVA_ORVA", "ORVA_VISCA"},
        {"LK-2102_KAMPRO", "LK-2103_KAMPRO", "KAMPRO_KAMPRO"},
        {"DM-4401_PELCO-P", "PELCO_PELCO-P-V1"},
        {"DM-4402_EYEVIEW-V1", "EYEVIEW_EYEVIEW-V1"},
    };
    for (const auto& group : groups) {
        // Two unknown names would both give an empty view and so compare equal. This check keeps
        // that from passing.
        ASSERT_FALSE(RawText(group.front()).empty()) << group.front();
        for (const std::string& name : group) {
            // The comparison stands inside EXPECT_TRUE so that a failure prints the two names
            // rather than two whole texts.
            EXPECT_TRUE(RawText(name) == RawText(group.front()))
                << name << " is not byte for byte " << group.front();
        }
    }
}

// A line that one of two rows holds and the other does not: "SECTION NAME first-parameter".
std::string DifferenceKey(const std::string& entry) {
    // "ZOOM ZOOMOUT;0;0;0x..." becomes "ZOOM ZOOMOUT 0". A header entry has no blank, so npos
    // wraps to 0 and the whole entry is used twice: "[OSD]" gives "[OSD] [OSD] ?".
    const std::size_t blank = entry.find(' ');
    const std::string line = entry.substr(blank + 1);
    return entry.substr(0, blank) + " " + line.substr(0, line.find(';')) + " " +
           RenderParameters({FirstParameter(line)});
}

// The entries of `from` that `other` lacks, as a multiset; `from` keeps the rest in order.
std::vector<std::string> RemoveUnshared(std::vector<std::string>& from,
                                        std::vector<std::string> other) {
    // The second list is taken by value because matched entries are erased from it. With A A B
    // against A C, the result is A B and the first list keeps a single A.
    std::vector<std::string> unshared;
    std::vector<std::string> kept;
    for (const std::string& entry : from) {
        const auto match = std::find(other.begin(), other.end(), entry);
        if (match == other.end()) {
            unshared.push_back(entry);
        } else {
            // Erasing the match makes each entry count once. Without it, a line that appears twice
            // on one side and once on the other would look fully shared.
            other.erase(match);
            kept.push_back(entry);
        }
    }
    from = kept;
    return unshared;
}

// Counts the items that differ between two byte lists, place by place. Both entries must contain
// "0x", since substr throws when find returns npos.
int ItemsApart(std::string_view a, std::string_view b) {
    const std::vector<std::string_view> left = Split(a.substr(a.find("0x")), ',');
    const std::vector<std::string_view> right = Split(b.substr(b.find("0x")), ',');
    if (left.size() != right.size()) {
        // Lists of different length cannot be matched place by place. INT_MAX makes sure that the
        // caller's comparison with 1 fails.
        return INT_MAX;
    }
    int apart = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The comparison yields a bool, which adds 1 for each item that differs and 0 otherwise.
        apart += left[i] != right[i];
    }
    return apart;
}

TEST(BuiltInSet, RowsThatDifferInOneToThreePlacesDifferThereOnly) {
    struct Difference {
        // Content numbers as Row takes them, counting from 1, for the two rows being compared.
        int first;
        int second;
        std::vector<std::string> onlyFirst;  // as DifferenceKey gives them, sorted
        std::vector<std::string> onlySecond;
        bool oneByteApart;  // a single line on each side, one byte of its list changed
    };
    // Each entry names two rows and every line by which they differ. For 24 against 6, one line
    // stands in the first alone and none in the second. An entry with two empty lists states that
    // both rows hold the same lines.
    const std::vector<Difference> differences = {
        // the same lines since RQ-3301_VISCA lost its second pan-tilt inquiry, 09 06 13
        {1, 2, {}, {}, false},
        {24, 6, {"OSD OSDSTOP 0"}, {}, false},
        {32, 7, {"ZOOM ZOOMOUT 0"}, {"ZOOM ZOOMOUT 0"}, true},
        {19, 11, {"FOCUS FOCUSIN 1"}, {"FOCUS FOCUSIN 1"}, true},
        {23, 5, {"FOCUS FOCUSSTOP 0", "OSD OSDSTOP 0"}, {"FOCUS FOCUSSTOP 0"}, false},
    };
    for (const Difference& d : differences) {
        // The first text can stand for its whole row because TextsOfOneContentRowHoldTheSameLines
        // compares the other texts with it.
        const std::string& firstName = Row(d.first).texts.front();
        const std::string& secondName = Row(d.second).texts.front();
        const CProtocol* first = Loaded(firstName);
        const CProtocol* second = Loaded(secondName);
        if (!first || !second) {
            ADD_FAILURE() << firstName << " or " << secondName << " does not load";
            continue;
        }
        std::vector<std::string> a = Flatten(*first);
        std::vector<std::string> b = Flatten(*second);
        // Each call takes the unshared entries out of its first argument. After both calls, a and
        // b hold the same entries with the same multiplicity, each in its own text order.
        const std::vector<std::string> onlyA = RemoveUnshared(a, b);
        const std::vector<std::string> onlyB = RemoveUnshared(b, Flatten(*first));
        std::vector<std::string> keysA;
        std::vector<std::string> keysB;
        std::transform(onlyA.begin(), onlyA.end(), std::back_inserter(keysA), DifferenceKey);
        std::transform(onlyB.begin(), onlyB.end(), std::back_inserter(keysB), DifferenceKey);
        // The expected keys are written sorted, so the keys found have to be sorted before the
        // comparison. The lists onlyA and onlyB stay in text order for the failure message.
        std::sort(keysA.begin(), keysA.end());
        std::sort(keysB.begin(), keysB.end());
        const std::string pair = firstName + " against " + secondName;
        EXPECT_EQ(keysA, d.onlyFirst) << pair << ": lines only in " << firstName << ":\n"
                                      << Join(onlyA, "\n");
        EXPECT_EQ(keysB, d.onlySecond) << pair << ": lines only in " << secondName << ":\n"
                                       << Join(onlyB, "\n");
        // Both lists hold the same entries by now, so this comparison can fail solely when the
        // shared lines stand in a different order.
        EXPECT_EQ(Join(a, "\n"), Join(b, "\n")) << pair << ": the shared lines in text order";
        // The sizes are checked before either list is indexed. A wrong number of lines has already
        // failed in the key comparisons above.
        if (d.oneByteApart && onlyA.size() == 1 && onlyB.size() == 1) {
            EXPECT_EQ(ItemsApart(onlyA[0], onlyB[0]), 1) << onlyA[0] << " against " << onlyB[0];
        }
    }
}

// ---- 3. Bytes of every stored command line ----

TEST(BuiltInSet, ByteListsAreWellFormedFramesOfTheirLength) {
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        Faults faults(text.name);
        for (const ByteLine& line : ByteLines(*protocol)) {
            const std::string where = "[" + line.section + "] " + std::string(line.line);
            for (std::string_view item : line.items) {
                // Placeholders are accepted in the two position sections and speed items in
                // VELOCITY. Anywhere else the same text is a fault, because a command there has to
                // consist of finished bytes.
                const bool templateSection =
                    line.section == "ABSOLUTEPOSITION" || line.section == "RELATIVEPOSITION";
                const bool speedItem =
                    line.section == "VELOCITY" && velandrix::ReadSpeedItem(item).has_value();
                if (!IsByteItem(item) && !(templateSection && IsPlaceholder(item)) && !speedItem) {
                    faults.Add(where + ": item \"" + std::string(item) + "\" is no 0xHH byte");
                }
            }
            // An ABSZOOM row is a pair of bytes and not a frame, so its length is fixed at 2. A
            // frameBytes of 0 means that the row sets no common length, and templates are left out
            // because they may hold several frames.
            const std::size_t expected = line.isZoomRow ? 2 : text.row->frameBytes;
            if (!line.isTemplate && expected != 0 && line.items.size() != expected) {
                faults.Add(where + ": " + std::to_string(line.items.size()) + " bytes, not " +
                           std::to_string(expected));
            }
        }
    }
}

// For each complete command line, compares the byte at the address position with the byte for
// address 1, and the check byte with the one worked out from the rest of the line. Rows without an
// address position or without a usable rule skip the part they lack.
TEST(BuiltInSet, StoredLinesHoldTheAddressAndCheckBytesOfAddressOne) {
    for (const LoadedText& text : LoadedTexts()) {
        const CProtocol* protocol = text.protocol;
        const builtin_set::KeyAttributes& key = text.row->key;
        const std::string checksum = CarriedChecksum(*text.row);
        const bool hasAddress = key.addressPosition && *key.addressPosition;
        const bool hasCheckByte = !checksum.empty();
        Faults faults(text.name);
        for (const ByteLine& line : ByteLines(*protocol)) {
            // Templates have no final bytes yet, zoom rows are no commands, and a list with a
            // speed item has no fixed value at that place. None of them can be held against a
            // stored address or check byte.
            if (line.isTemplate || line.isZoomRow ||
                !std::all_of(line.items.begin(), line.items.end(), IsByteItem)) {
                continue;
            }
            const std::string where = "[" + line.section + "] " + std::string(line.line);
            const std::vector<int> bytes = BytesOf(line.items);
            if (hasAddress) {
                // The position is 1-based, as in the ADDRIDPOS line. A negative number would turn
                // into a very large one in the unsigned type and so be caught by the range check
                // that follows.
                const std::size_t position = ReadDecimal(key.addressPosition);
                const int address = AddressOneByte(key.addressStart);
                if (position == 0 || position > bytes.size()) {
                    faults.Add(where + ": no byte " + std::to_string(position) +
                               " for the address");
                } else if (bytes[position - 1] != address) {
                    faults.Add(where + ": byte " + std::to_string(position) + " is " +
                               Hex(bytes[position - 1]) + ", address 1 is " + Hex(address));
                }
            }
            // The check byte is judged after the address, so a text without a checksum rule still
            // has its address bytes tested.
            if (!hasCheckByte) {
                continue;
            }
            std::size_t position = 0;
            int check = 0;
            if (!CheckByte(checksum, bytes, position, check)) {
                faults.Add("the checksum text " + checksum + " cannot be evaluated");
                // The rule is the same for all lines of the text, so going on would repeat the
                // same fault for each line.
                break;
            }
            if (position == 0 || position > bytes.size()) {
                faults.Add(where + ": no byte " + std::to_string(position) + " for the check byte");
            } else if (bytes[position - 1] != 0 && bytes[position - 1] != check) {
                faults.Add(where + ": check byte " + std::to_string(position) + " is " +
                           Hex(bytes[position - 1]) + ", " + checksum + " gives " + Hex(check));
            }
        }
    }
}

// Reads the zoom table of three texts and requires each row to be strictly above the one before
// it, so two equal rows fail as well.
TEST(BuiltInSet, ZoomTablesRiseThroughTheirRows) {
    for (const char* name : {"DM-4403_DYNACOLOR", "DM-4405_DYNACOLOR", "PELCO_PELCO-D"}) {
        const CProtocol* protocol = Loaded(name);
        ASSERT_NE(protocol, nullptr) << name;
        // Starts below every possible position, because a table may begin with the row 0x00,0x00,
        // which is position 0.
        int previous = -1;
        int rows = 0;
        for (const ByteLine& line : ByteLines(*protocol)) {
            if (!line.isZoomRow || line.items.size() != 2) {
                continue;
            }
            const std::vector<int> bytes = BytesOf(line.items);
            // The shift binds more tightly than the "or", so no brackets are needed. The row
            // 0xFB,0x04 gives 0x04FB, which is 1275, and 0xF6,0x09 gives 0x09F6, which is 2550.
            const int position = bytes[0] | bytes[1] << 8;  // low byte first
            EXPECT_GT(position, previous) << name << ": " << line.line;
            previous = position;
            ++rows;
        }
        // Without this, a text whose zoom rows had disappeared would pass, since the loop would
        // have nothing to compare.
        EXPECT_GT(rows, 0) << name;
    }
}

// Byte lists of command lines by name and first parameter, in text order, for the rules below
// that compare the lines of one function. Only plain byte lists of command type 0 take part.
std::map<std::string, std::map<int, std::vector<int>>> PlainCommands(const CProtocol& protocol) {
    std::map<std::string, std::map<int, std::vector<int>>> commands;
    // Any other command type gives an empty map, so the tests that use it simply have nothing to
    // check for that text.
    if (protocol.CommandType() != 0) {
        return commands;
    }
    for (const ByteLine& line : ByteLines(protocol)) {
        if (!line.isTemplate && !line.isZoomRow &&
            std::all_of(line.items.begin(), line.items.end(), IsByteItem)) {
            const std::string name(line.line.substr(0, line.line.find(';')));
            // The inner map is ordered by parameter, whatever the order of the lines, and the
            // tests below rely on that when they compare neighbours. emplace keeps the first line
            // if a name and parameter occur twice.
            commands[name].emplace(FirstParameter(line.line), BytesOf(line.items));
        }
    }
    return commands;
}

// Bytes that differ between two commands of one length, the check byte left out; the rising
// ones in `rising`, the falling ones in `falling`.
void CompareBytes(const std::vector<int>& lower, const std::vector<int>& higher,
                  std::size_t checkPosition, std::vector<std::size_t>& rising,
                  std::vector<std::size_t>& falling) {
    // The loop runs over the length of the first list, so both must be equally long. Callers
    // compare the sizes before they call.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        // The check byte follows from all the others and may rise or fall freely, so it would
        // spoil the comparison. Positions are reported counting from 1, hence i + 1 here and in
        // the results.
        if (i + 1 != checkPosition && higher[i] != lower[i]) {
            (higher[i] > lower[i] ? rising : falling).push_back(i + 1);
        }
    }
}

// A function with lines for three or more parameters gives a speed (presets have their own rule
// below): its lines keep one length, and each byte but the check byte that differs between two of
// them is higher in the line of the higher parameter, so that a larger deflection never sends a
// slower speed. Parameter 0 takes part where it has the others' length (in some texts it is the
// stop, a frame of its own). Pairs of on and off lines (BLC 1 0) are no speeds and stay out.
TEST(BuiltInSet, SpeedBytesRiseWithTheParameterInEveryFunction) {
    for (const LoadedText& text : LoadedTexts()) {
        Faults faults(text.name);
        // The map returned by PlainCommands is a temporary, but the range-based for keeps it until
        // the loop ends, so the pointer taken to a line's bytes below stays valid.
        for (const auto& [name, lines] : PlainCommands(*text.protocol)) {
            // Searching backwards from position 0 can match at the start alone, so this tests
            // whether the name begins with PRESET. It also leaves out names such as PRESETTOUR.
            if (lines.size() < 3 || name.rfind("PRESET", 0) == 0) {
                continue;
            }
            const std::vector<int>* lower = nullptr;
            int lowerParameter = 0;
            for (const auto& [parameter, bytes] : lines) {
                const std::string where = name + " " + std::to_string(parameter);
                std::vector<std::size_t> rising;
                std::vector<std::size_t> falling;
                if (lower && lower->size() != bytes.size()) {
                    // A change of length is accepted directly after parameter 0, whose line may be
                    // a stop frame of another form. Between any two other neighbours it is a
                    // fault.
                    if (lowerParameter != 0) {
                        faults.Add(where + " has another length than " +
                                   std::to_string(lowerParameter));
                    }
                } else if (lower) {
                    // Equal bytes enter neither list, so two parameters may share a speed. The
                    // rising positions are collected but not needed here, as the falling ones
                    // alone break the rule.
                    CompareBytes(*lower, bytes, CheckPosition(*text.row), rising, falling);
                }
                for (std::size_t position : falling) {
                    faults.Add(where + ": byte " + std::to_string(position) + " is lower than at " +
                               std::to_string(lowerParameter));
                }
                // Each line becomes the lower neighbour of the next. Checking neighbours is
                // enough, since a byte that does not fall at any step does not fall over the whole
                // range either.
                lower = &bytes;
                lowerParameter = parameter;
            }
        }
    }
}

TEST(BuiltInSet, PresetLinesDifferInOnePresetByteRisingByOne) {
    for (const LoadedText& text : LoadedTexts()) {
        // Its preset numbers are hexadecimal text, which PanasonicLinesCarryThePublishedCodes
        // checks.
        if (text.name == "PANASONIC_PANASONIC") {
            continue;
        }
        Faults faults(text.name);
        const auto commands = PlainCommands(*text.protocol);
        // Each of the three functions is checked by itself, and one that a text does not have is
        // passed over.
        for (const char* name : {"PRESETSET", "PRESETGOTO", "PRESETCLEAR"}) {
            const auto found = commands.find(name);
            if (found == commands.end()) {
                continue;
            }
            for (auto next = found->second.begin(); next != found->second.end(); ++next) {
                // The first line has no predecessor, so previous is set to next and the pass ends
                // there. This avoids stepping back from begin(), which is undefined.
                const auto previous = next == found->second.begin() ? next : std::prev(next);
                if (previous == next) {
                    continue;
                }
                const std::string where = std::string(name) + " " + std::to_string(next->first);
                std::vector<std::size_t> rising;
                std::vector<std::size_t> falling;
                // The preset numbers must follow each other without a gap and the frames must have
                // one length. The continue also protects CompareBytes, which needs lists of equal
                // size.
                if (next->first != previous->first + 1 ||
                    next->second.size() != previous->second.size()) {
                    faults.Add(where + " does not follow " + std::to_string(previous->first));
                    continue;
                }
                CompareBytes(previous->second, next->second, CheckPosition(*text.row), rising,
                             falling);
                // Reading rising[0] is safe because the size test comes first. From preset 15 to
                // 16 the frame FF 01 00 03 00 0F becomes FF 01 00 03 00 10: byte 6 is the single
                // one that rises, and by exactly one.
                if (rising.size() != 1 || !falling.empty() ||
                    next->second[rising[0] - 1] != previous->second[rising[0] - 1] + 1) {
                    faults.Add(where +
                               " differs from the preset before it in more than one "
                               "byte rising by one");
                }
            }
        }
    }
}

// A frame pattern: bytes as two hexadecimal digits each, "?" for a digit that may be anything,
// "SP" for the speed byte of the first parameter, "NN" for the first parameter itself and "N1"
// for the first parameter minus one.
struct FramePattern {
    // The name of the function as the line spells it, used as the key into the commands of a text.
    const char* name;
    int parameter;  // kNoParameter: every line of the name
    // Kept as a plain pointer, so the characters must outlive the pattern. String literals do, and
    // a pointer from c_str() is good for as long as its string is.
    const char* expected;
};

bool MatchesPattern(const std::vector<int>& bytes, int parameter, const char* pattern) {
    static const int kSpeedBytes[] = {0x0C, 0x18, 0x24, 0x30, 0x3F};  // speeds 1 to 5
    // One token stands for one byte, so the number of tokens also fixes the length of the frame. A
    // frame with one byte too many fails even when its beginning fits.
    const std::vector<std::string_view> tokens = Split(pattern, ' ');
    if (tokens.size() != bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        // -1 means that the token is no named one and is compared digit by digit. -2 marks a speed
        // outside 1 to 5 and, as no byte has that value, makes the match fail.
        int expected = -1;
        if (token == "SP") {
            expected = parameter >= 1 && parameter <= 5 ? kSpeedBytes[parameter - 1] : -2;
        } else if (token == "NN") {
            expected = parameter;
        } else if (token == "N1") {
            // Preset 1 is expected as byte 0 and preset 16 as byte 15.
            expected = parameter - 1;
        }
        if (expected != -1) {
            if (bytes[i] != expected) {
                return false;
            }
            continue;
        }
        // Compares the upper and the lower digit separately, so "0?" would fix just the upper one.
        // Pattern digits must be written in upper case, and a byte must lie between 0 and 255 to
        // stay inside the digit table.
        const char digits[] = "0123456789ABCDEF";
        if ((token[0] != '?' && digits[bytes[i] >> 4] != token[0]) ||
            (token[1] != '?' && digits[bytes[i] & 0xF] != token[1])) {
            return false;
        }
    }
    return true;
}

// Writes bytes in the notation of the patterns, for example "FF 01 00", so that a failure shows
// the stored frame and the expected one in the same form.
std::string HexList(const std::vector<int>& bytes) {
    std::string out;
    for (int byte : bytes) {
        out += (out.empty() ? "" : " ") + Hex(byte).substr(2);
    }
    return out;
}

// The command bytes of the published Pelco-D, Pelco-P, VISCA and 11-byte EyeView frames; the
// address and check bytes are checked above, and the idle axis of a Pelco-P move is left open.
TEST(BuiltInSet, PublishedProtocolLinesCarryTheirCommandBytes) {
    struct Family {
        std::vector<int> contents;
        std::vector<FramePattern> patterns;
    };
    // The stop frame is shared by the pan-tilt, zoom, focus and iris stops. The patterns hold
    // pointers into these two strings, so the strings must be declared before the table and
    // outlive it.
    const std::string kStopD = "FF ?? 00 00 00 00 ??";
    const std::string kStopP = "A0 ?? 00 00 00 00 AF ??";
    // Each family joins the content numbers that share one frame form with the patterns for its
    // functions. When a row is added or renumbered in the content table, these numbers have to
    // follow it.
    const std::vector<Family> families = {
        {{5, 10, 13, 16, 23, 27},  // Pelco-D
         {{"PANLEFT", kNoParameter, "FF ?? 00 04 SP 00 ??"},
          {"PANRIGHT", kNoParameter, "FF ?? 00 02 SP 00 ??"},
          {"TILTUP", kNoParameter, "FF ?? 00 08 00 SP ??"},
          {"TILTDOWN", kNoParameter, "FF ?? 00 10 00 SP ??"},
          {"MOVEUPLEFT", kNoParameter, "FF ?? 00 0C SP SP ??"},
          {"MOVEUPRIGHT", kNoParameter, "FF ?? 00 0A SP SP ??"},
          {"MOVEDOWNLEFT", kNoParameter, "FF ?? 00 14 SP SP ??"},
          {"MOVEDOWNRIGHT", kNoParameter, "FF ?? 00 12 SP SP ??"},
          {"PANTILTSTOP", 0, kStopD.c_str()},
          {"ZOOMIN", 1, "FF ?? 00 20 00 00 ??"},
          {"ZOOMOUT", 1, "FF ?? 00 40 00 00 ??"},
          {"ZOOMSTOP", 0, kStopD.c_str()},
          {"FOCUSIN", 1, "FF ?? 01 00 00 00 ??"},  // focus near
          {"FOCUSOUT", 1, "FF ?? 00 80 00 00 ??"},
          {"FOCUSSTOP", 0, kStopD.c_str()},
          {"IRISOPEN", 1, "FF ?? 02 00 00 00 ??"},
          {"IRISCLOSE", 1, "FF ?? 04 00 00 00 ??"},
          {"IRISSTOP", 0, kStopD.c_str()},
          {"PRESETSET", kNoParameter, "FF ?? 00 03 00 NN ??"},
          {"PRESETCLEAR", kNoParameter, "FF ?? 00 05 00 NN ??"},
          {"PRESETGOTO", kNoParameter, "FF ?? 00 07 00 NN ??"},
          {"ZOOMSPEED", kNoParameter, "FF ?? 00 25 00 ?? ??"}}},
        {{6, 11, 14, 17, 19, 24, 28},  // Pelco-P
         {{"PANLEFT", kNoParameter, "A0 ?? 00 04 SP ?? AF ??"},
          {"PANRIGHT", kNoParameter, "A0 ?? 00 02 SP ?? AF ??"},
          {"TILTUP", kNoParameter, "A0 ?? 00 08 ?? SP AF ??"},
          {"TILTDOWN", kNoParameter, "A0 ?? 00 10 ?? SP AF ??"},
          {"MOVEUPLEFT", kNoParameter, "A0 ?? 00 0C SP SP AF ??"},
          {"MOVEUPRIGHT", kNoParameter, "A0 ?? 00 0A SP SP AF ??"},
          {"MOVEDOWNLEFT", kNoParameter, "A0 ?? 00 14 SP SP AF ??"},
          {"MOVEDOWNRIGHT", kNoParameter, "A0 ?? 00 12 SP SP AF ??"},
          {"PANTILTSTOP", 0, kStopP.c_str()},
          {"ZOOMIN", 1, "A0 ?? 00 20 00 00 AF ??"},
          {"ZOOMOUT", 1, "A0 ?? 00 40 00 00 AF ??"},
          {"ZOOMSTOP", 0, kStopP.c_str()},
          {"FOCUSIN", 1, "A0 ?? 02 00 00 00 AF ??"},  // focus near
          {"FOCUSOUT", 1, "A0 ?? 01 00 00 00 AF ??"},
          {"FOCUSSTOP", 0, kStopP.c_str()},
          {"IRISOPEN", 1, "A0 ?? 04 00 00 00 AF ??"},
          {"IRISCLOSE", 1, "A0 ?? 08 00 00 00 AF ??"},
          {"IRISSTOP", 0, kStopP.c_str()},
          {"PRESETSET", kNoParameter, "A0 ?? 00 03 00 NN AF ??"},
          {"PRESETCLEAR", kNoParameter, "A0 ?? 00 05 00 NN AF ??"},
          {"PRESETGOTO", kNoParameter, "A0 ?? 00 07 00 NN AF ??"},
          {"ZOOMSPEED", kNoParameter, "A0 ?? 00 25 00 ?? AF ??"}}},
        {{1, 2, 18, 21},  // VISCA
         {{"PANLEFT", kNoParameter, "81 01 06 01 ?? ?? 01 03 FF"},
          {"PANRIGHT", kNoParameter, "81 01 06 01 ?? ?? 02 03 FF"},
          {"TILTUP", kNoParameter, "81 01 06 01 ?? ?? 03 01 FF"},
          {"TILTDOWN", kNoParameter, "81 01 06 01 ?? ?? 03 02 FF"},
          {"MOVEUPLEFT", kNoParameter, "81 01 06 01 ?? ?? 01 01 FF"},
          {"MOVEUPRIGHT", kNoParameter, "81 01 06 01 ?? ?? 02 01 FF"},
          {"MOVEDOWNLEFT", kNoParameter, "81 01 06 01 ?? ?? 01 02 FF"},
          {"MOVEDOWNRIGHT", kNoParameter, "81 01 06 01 ?? ?? 02 02 FF"},
          {"PANTILTSTOP", 0, "81 01 06 01 ?? ?? 03 03 FF"},
          {"PANTILTHOME", 0, "81 01 06 04 FF"},
          {"ZOOMSTOP", 0, "81 01 04 07 00 FF"},
          {"FOCUSIN", 1, "81 01 04 08 03 FF"},  // focus near
          {"FOCUSOUT", 1, "81 01 04 08 02 FF"},
          {"FOCUSSTOP", 0, "81 01 04 08 00 FF"},
          {"FOCUSAUTO", 1, "81 01 04 38 02 FF"},
          {"FOCUSAUTO", 0, "81 01 04 38 03 FF"},
          {"IRISOPEN", 1, "81 01 04 0B 02 FF"},
          {"IRISCLOSE", 1, "81 01 04 0B 03 FF"},
          {"BLC", 1, "81 01 04 33 02 FF"},
          {"BLC", 0, "81 01 04 33 03 FF"},
          {"PRESETSET", kNoParameter, "81 01 04 3F 01 N1 FF"},  // memories count from 0
          {"PRESETGOTO", kNoParameter, "81 01 04 3F 02 N1 FF"},
          {"PRESETCLEAR", kNoParameter, "81 01 04 3F 00 N1 FF"}}},
        {{8, 9, 36},  // the 11-byte frame of the EyeView and VIDO texts
         {{"PANLEFT", kNoParameter, "A0 ?? 00 00 04 ?? 00 00 FF AF ??"},
          {"PANRIGHT", kNoParameter, "A0 ?? 00 00 02 ?? 00 00 FF AF ??"},
          {"TILTUP", kNoParameter, "A0 ?? 00 00 08 00 ?? 00 FF AF ??"},
          {"TILTDOWN", kNoParameter, "A0 ?? 00 00 10 00 ?? 00 FF AF ??"},
          {"MOVEUPLEFT", kNoParameter, "A0 ?? 00 00 0C ?? ?? 00 FF AF ??"},
          {"MOVEUPRIGHT", kNoParameter, "A0 ?? 00 00 0A ?? ?? 00 FF AF ??"},
          {"MOVEDOWNLEFT", kNoParameter, "A0 ?? 00 00 14 ?? ?? 00 FF AF ??"},
          {"MOVEDOWNRIGHT", kNoParameter, "A0 ?? 00 00 12 ?? ?? 00 FF AF ??"},
          {"PANTILTSTOP", 0, "A0 ?? 00 00 00 00 00 00 FF AF ??"},
          {"ZOOMIN", kNoParameter, "A0 ?? 00 00 20 00 00 ?? FF AF ??"},
          {"ZOOMOUT", kNoParameter, "A0 ?? 00 00 40 00 00 ?? FF AF ??"},
          {"ZOOMSTOP", 0, "A0 ?? 00 00 00 00 00 00 FF AF ??"},
          {"FOCUSIN", 1, "A0 ?? 00 02 00 00 00 00 FF AF ??"},  // focus near
          {"FOCUSOUT", 1, "A0 ?? 00 01 00 00 00 00 FF AF ??"},
          {"FOCUSSTOP", 0, "A0 ?? 00 00 00 00 00 00 FF AF ??"},
          {"IRISOPEN", 1, "A0 ?? 00 10 00 00 00 00 FF AF ??"},  // brighter
          {"IRISCLOSE", 1, "A0 ?? 00 08 00 00 00 00 FF AF ??"},
          {"IRISSTOP", 0, "A0 ?? 00 00 00 00 00 00 FF AF ??"}}},
    };
    for (const Family& family : families) {
        for (int content : family.contents) {
            for (const std::string& name : Row(content).texts) {
                const CProtocol* protocol = Loaded(name);
                // Fatal, so a text that does not load ends the whole test here and the remaining
                // contents are not looked at.
                ASSERT_NE(protocol, nullptr) << name;
                Faults faults(name);
                const auto commands = PlainCommands(*protocol);
                for (const FramePattern& pattern : family.patterns) {
                    const auto found = commands.find(pattern.name);
                    // Not every text of a family has every function. Whether a line should be
                    // there at all is decided by the test of sections against the content rows.
                    if (found == commands.end()) {
                        continue;
                    }
                    for (const auto& [parameter, bytes] : found->second) {
                        const bool sameParameter =
                            pattern.parameter == kNoParameter || pattern.parameter == parameter;
                        // The two lines without their separator are read with parameter 10 instead
                        // of 1, so no pattern can judge them. The rule covers every name, so
                        // preset 10 is passed over too.
                        // PresetLinesDifferInOnePresetByteRisingByOne still compares it with its
                        // neighbours.
                        const bool lacksSeparator = parameter == 10;  // as "MOVEUPLEFT; 1 0;"
                        if (sameParameter && !lacksSeparator &&
                            !MatchesPattern(bytes, parameter, pattern.expected)) {
                            faults.Add(std::string(pattern.name) + " " + std::to_string(parameter) +
                                       ": " + HexList(bytes) + ", not " + pattern.expected);
                        }
                    }
                }
            }
        }
    }
}

// The printable text that a line's bytes frame between STX (0x02) and ETX (0x03); empty when
// they are not so framed.
std::string FramedText(const CProtocol& protocol, LineId id) {
    std::string_view list;
    // A line without a byte list gives an empty text, which then fails to match whatever the
    // caller expects.
    if (!protocol.CommandTextOf(id, list)) {
        return {};
    }
    // A speed item is read at speed 0: its mask alone ("P_SP|0x30" is the digit 0).
    std::vector<int> bytes;
    for (std::string_view item : Split(list, ',')) {
        const std::optional<velandrix::SpeedItem> speed = velandrix::ReadSpeedItem(item);
        // The item is either a speed item, of which the mask alone is used, or a plain byte, which
        // is read through a list with one element.
        bytes.push_back(speed ? speed->mask : BytesOf({item}).front());
    }
    // The size is tested first because front() and back() need at least one element, and the two
    // frame bytes must be two separate ones.
    if (bytes.size() < 2 || bytes.front() != 0x02 || bytes.back() != 0x03) {
        return {};
    }
    std::string text;
    // Runs over the bytes between the first and the last, so the two frame bytes do not appear in
    // the result.
    for (std::size_t i = 1; i + 1 < bytes.size(); ++i) {
        // One character outside the printable range makes the whole text empty, so a damaged byte
        // cannot pass as a shorter text.
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) {
            return {};
        }
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

// The command texts of PANASONIC_PANASONIC, from their unit address on: "?" for a character that
// may be anything, "%N1" for the first parameter minus one in two hexadecimal digits.
TEST(BuiltInSet, PanasonicLinesCarryThePublishedCodes) {
    // The same structure as for the byte frames, but here the expected value is text, compared
    // character by character. The speed characters of the moving commands are left open with "?".
    const std::vector<FramePattern> patterns = {
        {"PANLEFT", kNoParameter, "AD01;GCF:2021368:2022??0"},
        {"PANRIGHT", kNoParameter, "AD01;GCF:202136C:2022??0"},
        {"TILTUP", kNoParameter, "AD01;GCF:202136A:2022??0"},
        {"TILTDOWN", kNoParameter, "AD01;GCF:202136E:2022??0"},
        {"MOVEUPLEFT", kNoParameter, "AD01;GCF:2021369:2022??0"},
        {"MOVEUPRIGHT", kNoParameter, "AD01;GCF:202136B:2022??0"},
        {"MOVEDOWNLEFT", kNoParameter, "AD01;GCF:202136F:2022??0"},
        {"MOVEDOWNRIGHT", kNoParameter, "AD01;GCF:202136D:2022??0"},
        {"PANTILTSTOP", 0, "AD01;GCF:2021364:2022??0"},
        {"ZOOMIN", 1, "AD01;GC7:2021228"},
        {"ZOOMOUT", 1, "AD01;GC7:202122C"},
        {"ZOOMSTOP", 0, "AD01;GC7:2021224"},
        {"FOCUSIN", 1, "AD01;GC7:202122E"},  // focus near
        {"FOCUSOUT", 1, "AD01;GC7:202122A"},
        {"FOCUSSTOP", 0, "AD01;GC7:2021224"},
        {"IRISOPEN", 1, "AD01;GC7:0021002"},
        {"IRISCLOSE", 1, "AD01;GC7:0021003"},
        {"IRISSTOP", 0, "AD01;GC7:0021004"},
        {"PRESETGOTO", kNoParameter, "AD01;GCF:2021400:2022%N10"},
        {"OSDON", 0, "AD01;GC7:0021940"},
        {"OSDOFF", 0, "AD01;GC7:0021941"},
        {"OSDUP", 0, "AD01;GC7:0021942"},
        {"OSDRIGHT", 0, "AD01;GC7:0021943"},
        {"OSDDOWN", 0, "AD01;GC7:0021944"},
        {"OSDLEFT", 0, "AD01;GC7:0021945"},
        {"OSDENTER", 0, "AD01;GC7:002194A"},
    };
    const CProtocol* protocol = Loaded("PANASONIC_PANASONIC");
    ASSERT_NE(protocol, nullptr);
    Faults faults("PANASONIC_PANASONIC");
    // Counts every line that a pattern applies to, so the test can tell at the end whether lines
    // were missing.
    int matched = 0;
    for (const FramePattern& pattern : patterns) {
        // The name is looked for in all sections, so this test does not depend on where a function
        // stands. The vocabulary test checks that.
        for (const CCategory& section : protocol->Sections()) {
            for (const CAttribute& attribute : section.Attributes()) {
                if (attribute.Name() != pattern.name) {
                    continue;
                }
                for (LineId id : attribute.Lines()) {
                    const std::string_view line = protocol->Line(id);
                    const int parameter = FirstParameter(line);
                    if (pattern.parameter != kNoParameter && pattern.parameter != parameter) {
                        continue;
                    }
                    // A copy, because the preset number is written into it separately for each
                    // line.
                    std::string expected = pattern.expected;
                    const std::size_t mark = expected.find("%N1");
                    if (mark != std::string::npos) {
                        // Replaces the three characters of the mark by two digits. Preset 17 gives
                        // 16, which is 0x10, so the end of the text becomes "2022100": the last 0
                        // belongs to the pattern and stays.
                        expected.replace(mark, 3, Hex(parameter - 1).substr(2));
                    }
                    const std::string text = FramedText(*protocol, id);
                    // The sizes are compared first because std::equal, in this form, reads as many
                    // characters from the expected text as the found one has.
                    const bool matches =
                        text.size() == expected.size() &&
                        std::equal(text.begin(), text.end(), expected.begin(),
                                   [](char t, char e) { return e == '?' || t == e; });
                    // Raised before the result is looked at, so a line with a wrong code is
                    // reported as a fault and does not also upset the count.
                    ++matched;
                    if (!matches) {
                        faults.Add(std::string(line) + ", not " + expected);
                    }
                }
            }
        }
    }
    // The terms add up to 89 lines. The count catches a function that has lost lines or been
    // renamed, for which the loops above would find nothing and report nothing.
    EXPECT_EQ(matched, 20 + 21 + 3 + 3 + 3 + 32 + 7);
}

// Each macro is printable ASCII "[...c]" whose check letter c is "A" plus the sum of the codes
// between the brackets before it, modulo 26.
TEST(BuiltInSet, MacroLinesCarryTheirCheckLetters) {
    const CProtocol* protocol = Loaded("VIDEOTEC_MACRO");
    ASSERT_NE(protocol, nullptr);
    // Every byte line of the text is taken as a macro, without filtering, so the count at the end
    // covers the whole text.
    int macros = 0;
    for (const ByteLine& line : ByteLines(*protocol)) {
        ++macros;
        std::string macro;
        for (int byte : BytesOf(line.items)) {
            macro += static_cast<char>(byte);
        }
        int sum = 0;
        // Leaves out the opening bracket at the front and the last two characters, the check
        // letter and the closing bracket. Writing i + 2 on the left avoids subtracting from an
        // unsigned size, which would wrap for a very short macro.
        for (std::size_t i = 1; i + 2 < macro.size(); ++i) {
            sum += static_cast<unsigned char>(macro[i]);
        }
        const bool framed = macro.size() >= 3 && macro.front() == '[' && macro.back() == ']';
        // The frame test comes first and protects the index. For "[TM1KA1MXUp1E]" the codes
        // between "[" and "E" add up to 810, which leaves 4 after division by 26, and "A" plus 4
        // is "E".
        EXPECT_TRUE(framed && macro[macro.size() - 2] == 'A' + sum % 26)
            << line.line << " spells " << macro;
    }
    // Fixes the number of macros, since the loop alone would also pass for a text that had lost
    // some of them.
    EXPECT_EQ(macros, 156);
}

// ---- 4. File form and names ----

TEST(BuiltInSet, TextsAreAsciiWithCrLfLineEndsAndACommentHeader) {
    for (const Text& text : AllTexts()) {
        const std::string_view bytes = RawText(text.name);
        // The check has to come before bytes[0] is read, since a name that is not in the set gives
        // an empty view.
        if (bytes.empty()) {
            ADD_FAILURE() << text.name << " is not in the set";
            continue;
        }
        Faults faults(text.name);
        if (bytes[0] != '#') {
            faults.Add("the text does not begin with a comment line");
        }
        std::size_t lineNumber = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            const std::string where = "line " + std::to_string(lineNumber);
            if (c == '\n') {
                // The test for i == 0 keeps a line feed at the very beginning from reading the
                // byte before the text.
                if (i == 0 || bytes[i - 1] != '\r') {
                    faults.Add(where + " ends in a line feed without a carriage return");
                }
                // Raised at the line feed alone, so a CR LF pair counts as one line end. The start
                // of the next line is the byte after the line feed.
                ++lineNumber;
                lineStart = i + 1;
            } else if (c == '\r') {
                if (i + 1 == bytes.size() || bytes[i + 1] != '\n') {
                    faults.Add(where + " holds a carriage return without a line feed");
                }
            } else if (c != '\t' && (c < 0x20 || c > 0x7E)) {
                faults.Add(where + " holds the byte " + Hex(c));
            }
            // True for the last character before a line end or before the end of the text, so the
            // length is measured once per line and without its CR LF.
            const bool lineEnds =
                i + 1 == bytes.size() || bytes[i + 1] == '\r' || bytes[i + 1] == '\n';
            // i + 1 - lineStart is the number of characters up to and including this one. A line
            // of 1023 characters passes and one of 1024 fails. An empty line has no such character
            // and is not measured.
            if (c != '\r' && c != '\n' && lineEnds && i + 1 - lineStart > 1023) {
                faults.Add(where + " is " + std::to_string(i + 1 - lineStart) + " characters long");
            }
        }
    }
}

TEST(BuiltInSet, PelcoPEndsWithItsPrivacyLineAndNoLineBreak) {
    const std::string_view bytes = RawText("PELCO_PELCO-P");
    // Takes what follows the last line feed. If there were none, npos would wrap to 0 and the
    // whole text would be taken.
    const std::string_view last = bytes.substr(bytes.rfind('\n') + 1);
    std::string cleaned;
    // Blanks and tabs are removed first, so the test fixes the content of the line and not its
    // layout.
    std::copy_if(last.begin(), last.end(), std::back_inserter(cleaned),
                 [](char c) { return c != ' ' && c != '\t'; });
    EXPECT_EQ(cleaned, "SETPRIVACY;1;0;0xA0,0x00,0x00,0x03,0x00,0x53,0xAF,0x00");
    // A line break at the end would leave nothing after it. This gives that case a message of its
    // own beside the failed comparison above.
    EXPECT_FALSE(last.empty()) << "the text ends with a line break";
}

std::string Recased(const std::string& name, bool upper) {
    std::string out = name;
    for (char& c : out) {
        // toupper and tolower need a value in the range of unsigned char, and return an int that
        // has to be turned back into a char.
        const int u = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return out;
}

// Writes even places in upper case and odd ones in lower case, counting from 0: "abcd" becomes
// "AbCd". The result differs from both plain spellings, so a lookup that merely tries all upper
// and all lower case would not find it.
std::string Alternating(const std::string& name) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int c = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(i % 2 ? std::tolower(c) : std::toupper(c));
    }
    return out;
}

// Gathers the names from both sources, the vendor table and the definition index, and checks for
// each that four spellings parse and lead to the same stored text.
TEST(BuiltInSet, EveryCatalogueNameLoadsInAnyLetterCase) {
    std::vector<std::string> names;
    for (const velandrix::VendorRow& row : velandrix::kVendorTable) {
        for (std::size_t i = 0; i < row.ProtocolCount(); ++i) {
            // Joins vendor and protocol with an underscore, the form in which the texts are named.
            names.push_back(std::string(row.vendor) + "_" + std::string(row.protocols[i]));
        }
    }
    // Both ends are included, so the indices 4 to 55 give 52 names.
    for (int32_t index = 4; index <= 55; ++index) {
        names.emplace_back(velandrix::DefinitionOfIndex(index));
    }
    ASSERT_EQ(names.size(), 54u + 52u);
    for (const std::string& name : names) {
        // The stored names are in upper case and RowOf compares exactly, so the name has to be
        // converted before it is looked up.
        const std::string stored = Recased(name, true);
        EXPECT_NO_THROW(RowOf(stored)) << name << " names no text of the content rows";
        for (const std::string& spelling :
             {name, stored, Recased(name, false), Alternating(name)}) {
            // Parses into a new object each time instead of using the cache, so each spelling has
            // to succeed by itself.
            CProtocol protocol;
            EXPECT_TRUE(protocol.ParseBuiltIn(spelling)) << spelling;
            const velandrix::BuiltInText* text = velandrix::FindBuiltInText(spelling);
            // Loading alone would not show that a spelling leads to the right text, so the name of
            // the text found is compared too. The pointer is tested first.
            EXPECT_TRUE(text && text->Name() == stored) << spelling << " finds another text";
        }
    }
}

// ---- 5. Irregular lines and lines that the set fixes ----

TEST(BuiltInSet, PanelListsOfTheKamproAndCommaEndedTexts) {
    // The expected list starts with the number of items, followed by their names. Contents 13 and
    // 16 show that a comma at the end of the PANEL line adds nothing: five names and the count 5.
    const std::vector<std::pair<int, const char*>> cases = {
        {3, "3,ZOOM,FOCUS,OSD"},
        {4, "0"},  // no PANEL line
        {13, "5,PANTILT,MOVE,ZOOM,FOCUS,PRESET"},
        {16, "5,PANTILT,MOVE,ZOOM,FOCUS,PRESET"},
    };
    for (const auto& [content, list] : cases) {
        // Every text of the row is tested, not just its first, since the function under test reads
        // the parsed protocol of each.
        for (const std::string& name : Row(content).texts) {
            const CProtocol* protocol = Loaded(name);
            ASSERT_NE(protocol, nullptr) << name;
            EXPECT_EQ(velandrix::PanelListText(*protocol), list) << name;
        }
    }
}

TEST(BuiltInSet, IrregularLinesStandAsWritten) {
    // kLine compares the whole stored line, kBeginning just its start, and kNoBytes requires that
    // the line exists while the lookup of its command text fails.
    enum class Form { kLine, kBeginning, kNoBytes };
    struct Case {
        std::vector<const char*> texts;
        const char* name;
        int parameter;
        Form form;
        const char* expected;  // the stored line or its beginning
    };
    // These lines are kept with their irregular form on purpose, so tidying one of them up fails
    // this test. In "00xFF" the first "0x" begins at the second character, so the lookup still
    // gives a list that starts with 0xFF, as CommandTextsTheSetFixes checks.
    const std::vector<Case> cases = {
        {{"DM-4401_PELCO-D"},
         "FOCUSSTOP",
         0,
         Form::kLine,
         "FOCUSSTOP;0;0;00xFF,0x01,0x00,0x00,0x00,0x00,0x01"},
        {{"PELCO_PELCO-D"}, "FOCUSSTOP", 0, Form::kBeginning, "FOCUSSTOP;0;0;00xFF,"},
        {{"DM-4401_PELCO-D", "MESSOA_PELCO-D", "PELCO_PELCO-D"},
         "PRESETTOUR",
         1,
         Form::kBeginning,
         "PRESETTOUR;1;0;0;0x"},
        {{"DM-4403_DYNACOLOR", "DM-4404_DYNACOLOR", "DYNACOLOR_DYNACOLOR", "DM-4405_DYNACOLOR"},
         "PATTERNTOUR",
         1,
         Form::kBeginning,
         "PATTERNTOUR;1;0;0;0x"},
        {{"DM-4401_VCL", "MESSOA_VCL", "VCL_VCL"}, "ZOOMIN", 2, Form::kNoBytes, nullptr},
        {{"DM-4401_VCL", "MESSOA_VCL", "VCL_VCL"}, "ZOOMIN", 3, Form::kNoBytes, nullptr},
        {{"DM-4401_VCL", "MESSOA_VCL", "VCL_VCL"}, "ZOOMIN", 4, Form::kNoBytes, nullptr},
        {{"DM-4401_VCL", "MESSOA_VCL", "VCL_VCL"}, "ZOOMIN", 5, Form::kNoBytes, nullptr},
        {{"LILIN_LILIN"}, "ZOOMIN", 0, Form::kNoBytes, nullptr},
        {{"GE_KALATEL"}, "PRESETTOUR", 1, Form::kNoBytes, nullptr},
        {{"TOA_TOA"}, "MOVEUPLEFT", 1, Form::kNoBytes, nullptr},
        {{"TOA_TOA"}, "MOVEUPRIGHT", 1, Form::kNoBytes, nullptr},
        {{"TOA_TOA"}, "MOVEDOWNLEFT", 1, Form::kNoBytes, nullptr},
        {{"TOA_TOA"}, "MOVEDOWNRIGHT", 1, Form::kNoBytes, nullptr},
        {{"PANASONIC_PANASONIC"},
         "OSDSPECIAL:0",
         0,
         Form::kLine,
         "OSDSPECIAL:0;0;0x02,0x41,0x44,0x30,0x31,0x3B,0x47,0x43,0x37,0x3A,0x30,0x30,0x32,0x31,"
         "0x39,0x34,0x43,0x03"},
    };
    for (const Case& c : cases) {
        for (const char* name : c.texts) {
            const CProtocol* protocol = Loaded(name);
            ASSERT_NE(protocol, nullptr) << name;
            const std::string what =
                std::string(name) + ", " + c.name + " " + std::to_string(c.parameter);
            std::string_view line;
            // The line must be found in all three forms. For kNoBytes this separates a line that
            // has no byte list from one that is missing, for which the later lookup would fail as
            // well.
            ASSERT_TRUE(protocol->FindLine(c.name, c.parameter, line)) << what;
            // A string_view must not be built from a null pointer, so cases without an expected
            // text use an empty one.
            const std::string_view expected = c.expected ? c.expected : "";
            std::string_view text;
            switch (c.form) {
                case Form::kLine:
                    EXPECT_EQ(line, expected) << what;
                    break;
                case Form::kBeginning:
                    // Cuts the stored line to the length of the expected beginning, so whatever
                    // follows may be anything. A line that is shorter than that fails.
                    EXPECT_EQ(line.substr(0, expected.size()), expected) << what;
                    break;
                case Form::kNoBytes:
                    EXPECT_FALSE(protocol->GetCommandText(c.name, c.parameter, text))
                        << what << ": " << line;
                    break;
            }
        }
    }
}

// Every command of PANASONIC_PANASONIC is text between STX and ETX that begins with the unit
// address of camera 1.
TEST(BuiltInSet, PanasonicCommandsAreTextBetweenStxAndEtx) {
    const CProtocol* protocol = Loaded("PANASONIC_PANASONIC");
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->CommandType(), 0);
    int lines = 0;
    // Starts after the attributes, which are no commands. The irregular OSDSPECIAL:0 line is not
    // left out here, so it has to begin with the address like the others.
    for (std::size_t i = 1; i < protocol->Sections().size(); ++i) {
        for (const CAttribute& attribute : protocol->Sections()[i].Attributes()) {
            for (LineId id : attribute.Lines()) {
                ++lines;
                // FramedText gives an empty text when the frame is broken, and substr(0, 5) of
                // that is empty as well, so such a line fails here without a test of its own.
                EXPECT_EQ(FramedText(*protocol, id).substr(0, 5), "AD01;") << protocol->Line(id);
            }
        }
    }
    // Guards against lines that have vanished, which the loop could not notice.
    EXPECT_EQ(lines, 173);
}

// Keeps the odd ending of the lines in the OSD section as it is. The lookup cuts a byte list at
// the first ";" after it, so this ending does not become part of a command.
TEST(BuiltInSet, PiximOsdLinesEndInThreeSemicolons) {
    const CProtocol* protocol = Loaded("PIXIM_PIXIM");
    ASSERT_NE(protocol, nullptr);
    int lines = 0;
    for (const CCategory& section : protocol->Sections()) {
        for (const CAttribute& attribute : section.Attributes()) {
            for (LineId id : attribute.Lines()) {
                const std::string_view line = protocol->Line(id);
                if (section.Name() == "OSD") {
                    ++lines;
                    // Finds the last character that is no ";". The rest after it must be exactly
                    // three long, so two or four separators fail as well.
                    const std::size_t end = line.find_last_not_of(';');
                    EXPECT_EQ(line.substr(end + 1), ";;;") << line;
                }
            }
        }
    }
    EXPECT_EQ(lines, 8);
}

TEST(BuiltInSet, NicecamKeepsItsChecksumCommentedOut) {
    const CProtocol* protocol = Loaded("NICECAM_NICECAM");
    ASSERT_NE(protocol, nullptr);
    std::string_view line;
    // The parser must not see a CHECKSUM line. If the comment sign were removed, the library would
    // start to compute a check byte for this text.
    EXPECT_FALSE(protocol->FindFirstLine("CHECKSUM", line)) << line;
    std::string cleaned;
    // A comment does not appear in the parsed model, so it has to be looked for in the raw bytes.
    // Removing blanks, tabs and carriage returns makes the search independent of the layout.
    for (char c : RawText("NICECAM_NICECAM")) {
        if (c != ' ' && c != '\t' && c != '\r') {
            cleaned += c;
        }
    }
    // The line feeds at both ends make sure that the rule fills a whole line and begins with the
    // comment sign.
    EXPECT_NE(cleaned.find("\n#CHECKSUM;$B11=-$B2-$B3-$B4-$B5-$B6-$B7-$B8-$B9\n"),
              std::string::npos);
}

// Command texts that the set fixes, as the lookups give them.
TEST(BuiltInSet, CommandTextsTheSetFixes) {
    struct Case {
        // All texts in this list must give the same command text, so one case covers several texts
        // that share a line.
        std::vector<const char*> texts;
        const char* name;
        int parameter;
        // The exact list the lookup has to return. Placeholders such as P_H1 stay in it as they
        // are, since the lookup does not fill them in.
        const char* text;
    };
    const std::vector<const char*> kDynaColor = {"DM-4403_DYNACOLOR", "DM-4404_DYNACOLOR",
                                                 "DYNACOLOR_DYNACOLOR", "DM-4405_DYNACOLOR"};
    // The check bytes in the first entries can be worked out by hand: for
    // 0xFF,0x01,0x00,0x04,0x0C,0x00 the sum without the first byte is 0x01 + 0x04 + 0x0C = 0x11.
    // With speed 3 the 0x0C becomes 0x24 and the sum 0x29.
    const std::vector<Case> cases = {
        {{"PELCO_PELCO-D"}, "PANLEFT", 1, "0xFF,0x01,0x00,0x04,0x0C,0x00,0x11"},
        {{"PELCO_PELCO-D"}, "PANLEFT", 3, "0xFF,0x01,0x00,0x04,0x24,0x00,0x29"},
        {{"PELCO_PELCO-D"}, "TILTUP", 5, "0xFF,0x01,0x00,0x08,0x00,0x3F,0x48"},
        {{"PELCO_PELCO-D"}, "PANTILTSTOP", 0, "0xFF,0x01,0x00,0x00,0x00,0x00,0x01"},
        {{"PELCO_PELCO-D"}, "ZOOMIN", 1, "0xFF,0x01,0x00,0x20,0x00,0x00,0x21"},
        {{"PELCO_PELCO-D"}, "PRESETSET", 16, "0xFF,0x01,0x00,0x03,0x00,0x10,0x14"},
        {{"PELCO_PELCO-D"}, "PRESETGOTO", 32, "0xFF,0x01,0x00,0x07,0x00,0x20,0x28"},
        {{"PELCO_PELCO-D"}, "SETABSOLUTEZ", 0, "0xFF,0x01,0x00,0x4F,Z_HI,Z_LO,SUM"},
        {{"PELCO_PELCO-D"}, "ABSZOOM", 51, "0xFB,0x04"},
        {{"PELCO_PELCO-D"}, "ABSZOOM", 100, "0xF6,0x09"},
        {{"DM-4401_PELCO-D"}, "FOCUSSTOP", 0, "0xFF,0x01,0x00,0x00,0x00,0x00,0x01"},
        {{"GE_KALATEL"}, "PANLEFT", 1, "0xFF,0x09,0x09,0x14,0xFE,0xFE,0x00,0x01,0x00,0x00,0xDD"},
        {{"EYEVIEW_EYEVIEW-V1"},
         "PANRIGHT",
         1,
         "0xA0,0x01,0x00,0x00,0x02,0x08,0x00,0x00,0xFF,0xAF,0x00"},
        {{"TOA_TOA"}, "PANLEFT", 1, "0xF1,0x00,0x00,0x02,0x08,0x00,0x00"},
        {{"PELCO_PELCO-P-V2"}, "PANLEFT", 1, "0xA0,0x00,0x00,0x04,0x0C,0x3F,0xAF,0x00"},
        {{"SONY_VISCA"}, "PANLEFT", 1, "0x81,0x01,0x06,0x01,0x01,0x00,0x01,0x03,0xFF"},
        {{"SONY_VISCA"}, "BLC", 1, "0x81,0x01,0x04,0x33,0x02,0xFF"},
        {{"SONY_VISCA"}, "BLC", 0, "0x81,0x01,0x04,0x33,0x03,0xFF"},
        {{"RQ-3301_VISCA", "RQ-3302_VISCA", "SONY_VISCA"},
         "SETABSOLUTEPT",
         0,
         "0x81,0x01,0x06,0x02,0x18,0x14,P_H1,P_H2,P_L1,P_L2,T_H1,T_H2,T_L1,T_L2,0xFF"},
        {{"SONY_VISCA"},
         "SETRELATIVE",
         0,
         "0x81,0x01,0x06,0x03,0x18,0x14,P_H1,P_H2,P_L1,P_L2,T_H1,T_H2,T_L1,T_L2,0xFF"},
        {{"RQ-3301_VISCA", "RQ-3302_VISCA", "SONY_VISCA"},
         "REQUESTABSOLUTEPTZ",
         0,
         "0x81,0x09,0x06,0x12,0xFF"},
        {kDynaColor, "SETABSOLUTEPTZ", 0, "0x01,0x00,0xC2,P_LO,P_HI,T_LO,T_HI,Z_LO,Z_HI,CHEK"},
        {kDynaColor, "SETABSOLUTEPT", 0, "0x01,0x00,0xC0,P_LO,P_HI,T_LO,T_HI,CHEK"},
        {kDynaColor, "REQUESTABSOLUTEPTZ", 0, "0x01,0x00,0xC3,0x00,0x00,0x00,0x00,0x00,0x00,CHEK"},
        {kDynaColor, "GETABSOLUTEPAN", 0, "0x00,0x01,0x09,P_LO,P_HI,CHEK"},
        {kDynaColor, "GETABSOLUTETILT", 0, "0x00,0x01,0x0A,T_LO,T_HI,CHEK"},
        {kDynaColor, "GETABSOLUTEZOOM", 0, "0x00,0x01,0xB2,Z_LO,Z_HI,CHEK"},
        {kDynaColor, "ABSZOOM", 1, "0x00,0x00"},
        {kDynaColor, "ABSZOOM", 19, "0xBC,0x3D"},
        {{"VIDEOTEC_MACRO"},
         "TILTUP",
         1,
         "0x5B,0x54,0x4D,0x31,0x4B,0x41,0x31,0x4D,0x58,0x55,0x70,0x31,0x45,0x5D"},
    };
    for (const Case& c : cases) {
        for (const char* name : c.texts) {
            const CProtocol* protocol = Loaded(name);
            ASSERT_NE(protocol, nullptr) << name;
            std::string_view text;
            // Lookup and comparison stand in one condition, so a missing line and a wrong text
            // give the same kind of failure. The message prints the text that was found.
            EXPECT_TRUE(protocol->GetCommandText(c.name, c.parameter, text) && text == c.text)
                << name << ", " << c.name << " " << c.parameter << ": " << text;
        }
    }
}

// Commands that the set fixes for an address of its own, as stored for address 1: the check
// byte either computed for address 1 or 0x00 for the library to fill.
TEST(BuiltInSet, CommandsTheSetFixesStandForAddressOne) {
    struct Case {
        const char* text;
        const char* name;
        int parameter;
        std::vector<int> bytes;  // the command for address 1
    };
    // In the first case the check byte is the sum 0x01 + 0x25 + 0x02 = 0x28. The bytes are written
    // out complete, so a stored line that leaves its check byte at 0 has to be filled before the
    // comparison.
    const std::vector<Case> cases = {
        {"PELCO_PELCO-D", "ZOOMSPEED", 3, {0xFF, 0x01, 0x00, 0x25, 0x00, 0x02, 0x28}},
        {"DYNACOLOR_DYNACOLOR", "PANLEFT", 1, {0x01, 0x00, 0x18, 0x01, 0x01, 0x19}},
        {"SAMSUNG_SAMSUNG", "PANLEFT", 1, {0xA0, 0x00, 0x01, 0x01, 0x00, 0x01, 0x08, 0x00, 0xF4}},
    };
    for (const Case& c : cases) {
        const CProtocol* protocol = Loaded(c.text);
        ASSERT_NE(protocol, nullptr) << c.text;
        std::string_view text;
        ASSERT_TRUE(protocol->GetCommandText(c.name, c.parameter, text)) << c.text << " " << c.name;
        // Reads the command text as plain bytes without checking the items, so this test suits
        // lines without placeholders or speed items.
        std::vector<int> stored = BytesOf(Split(text, ','));
        std::size_t position = 0;
        int check = 0;
        ASSERT_TRUE(CheckByte(builtin_set::ChecksumForms().at(RowOf(c.text).key.checksumForm),
                              stored, position, check));
        // Must hold before the byte is indexed below. The position counts from 1, so it may equal
        // the number of bytes.
        ASSERT_LE(position, stored.size()) << c.text;
        // Just a 0 is filled in. A check byte that is already stored stays untouched and is
        // compared as it stands, so a wrong one is not covered up by the computed value.
        if (stored[position - 1] == 0) {
            stored[position - 1] = check;
        }
        EXPECT_EQ(stored, c.bytes)
            << c.text << ", " << c.name << " " << c.parameter << ": " << text;
    }
}

}  // namespace
