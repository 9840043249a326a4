#include "definition/protocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/attribute_names.h"
#include "base/text_numbers.h"
#include "catalogue/builtin_texts.h"
#include "definition/definition_reader.h"

namespace velandrix {
namespace {

// The key of a line for a lookup by name and first parameter.
uint64_t ParameterHash(uint64_t nameHash, int32_t parameter) {
    // The parameter goes through uint32_t so that a negative one is not sign-extended. Two keys
    // with the same hash cost only extra probes, since the matchers compare the name and the
    // parameter themselves.
    uint64_t h = nameHash ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(parameter)) * 0x9e3779b97f4a7c15ull);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// The first ";" of `line` from `from` on. The fields before it are a few characters long, where a
// loop costs less than the call to a library search.
std::size_t FindSemicolon(std::string_view line, std::size_t from = 0) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] == ';') {
            return i;
        }
    }
    return std::string_view::npos;
}

// A header's name: the header without its first "]" and its first "["; empty when it has no
// "]" after its "[".
std::string SectionName(std::string_view header) {
    const std::size_t open = header.find('[');
    const std::size_t close = header.find(']');
    // Without a "[" `open` is npos, so the second test also turns away a lone "]" and `open + 1`
    // below cannot wrap. Text outside the brackets stays in the name: "X[A]Y" gives "XAY".
    if (close == std::string_view::npos || close < open) {
        return std::string();
    }
    std::string name(header.substr(0, open));
    name.append(header.substr(open + 1, close - open - 1));
    name.append(header.substr(close + 1));
    return name;
}

// The key of an attribute, a name within a section, for the filing.
uint64_t AttributeKey(std::size_t section, std::string_view name) {
    return ParameterHash(HashName(name), static_cast<int32_t>(section));
}

constexpr NameKey kCommandTypeKey(names::kCommandType);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

const std::string& CCategory::Name() const {
    return model_->sections_[index_].name;
}

ViewList<CAttribute> CCategory::Attributes() const {
    const CProtocol::SectionRecord& section = model_->sections_[index_];
    return ViewList<CAttribute>(*model_, &CProtocol::AttributeAt, section.firstAttribute,
                                section.count);
}

CCategory CProtocol::SectionAt(const CProtocol& model, std::size_t index) {
    return CCategory(model, index);
}

CAttribute CProtocol::AttributeAt(const CProtocol& model, std::size_t index) {
    const AttributeRecord& attribute = model.attributes_[index];
    return CAttribute(model.NameOf(model.lines_[attribute.firstLine]),
                      ListView<LineId>(model.attributeLines_.data() + attribute.linesOffset,
                                       attribute.lineCount));
}

ViewList<CCategory> CProtocol::Sections() const {
    return ViewList<CCategory>(*this, &CProtocol::SectionAt, 0, sections_.size());
}

// A data line needs a semicolon and a section opened before it. Outside a load an accepted data
// line is filed at once, so lookups see it immediately; within Parse filing waits for the end,
// because each filing walks all the lines.
bool CProtocol::AddLine(std::string_view line, bool holdsBracket) {
    if (line.empty()) {
        return false;
    }
    if (holdsBracket) {
        return AddSection(line);
    }
    const std::size_t semicolon = FindSemicolon(line);
    if (semicolon == std::string_view::npos || sections_.empty()) {
        return false;
    }
    AddDataLine(line, semicolon);
    if (!parsing_) {
        FileNewLines();
    }
    return true;
}

// Repeats the tests of AddLine without storing anything, so the two have to change together. "[]"
// is a header without a name, while "]A[" counts as not closed.
ParseFailure::Reason CProtocol::RefusalOf(std::string_view line, bool holdsBracket) const {
    if (holdsBracket) {
        const std::size_t open = line.find('[');
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos || close < open) {
            return ParseFailure::Reason::kHeaderNotClosed;
        }
        return SectionName(line).empty() ? ParseFailure::Reason::kHeaderWithoutName
                                         : ParseFailure::Reason::kNone;
    }
    if (FindSemicolon(line) == std::string_view::npos) {
        return ParseFailure::Reason::kNoSemicolon;
    }
    return sections_.empty() ? ParseFailure::Reason::kDataBeforeSection
                             : ParseFailure::Reason::kNone;
}

