/*
 * Keeps the names of presets by number in memory and in a text file. Load fills the map once at
 * the start; Store and Remove then change a copy, write that copy out through Save and swap it in
 * when the file is written, so memory does not get ahead of the disk. One mutex guards the map
 * through the whole change, file writing included. Save takes no lock itself and relies on its
 * callers for that.
 */
#include "preset_store.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace velandrix::bridge {
namespace {

constexpr std::size_t kMaxNameBytes = 64;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and be
// refused as a control character. Tab and newline are refused, which keeps each entry of the file
// on one line with one separator.
bool IsStorableName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameBytes &&
           std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

std::string PresetToken(int32_t number) {
    return std::to_string(number);
}

// Digits alone pass, so a sign or a space is refused. Six digits give at most 999999, which fits
// int32_t and keeps std::stol from throwing. Leading zeros are accepted: "007" gives 7.
std::optional<int32_t> PresetNumber(const std::string& token) {
    if (token.empty() || token.size() > 6 ||
        !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<int32_t>(std::stol(token));
}

PresetStore::PresetStore(std::string path, std::vector<int32_t> numbers,
                         std::optional<int32_t> reserved)
    : path_(std::move(path)), numbers_(std::move(numbers)), reserved_(reserved) {}

// True after reading the file, false when it cannot be opened, and a message naming the line when
// an entry is malformed.
Checked<bool> PresetStore::Load() {
    std::ifstream in(path_);
    if (!in) {
        return false;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        const std::size_t tab = line.find('\t');
        const std::optional<int32_t> number =
            tab == std::string::npos ? std::nullopt : PresetNumber(line.substr(0, tab));
        // A line without a tab has no number, and that test comes first, so tab + 1 is not
        // evaluated on npos. "3<TAB>Door" gives number 3 and the name Door.
        if (!number || !IsNumber(*number) || !IsStorableName(line.substr(tab + 1))) {
            return path_ + ": line " + std::to_string(lineNumber) +
                   " is no NUMBER<TAB>NAME of a preset of the definition";
        }
        names_[*number] = line.substr(tab + 1);
    }
    return true;
}

// Returns a copy, so callers can walk the presets without holding the lock.
std::map<int32_t, std::string> PresetStore::Presets() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return names_;
}

// Takes no lock: numbers_ is not changed after construction, and Load calls this with mutex_ held,
// which a std::mutex does not allow to be locked again.
bool PresetStore::IsNumber(int32_t number) const {
    return std::find(numbers_.begin(), numbers_.end(), number) != numbers_.end();
}

Checked<int32_t> PresetStore::Store(std::optional<int32_t> number, std::string name) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!number) {
        // The first match in the order of numbers_ wins. With numbers 1, 2, 3, preset 1 stored and
        // 2 reserved, the result is 3. An empty reserved_ equals no number and so excludes none.
        const auto free = std::find_if(numbers_.begin(), numbers_.end(), [this](int32_t n) {
            return names_.count(n) == 0 && n != reserved_;
        });
        if (free == numbers_.end()) {
            return std::string("every preset number of the definition is in use");
        }
        number = *free;
    }
    if (name.empty()) {
        name = "Preset " + PresetToken(*number);
    }
    if (!IsStorableName(name)) {
        return std::string("a preset name is 1 to 64 bytes without control characters");
    }
    // A preset may be stored again under its own name; the name is refused when a different number
    // has it.
    for (const auto& [stored, storedName] : names_) {
        if (storedName == name && stored != *number) {
            return std::string("preset " + PresetToken(stored) + " has that name");
        }
    }
    // Kept in memory only once the file has it.
    std::map<int32_t, std::string> names = names_;
    names[*number] = name;
    if (const Checked<void> saved = Save(names); !saved) {
        return saved.GetError();
    }
    names_ = std::move(names);
    return *number;
}

Checked<bool> PresetStore::Remove(int32_t number) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::map<int32_t, std::string> names = names_;
    // A number that is not stored gives false, and the file is left untouched.
    if (names.erase(number) == 0) {
        return false;
    }
    if (const Checked<void> saved = Save(names); !saved) {
        return saved.GetError();
    }
    names_ = std::move(names);
    return true;
}

// Written beside the file and renamed over it, so that a crash leaves the old file or the new.
Checked<void> PresetStore::Save(const std::map<int32_t, std::string>& names) const {
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [number, name] : names) {
            out << number << '\t' << name << '\n';
        }
        // Flushing here brings a write error, such as a full disk, to light before the rename. The
        // closing brace then closes the file.
        if (!out.flush()) {
            return "cannot write " + temporary;
        }
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        return "cannot replace " + path_;
    }
    return {};
}

}  // namespace velandrix::bridge
