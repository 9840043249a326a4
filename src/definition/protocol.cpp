#include "definition/protocol.h"

#include <array>
#include <cstdio>
#include <memory>

#include "catalogue/builtin_texts.h"
#include "definition/definition_reader.h"
#include "definition/text_numbers.h"

namespace velandrix {
namespace {

// The key of a line for a lookup by name and first parameter.
uint64_t ParameterHash(uint64_t nameHash, int32_t parameter) {
    uint64_t h = nameHash ^
                 (static_cast<uint64_t>(static_cast<uint32_t>(parameter)) * 0x9e3779b97f4a7c15ull);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// A header's name: the header without its first "]" and its first "["; empty when it has no
// "]" after its "[".
std::string SectionName(std::string_view header) {
    const std::size_t open = header.find('[');
    const std::size_t close = header.find(']');
    if (close == std::string_view::npos || close < open) {
        return std::string();
    }
    std::string name(header.substr(0, open));
    name.append(header.substr(open + 1, close - open - 1));
    name.append(header.substr(close + 1));
    return name;
}

constexpr NameKey kCommandTypeKey("COMMANDTYPE");

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void CCategory::SetName(std::string_view name) {
    if (!name.empty()) {
        name_ = name;
    }
}

void CCategory::AddLine(std::string_view name, LineId line) {
    // Lines of one name mostly stand together, so the last attribute is the likely one.
    if (!attributes_.empty() && attributes_.back().Name() == name) {
        attributes_.back().AddLine(line);
        return;
    }
    for (CAttribute& attribute : attributes_) {
        if (attribute.Name() == name) {
            attribute.AddLine(line);
            return;
        }
    }
    attributes_.emplace_back(name);
    attributes_.back().AddLine(line);
}

bool CProtocol::AddLine(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    if (line.find('[') != std::string_view::npos) {
        std::string name = SectionName(line);
        if (name.empty()) {
            return false;
        }
        sections_.emplace_back();
        sections_.back().SetName(name);
        return true;
    }
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos || sections_.empty()) {
        return false;
    }
    AddDataLine(line, semicolon);
    return true;
}

void CProtocol::AddDataLine(std::string_view line, std::size_t nameLength) {
    StoredLine stored{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(line.size()),
                      static_cast<uint32_t>(nameLength), 0, false};
    const std::size_t second = line.find(';', nameLength + 1);
    if (second != std::string_view::npos) {
        stored.hasFirstParameter = true;
        stored.firstParameter = ReadDecimal(line.substr(nameLength + 1, second - nameLength - 1));
    }
    const std::string_view name = line.substr(0, nameLength);
    // Lines of one name mostly follow each other: the name's hash and its first line are known.
    const bool sameNameAsBefore = !lines_.empty() && NameOf(lines_.back()) == name;
    text_.append(line);
    const LineId id = static_cast<LineId>(lines_.size());
    lines_.push_back(stored);

    sections_.back().AddLine(name, id);
    if (!sameNameAsBefore) {
        lastNameHash_ = HashName(name);
        byName_.InsertFirst(lastNameHash_, id,
                            [&](LineId other) { return NameOf(lines_[other]) == name; });
    }
    const uint64_t nameHash = lastNameHash_;
    if (stored.hasFirstParameter) {
        byNameAndParameter_.InsertFirst(
            ParameterHash(nameHash, stored.firstParameter), id, [&](LineId other) {
                const StoredLine& o = lines_[other];
                return o.firstParameter == stored.firstParameter && NameOf(o) == name;
            });
    }
}

bool CProtocol::ParseFile(std::string_view path) {
    if (path.empty()) {
        return false;
    }
    name_ = path;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name_.c_str(), "rb"));
    if (!file) {
        return false;
    }
    DefinitionReader reader(*this);
    std::array<char, 4096> chunk;
    bool ok = true;
    while (ok) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file.get());
        ok = reader.Feed(chunk.data(), count);
        if (count < chunk.size()) {
            ok = ok && !std::ferror(file.get());
            break;
        }
    }
    ok = ok && reader.Finish();
    if (ok) {
        ReadCommandType();
    }
    return ok;
}

bool CProtocol::ParseBuiltIn(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    name_ = name;
    const BuiltInText* text = FindBuiltInText(name);
    if (text == nullptr) {
        return false;
    }
    return ParseText(std::string_view(reinterpret_cast<const char*>(text->bytes), text->size));
}

bool CProtocol::ParseText(std::string_view text) {
    // Room for the lines a text of this size typically holds, so that loading rarely grows.
    constexpr std::size_t kTypicalBytesPerLine = 40;
    text_.reserve(text_.size() + text.size());
    lines_.reserve(lines_.size() + text.size() / kTypicalBytesPerLine);
    byNameAndParameter_.Reserve(lines_.capacity());
    DefinitionReader reader(*this);
    const bool ok = reader.Feed(text.data(), text.size()) && reader.Finish();
    if (ok) {
        ReadCommandType();
    }
    return ok;
}

void CProtocol::ReadCommandType() {
    std::string_view value;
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
    sections_.clear();
    text_.clear();
    lines_.clear();
    byName_.Clear();
    byNameAndParameter_.Clear();
}

std::string_view CProtocol::Line(LineId line) const {
    const StoredLine& stored = lines_[line];
    return std::string_view(text_.data() + stored.offset, stored.length);
}

std::string_view CProtocol::NameOf(const StoredLine& line) const {
    return std::string_view(text_.data() + line.offset, line.nameLength);
}

bool CProtocol::FindFirstLine(NameKey name, std::string_view& line) const {
    LineId id;
    if (name.Name().empty() ||
        !byName_.Find(
            name.Hash(), [&](LineId other) { return NameOf(lines_[other]) == name.Name(); }, id)) {
        return false;
    }
    line = Line(id);
    return true;
}

bool CProtocol::FindLineId(NameKey name, int32_t parameter, LineId& line) const {
    if (name.Name().empty()) {
        return false;
    }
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
        start = line.find("0x");
        if (start == std::string_view::npos) {
            return false;
        }
    } else if (commandType_ == 1 || commandType_ == 2) {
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