bool CProtocol::AddSection(std::string_view header) {
    std::string name = SectionName(header);
    if (name.empty()) {
        return false;
    }
    SectionRecord section;
    section.name = std::move(name);
    // The section begins at the next line to be stored and is empty until one comes. A repeated
    // name opens another section; nothing is merged.
    section.firstLine = static_cast<LineId>(lines_.size());
    sections_.push_back(std::move(section));
    return true;
}

void CProtocol::AddDataLine(std::string_view line, std::size_t nameLength) {
    // The fields are worked out first and the line stored whole: building it field by field in
    // place stalls on the partial stores.
    const std::string_view name = line.substr(0, nameLength);
    const bool sameName = !lines_.empty() && NameOf(lines_.back()) == name;
    const std::size_t second = FindSemicolon(line, nameLength + 1);
    const bool hasParameter = second != std::string_view::npos;
    const int32_t parameter =
        hasParameter ? ReadDecimal(line.substr(nameLength + 1, second - nameLength - 1)) : 0;
    const auto offset = static_cast<uint32_t>(text_.Size());
    text_.Append(line);
    lines_.push_back(StoredLine{offset, static_cast<uint16_t>(nameLength), hasParameter, sameName,
                                false, parameter});
}

void CProtocol::FileNewLines() {
    if (filedLines_ == lines_.size()) {
        return;
    }
    // Attributes come first, because IndexLines sizes the name index by their number.
    FileIntoAttributes();
    IndexLines(filedLines_);
    filedLines_ = static_cast<LineId>(lines_.size());
}

// Lines are only ever added to the last section, so the lines of each section, and therefore its
// attributes, stand together and in section order; a name that is new is the last section's.
// The attributes' lines are listed anew, attribute after attribute, from every line's attribute.
void CProtocol::FileIntoAttributes() {
    std::vector<uint32_t> owners(lines_.size());  // the attribute of each line
    // The first line of each attribute by its section and name, so that finding a line's
    // attribute does not grow with the names of its section; it starts with those filed before.
    FirstLineIndex starts;
    starts.MakeRoom(attributes_.size() + lines_.size() - filedLines_);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const SectionRecord& section = sections_[s];
        const std::size_t end = std::size_t{section.firstAttribute} + section.count;
        for (std::size_t a = section.firstAttribute; a < end; ++a) {
            AttributeRecord& attribute = attributes_[a];
            attribute.lineCount = 0;
            owners[attribute.firstLine] = static_cast<uint32_t>(a);
            starts.InsertFirst(AttributeKey(s, NameOf(lines_[attribute.firstLine])),
                               attribute.firstLine, [](LineId) { return false; });
        }
    }
    uint32_t sectionStart = 0;  // the section's first attribute
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        SectionRecord& section = sections_[s];
        section.firstAttribute = sectionStart;
        const LineId end = s + 1 < sections_.size() ? sections_[s + 1].firstLine
                                                    : static_cast<LineId>(lines_.size());
        uint32_t owner = UINT32_MAX;
        for (LineId id = section.firstLine; id < end; ++id) {
            if (owner == UINT32_MAX || !lines_[id].sameNameAsPrevious) {
                owner = FindOrAddAttribute(s, id, owners, starts);
            }
            owners[id] = owner;
            ++attributes_[owner].lineCount;
        }
        sectionStart += section.count;
    }
    uint32_t offset = 0;
    for (AttributeRecord& attribute : attributes_) {
        attribute.linesOffset = offset;
        offset += attribute.lineCount;
        attribute.lineCount = 0;
    }
    attributeLines_.resize(lines_.size());
    for (LineId id = 0; id < lines_.size(); ++id) {
        AttributeRecord& attribute = attributes_[owners[id]];
        attributeLines_[attribute.linesOffset + attribute.lineCount++] = id;
    }
}

// The attribute of `line` in section `s`, found through the first lines in `starts`, whose
// owners are known; a new one at the end.
uint32_t CProtocol::FindOrAddAttribute(std::size_t s, LineId line,
                                       const std::vector<uint32_t>& owners,
                                       FirstLineIndex& starts) {
    SectionRecord& section = sections_[s];
    const std::string_view name = NameOf(lines_[line]);
    // Lines of earlier sections stand before the section's first line.
    const auto inSection = [&](LineId other) {
        return other >= section.firstLine && NameOf(lines_[other]) == name;
    };
    const uint64_t key = AttributeKey(s, name);
    LineId start;
    if (starts.Find(key, inSection, start)) {
        return owners[start];
    }
    starts.InsertFirst(key, line, inSection);
    attributes_.push_back(AttributeRecord{line});
    ++section.count;
    return static_cast<uint32_t>(attributes_.size() - 1);
}

