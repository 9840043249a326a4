// Definition files: the input is the file. It is loaded, then every lookup export is asked for
// the names and first parameters that its lines hold and for the function identifiers 0..41,
// and the velocity export for a spread of velocities.
// The answers to a complete load must be the same after another definition was loaded between.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

using namespace velandrix_fuzz;

// Lines looked at, so that one input stays fast.
constexpr std::size_t kMaxLines = 64;

struct Lookup {
    std::string name;
    int32_t parameter;
};

// A line as the parser keeps it: blanks, tabs and carriage returns dropped, cut at a NUL.
std::string Cleaned(std::string_view line) {
    std::string cleaned;
    for (char c : line) {
        if (c == '\0') {
            break;
        }
        if (c != ' ' && c != '\t' && c != '\r') {
            cleaned.push_back(c);
        }
    }
    return cleaned;
}

int32_t LeadingNumber(std::string_view text) {
    int64_t value = 0;
    bool negative = !text.empty() && text.front() == '-';
    for (std::size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9';
         ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF) {
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The names and first parameters of the input's data lines.
std::vector<Lookup> LookupsOf(std::string_view text) {
    std::vector<Lookup> lookups;
    ByteReader lines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    while (!lines.Empty() && lookups.size() < kMaxLines) {
        const std::string line = Cleaned(lines.Line());
        const std::size_t semicolon = line.find(';');
        if (semicolon == std::string::npos || line.find('[') != std::string::npos) {
            continue;
        }
        const std::size_t second = line.find(';', semicolon + 1);
        const std::string_view parameter = std::string_view(line).substr(
            semicolon + 1,
            second == std::string::npos ? std::string::npos : second - semicolon - 1);
        lookups.push_back(Lookup{line.substr(0, semicolon), LeadingNumber(parameter)});
    }
    return lookups;
}

// Every answer of the lookups, for comparison between two loads of the same text.
std::vector<uint8_t> AskEverything(CPTZInterface* h, const std::vector<Lookup>& lookups,
                                   std::string_view text) {
    std::vector<uint8_t> answers;
    std::vector<uint8_t> written;
    const auto record = [&](uint8_t result) {
        answers.push_back(result);
        if (result) {
            answers.insert(answers.end(), written.begin(), written.end());
        }
        written.clear();
    };
    for (const Lookup& lookup : lookups) {
        const char* name = lookup.name.c_str();
        record(CheckedCommandExt(h, name, 1, lookup.parameter, 0, &written));
        record(CheckedCommandExt(h, name, 255, lookup.parameter, 7, &written));
        answers.push_back(CheckedAbsolute(h, name, lookup.parameter, 0, 0, 180.0f, 45.0f, 50.0f));
        answers.push_back(CheckedAbsolute(h, name, lookup.parameter, 1, 1, -1.0f, 1e9f, 101.0f));
        answers.push_back(CheckedAbsoluteByUnit(h, name, lookup.parameter, 0, 1, 801, -1, 19));
        answers.push_back(CheckedRequest(h, lookup.parameter));
    }
    for (int32_t id = 0; id <= 41; ++id) {
        record(CheckedCommand(h, id, 1, 0, 0, &written));
        record(CheckedCommand(h, id, 2, id, 0, &written));
        answers.push_back(CheckedName(PTZGetCommandStr, kFunctionNameSize, h, id));
    }
    // Velocities: every direction at a few speeds, full velocity (turbo), the stops, and
    // components outside -1..1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float pan : {-1.0f, -0.37f, 0.0f, 0.5f, 1.0f}) {
        for (const float tilt : {-0.45f, 0.0f, 1.0f}) {
            for (const float zoom : {0.0f, -0.6f}) {
                record(CheckedVelocity(h, 1, pan, tilt, zoom, &written));
            }
        }
    }
    record(CheckedVelocity(h, 255, 0.25f, 0.0f, 1.0f, &written));
    record(CheckedVelocity(h, 1, 1.5f, 0.0f, 0.0f, &written));
    record(CheckedVelocity(h, 1, 0.0f, nan, 0.0f, &written));
    for (uint32_t size : {0u, 1u, 2u, 9u, 300u}) {
        answers.push_back(CheckedFunctionList(h, size));
    }
    CheckedDegreeToUnit(h, 90.0f, 30.0f, 50.0f);
    CheckedDegreeToUnit(h, -1e30f, 1e30f, -5.0f);
    CheckedUnitToDegree(h, 801, 123, 19);
    CheckedUnitToDegree(h, -2147483647 - 1, 2147483647, 0);
    answers.push_back(CheckedUnitsFromBuffer(h, text, static_cast<int32_t>(text.size())));
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const TempFile file("definition");
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Lookup> lookups = LookupsOf(text);
    Handle h;
    const uint8_t loaded = LoadText(h.get(), 1, file, text);
    const std::vector<uint8_t> first = AskEverything(h.get(), lookups, text);

    // Whatever another definition leaves behind is gone at the next load.
    PTZLoadProtocolRS(h.get(), 3, "DYNACOLOR_DYNACOLOR");
    AskEverything(h.get(), lookups, text);
    Check(LoadText(h.get(), 1, file, text) == loaded, "a second load of a text answered otherwise");
    const std::vector<uint8_t> second = AskEverything(h.get(), lookups, text);
    // A partly loaded text keeps the command type of the last complete load, so only a
    // complete load answers alike whatever came before it.
    Check(!loaded || second == first, "answers changed after another load");

    // Unloaded, no command is left.
    Check(PTZUnloadProtocol(h.get()) == 1, "unload did not answer 1");
    for (int32_t id = 0; id <= 41; ++id) {
        Check(CheckedCommand(h.get(), id, 1, 0, 0) == 0, "a command after unloading");
    }
    return 0;
}
