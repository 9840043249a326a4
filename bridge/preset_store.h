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

#include "config.h"

namespace velandrix::bridge {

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
    // preset has, a name with control characters or longer than 64 bytes, a state file that
    // cannot be written).
    Checked<int32_t> Store(std::optional<int32_t> number, std::string name);
    Checked<bool> Remove(int32_t number);

  private:
    Checked<void> Save(const std::map<int32_t, std::string>& names) const;

    std::string path_;
    std::vector<int32_t> numbers_;
    std::optional<int32_t> reserved_;
    mutable std::mutex mutex_;
    std::map<int32_t, std::string> names_;
};

// A preset token is the preset number in decimal.
std::string PresetToken(int32_t number);
std::optional<int32_t> PresetNumber(const std::string& token);

}  // namespace velandrix::bridge

#endif