void CProtocol::IndexLines(LineId from) {
    // Every key of a name is an attribute's, every key of a name and parameter a line's.
    const bool emptied = byName_.MakeRoom(attributes_.size());
    if (byNameAndParameter_.MakeRoom(lines_.size()) || emptied) {
        from = 0;  // recording a line again keeps the first line of its key
    }
    uint64_t nameHash = 0;
    for (LineId id = from; id < lines_.size(); ++id) {
        const StoredLine& stored = lines_[id];
        const std::string_view name = NameOf(stored);
        if (id == from || !stored.sameNameAsPrevious) {
            nameHash = HashName(name);
            byName_.InsertFirst(nameHash, id,
                                [&](LineId other) { return NameOf(lines_[other]) == name; });
        }
        if (stored.hasFirstParameter) {
            const LineId first = byNameAndParameter_.InsertFirst(
                ParameterHash(nameHash, stored.firstParameter), id, [&](LineId other) {
                    const StoredLine& o = lines_[other];
                    return o.firstParameter == stored.firstParameter && NameOf(o) == name;
                });
            lines_[id].firstOfItsKey = first == id;
        }
    }
}

// The indexes and records hold numbers and offsets, not pointers, so they stay valid when the
// storage moves.
void CProtocol::ShrinkToFit() {
    text_.ShrinkToFit();
    lines_.shrink_to_fit();
    attributes_.shrink_to_fit();
    attributeLines_.shrink_to_fit();
    sections_.shrink_to_fit();
}

template <class Feed>
bool CProtocol::Parse(std::size_t expectedBytes, LineObserver* observer, Feed feed) {
    // Room for the lines a text of this size typically holds, so that loading rarely grows.
    constexpr std::size_t kTypicalBytesPerLine = 40;
    constexpr std::size_t kTypicalLinesPerName = 4;
    lines_.reserve(lines_.size() + expectedBytes / kTypicalBytesPerLine);
    attributes_.reserve(attributes_.size() +
                        expectedBytes / kTypicalBytesPerLine / kTypicalLinesPerName);
    parsing_ = true;
    DefinitionReader reader(*this, text_, failure_, observer);
    const bool ok = feed(reader) && reader.Finish();
    parsing_ = false;
    FileNewLines();
    ShrinkToFit();
    if (ok) {
        ReadCommandType();
    }
    return ok;
}

bool CProtocol::Fail(ParseFailure::Reason reason, int systemError) {
    failure_ = ParseFailure{reason, 0, std::string(), systemError};
    return false;
}

bool CProtocol::ParseFile(std::string_view path, LineObserver* observer) {
    failure_ = ParseFailure();
    if (path.empty()) {
        return Fail(ParseFailure::Reason::kEmptyName);
    }
    name_ = path;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name_.c_str(), "rb"));
    if (!file) {
        return Fail(ParseFailure::Reason::kUnreadable, errno);
    }
    return ReadStream(file.get(), observer);
}

bool CProtocol::ParseStream(std::FILE* file, LineObserver* observer) {
    failure_ = ParseFailure();
    return ReadStream(file, observer);
}

bool CProtocol::ReadStream(std::FILE* file, LineObserver* observer) {
    int readError = 0;
    const bool parsed = Parse(0, observer, [&](DefinitionReader& reader) {
        std::array<char, 4096> chunk;
        for (;;) {
            const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file);
            if (!reader.Feed(chunk.data(), count)) {
                return false;
            }
            if (count < chunk.size()) {
                readError = std::ferror(file) ? errno : 0;
                return readError == 0;
            }
        }
    });
    return readError != 0 ? Fail(ParseFailure::Reason::kUnreadable, readError) : parsed;
}

bool CProtocol::ParseBuiltIn(std::string_view name) {
    failure_ = ParseFailure();
    if (name.empty()) {
        return Fail(ParseFailure::Reason::kEmptyName);
    }
    name_ = name;
    const BuiltInText* text = FindBuiltInText(name);
    if (text == nullptr) {
        return Fail(ParseFailure::Reason::kNotBuiltIn);
    }
    return ParseText(std::string_view(reinterpret_cast<const char*>(text->bytes), text->size));
}

