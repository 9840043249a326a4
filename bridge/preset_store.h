// The presets a client has set, by the definition's preset numbers, with the names the client
// gave them; kept in a state file (one "NUMBER<TAB>NAME" line each) that is rewritten whole
// at each change, so that names survive a restart.
#ifndef VELANDRIX_BRIDGE_PRESET_STORE_H
#define VELANDRIX_BRIDGE_PRESET_STORE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/outcome.h"
#include "bridge/config.h"

namespace velandrix::bridge {

// Why a preset was not stored; `file` when the state file could not be written (the fault is the
// bridge's, not the request's).
struct PresetRefusal {
    std::string message;
    bool file = false;
};

class PresetStore {
  public:
    // `numbers` are the definition's preset numbers; `reserved` (the home preset) is never
    // given to a preset without a number asked for.
    PresetStore(std::string path, std::vector<int32_t> numbers, std::optional<int32_t> reserved);

    // Reads the state file; a missing file is an empty store.
    Checked<bool> Load();

    std::map<int32_t, std::string> Presets() const;
    bool IsNumber(int32_t number) const;

    // Stores `name` ("Preset N" when empty) under `number`, or under the lowest free number
    // when none is asked for; the number, or why not (no free number, a name that another
    // preset has, a name PresetNameProblem refuses, a state file that cannot be written).
    actions::Outcome<int32_t, PresetRefusal> Store(std::optional<int32_t> number, std::string name);
    Checked<bool> Remove(int32_t number);

  private:
    Checked<void> Save(const std::map<int32_t, std::string>& names) const;

    std::string path_;
    std::vector<int32_t> numbers_;
    std::optional<int32_t> reserved_;
    mutable std::mutex mutex_;
    std::map<int32_t, std::string> names_;
};

// Why `name` cannot name a preset, or nothing: a name is 1 to 64 bytes of well-formed UTF-8
// without control characters.
std::optional<std::string> PresetNameProblem(const std::string& name);

// A preset token is the preset number in decimal.
std::string PresetToken(int32_t number);
std::optional<int32_t> PresetNumber(const std::string& token);

}  // namespace velandrix::bridge

#endif
