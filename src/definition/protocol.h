// The parsed model of a definition text: sections, the names within them, and their lines.
#ifndef VELANDRIX_DEFINITION_PROTOCOL_H
#define VELANDRIX_DEFINITION_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "definition/line_index.h"
#include "definition/text_store.h"

namespace velandrix {

// A read-only run of elements held elsewhere.
template <class T>
class ListView {
  public:
    ListView(const T* first, std::size_t size) : first_(first), size_(size) {}

    const T* begin() const { return first_; }
    const T* end() const { return first_ + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    const T* first_;
    std::size_t size_;
};

// Why a parse stopped. `line` counts the text's lines from 1; 0 when no line is at fault.
struct ParseFailure {
    enum class Reason {
        kNone,
        kEmptyName,          // an empty path or built-in name
        kNotBuiltIn,         // no built-in text of that name
        kUnreadable,         // the file cannot be opened or read: `systemError` says why
        kLineTooLong,        // more than kMaxLineLength characters
        kDataBeforeSection,  // a data line before the first section header
        kNoSemicolon,        // a line that is neither a header nor holds ";"
        kHeaderNotClosed,    // a header without "]" after its "["
        kHeaderWithoutName,  // a header that names nothing
    };
    Reason reason = Reason::kNone;
    std::size_t line = 0;
    std::string text;     // the line as cleaned, as far as it was read
    int systemError = 0;  // errno, for kUnreadable
};

class CProtocol;

// Views of the model made on access from the offsets it stores: valid until the model changes.
// A run of views: the `count` records from `first`, each made into a view by the model.
template <class View>
class ViewList {
  public:
    using Make = View (*)(const CProtocol&, std::size_t);

    class Iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = View;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = View;

        Iterator(const CProtocol& model, Make make, std::size_t index)
            : model_(&model), make_(make), index_(index) {}
        View operator*() const { return make_(*model_, index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }
        bool operator!=(const Iterator& other) const { return index_ != other.index_; }

      private:
        const CProtocol* model_;
        Make make_;
        std::size_t index_;
    };

    ViewList(const CProtocol& model, Make make, std::size_t first, std::size_t count)
        : model_(model), make_(make), first_(first), count_(count) {}

    Iterator begin() const { return Iterator(model_, make_, first_); }
    Iterator end() const { return Iterator(model_, make_, first_ + count_); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    View operator[](std::size_t i) const { return make_(model_, first_ + i); }
    View front() const { return (*this)[0]; }
    View back() const { return (*this)[count_ - 1]; }

  private:
    const CProtocol& model_;
    Make make_;
    std::size_t first_;
    std::size_t count_;
};

// One name within one section, with every line of that name in text order.
class Attribute {
  public:
    Attribute(std::string_view name, ListView<LineId> lines) : name_(name), lines_(lines) {}
    std::string_view Name() const { return name_; }
    ListView<LineId> Lines() const { return lines_; }

  private:
    std::string_view name_;
    ListView<LineId> lines_;
};

// One section: the names in the order each first occurs, each with its lines.
class Section {
  public:
    Section(const CProtocol& model, std::size_t index) : model_(&model), index_(index) {}
    const std::string& Name() const;
    ViewList<Attribute> Attributes() const;

  private:
    const CProtocol* model_;
    std::size_t index_;
};

// A parsed definition. Lines are stored cleaned (no blanks, tabs or carriage returns), name
// included. Lookups take the first match in text order (section by section, then line by line)
// through indexes built as lines are added. Texts they return stay valid until the model changes.
class CProtocol {
  public:
    // Takes one cleaned line that is neither empty nor a comment: a section header (it holds
    // "[") or a data line (it holds ";"). False when the line is refused: a data line without
    // ";" or before the first header, a header without "]" after its "[" or without a name.
    bool AddLine(std::string_view line) {
        return AddLine(line, line.find('[') != std::string_view::npos);
    }
    // The same for a line of which the caller knows whether it holds "[".
    bool AddLine(std::string_view line, bool holdsBracket);

    // Reads a definition file into the model (which is not emptied first). False when the path
    // is empty, the file cannot be opened or read, a line is longer than the limit, or a line
    // is refused; the lines before the failure stay in the model.
    bool ParseFile(std::string_view path);
    // The same for the built-in text of that name (ASCII case ignored).
    bool ParseBuiltIn(std::string_view name);
    // The same for the bytes of a definition text held in memory.
    bool ParseText(std::string_view text);
    // Why the last parse failed; kNone after a parse that completed.
    const ParseFailure& Failure() const { return failure_; }
    // Why AddLine refuses a cleaned line; kNone for a line it takes.
    ParseFailure::Reason RefusalOf(std::string_view line, bool holdsBracket) const;