bool CProtocol::ParseText(std::string_view text, LineObserver* observer) {
    failure_ = ParseFailure();
    return Parse(text.size(), observer,
                 [&](DefinitionReader& reader) { return reader.Feed(text.data(), text.size()); });
}

void CProtocol::ReadCommandType() {
    std::string_view value;
    // Type 0 is what remains when the attribute is absent or its value is anything but exactly "1"
    // or "2"; "01" also gives 0.
    commandType_ = 0;
    if (GetAttribute(kCommandTypeKey, value)) {
        if (value == "1") {
            commandType_ = 1;
        } else if (value == "2") {
            commandType_ = 2;
        }
    }
}

void CProtocol::Clear() {
    name_.clear();
    // Assigning a new vector gives the memory back, which clear() would not do.
    sections_ = std::vector<SectionRecord>();
    text_.Release();
    lines_ = std::vector<StoredLine>();
    attributes_ = std::vector<AttributeRecord>();
    attributeLines_ = std::vector<LineId>();
    // Has to be reset along with `lines_`: FileNewLines compares the two and would skip filing if
    // a later load happened to reach the old count.
    filedLines_ = 0;
    byName_.Clear();
    byNameAndParameter_.Clear();
}

std::string_view CProtocol::Line(LineId line) const {
    // The texts stand back to back without a separator, so a line ends where the next one starts
    // and the last ends with the stored text. `line` must be a stored line; the view points into
    // that text.
    const std::size_t end = line + 1 < lines_.size() ? lines_[line + 1].offset : text_.Size();
    return std::string_view(text_.Data() + lines_[line].offset, end - lines_[line].offset);
}

bool CProtocol::FindFirstLine(NameKey name, std::string_view& line) const {
    LineId id;
    if (!FindFirstLineId(name, id)) {
        return false;
    }
    line = Line(id);
    return true;
}

bool CProtocol::FindFirstLineId(NameKey name, LineId& line) const {
    return !name.Name().empty() &&
           byName_.Find(
               name.Hash(), [&](LineId other) { return NameOf(lines_[other]) == name.Name(); },
               line);
}

bool CProtocol::FindLineId(NameKey name, int32_t parameter, LineId& line) const {
    if (name.Name().empty()) {
        return false;
    }
    // The hash must be built exactly as in IndexLines, or the probe would start at another slot
    // and miss the line.
    return byNameAndParameter_.Find(
        ParameterHash(name.Hash(), parameter),
        [&](LineId other) {
            const StoredLine& o = lines_[other];
            return o.firstParameter == parameter && NameOf(o) == name.Name();
        },
        line);
}

bool CProtocol::FindLine(NameKey name, int32_t parameter, std::string_view& line) const {
    LineId id;
    if (!FindLineId(name, parameter, id)) {
        return false;
    }
    line = Line(id);
    return true;
}

bool CProtocol::GetAttribute(NameKey name, std::string_view& value) const {
    std::string_view line;
    // Something has to follow the name and its semicolon: "Type;2" gives "2", while "Type;" counts
    // as not found. The value is the whole rest of the line, further semicolons included.
    if (!FindFirstLine(name, line) || line.size() <= name.Name().size() + 1) {
        return false;
    }
    value = line.substr(name.Name().size() + 1);
    return true;
}

bool CProtocol::GetCommandText(NameKey name, int32_t parameter, std::string_view& text) const {
    LineId id;
    return FindLineId(name, parameter, id) && CommandTextOf(id, text);
}

bool CProtocol::CommandTextOf(LineId id, std::string_view& text) const {
    const std::string_view line = Line(id);
    std::size_t start;
    if (commandType_ == 0) {
        // With type 0 the text runs from the first "0x" anywhere in the line, whichever field
        // holds it.
        start = line.find("0x");
        if (start == std::string_view::npos) {
            return false;
        }
    } else if (commandType_ == 1 || commandType_ == 2) {
        // With types 1 and 2 the text is everything after the third semicolon: "A;5;1;2;3" gives
        // "2;3". Fewer than three semicolons fail, but a line ending at the third succeeds with an
        // empty text.
        std::size_t third = line.find(';');
        for (int i = 0; i < 2 && third != std::string_view::npos; ++i) {
            third = line.find(';', third + 1);
        }
        if (third == std::string_view::npos) {
            return false;
        }
        start = third + 1;
    } else {
        return false;
    }
    text = line.substr(start);
    return true;
}

}  // namespace velandrix