    // Sets the command type from the first COMMANDTYPE line: "1" gives 1, "2" gives 2, anything
    // else (or no line) 0.
    void ReadCommandType();
    // Empties the model and its name; the command type stays.
    void Clear();

    const std::string& Name() const { return name_; }
    // -1 until a parse has completed; then 0, 1 or 2.
    int32_t CommandType() const { return commandType_; }
    ViewList<Section> Sections() const;
    // Stored lines are numbered from 0 in the order they were added.
    std::size_t LineCount() const { return lines_.size(); }
    std::string_view Line(LineId line) const;
    // The name of a stored line: the text before its first ";".
    std::string_view LineName(LineId line) const { return NameOf(lines_[line]); }
    // The first parameter of a stored line as FindLine compares it; false for a line without a
    // first parameter field.
    bool FirstParameter(LineId line, int32_t& parameter) const {
        if (!lines_[line].hasFirstParameter) {
            return false;
        }
        parameter = lines_[line].firstParameter;
        return true;
    }

    // The first line named `name`; false with `line` untouched when there is none.
    bool FindFirstLine(NameKey name, std::string_view& line) const;
    // The first line named `name` that has a first parameter field (a second ";") reading as
    // `parameter`; false with `line` untouched when there is none.
    bool FindLine(NameKey name, int32_t parameter, std::string_view& line) const;
    bool FindLineId(NameKey name, int32_t parameter, LineId& line) const;
    // The text after the first ";" of the first line named `name`; false when there is no such
    // line or nothing follows its ";" (a later line of the name is not looked at).
    bool GetAttribute(NameKey name, std::string_view& value) const;
    // The command text of the line FindLine gives: under command type 0 the line from its first
    // "0x", under 1 and 2 everything after its third ";". False when there is no line, no "0x"
    // or third ";", or no parse has completed.
    bool GetCommandText(NameKey name, int32_t parameter, std::string_view& text) const;
    // The same for a line found before.
    bool CommandTextOf(LineId line, std::string_view& text) const;

  private:
    friend class Section;

    // One name within one section: where its name and its lines stand.
    struct AttributeRecord {
        LineId firstLine;          // its name is this line's
        uint32_t linesOffset = 0;  // in attributeLines_
        uint32_t lineCount = 0;
    };
    // One section: its name and the run of its attributes in attributes_.
    struct SectionRecord {
        std::string name;
        uint32_t firstAttribute = 0;
        uint32_t count = 0;
        LineId firstLine = 0;  // the lines from here to the next section's first are this one's
    };

    static Section SectionAt(const CProtocol& model, std::size_t index);
    static Attribute AttributeAt(const CProtocol& model, std::size_t index);

    struct StoredLine {
        uint32_t offset;      // in text_; the line ends where the next one starts
        uint16_t nameLength;  // a line holds at most kMaxLineLength characters
        bool hasFirstParameter;
        // The line before has the same name: lines of one name mostly stand together, and the
        // filing takes the name's attribute and hash from the line before.
        bool sameNameAsPrevious;
        int32_t firstParameter;
    };

    std::string_view NameOf(const StoredLine& line) const {
        return std::string_view(text_.Data() + line.offset, line.nameLength);
    }
    bool AddSection(std::string_view header);
    // Records a failure that no line is at fault for; false.
    bool Fail(ParseFailure::Reason reason, int systemError = 0);
    void AddDataLine(std::string_view line, std::size_t nameLength);
    // Reads bytes through `feed`, which hands them to a DefinitionReader, and files the lines.
    template <class Feed>
    bool Parse(std::size_t expectedBytes, Feed feed);
    // Puts the lines added since the last filing into their attributes and the indexes.
    void FileNewLines();
    void FileIntoAttributes();
    uint32_t FindOrAddAttribute(SectionRecord& section, LineId line);
    void IndexLines(LineId from);
    void ShrinkToFit();

    std::string name_;
    ParseFailure failure_;
    std::vector<SectionRecord> sections_;
    int32_t commandType_ = -1;

    TextStore text_;  // every stored line, one after another
    std::vector<StoredLine> lines_;
    std::vector<AttributeRecord> attributes_;  // those of each section, section after section
    std::vector<LineId> attributeLines_;  // the lines of each attribute, attribute after attribute
    LineId filedLines_ = 0;               // lines put into attributes and indexes
    bool parsing_ = false;                // lines are filed at the end of the parse
    FirstLineIndex byName_;
    FirstLineIndex byNameAndParameter_;
};

}  // namespace velandrix

#endif
