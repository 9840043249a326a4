// Position replies. The first byte chooses the definition. Even: the reply bytes (the rest of
// the input) go to every built-in definition that has reply templates. Odd: the next bytes give
// the frame and header lengths and the zoom range (small signed values, so that lengths of 0,
// negative lengths and headers longer than frames come up), the next lines the pan, tilt and
// zoom reply templates and ABSZOOM rows ("unit;0;0xLL,0xHH", separated by "|"), and the rest
// the reply bytes. Each decode gets the bytes in a block of exactly their size, and shorter
// counts over shorter blocks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "definition/protocol.h"
#include "fuzz_support.h"

namespace {

using namespace velandrix_fuzz;

// The built-in definitions with a reply template, each loaded into a handle of its own.
const std::vector<std::unique_ptr<Handle>>& ReplyDefinitions() {
    static const std::vector<std::unique_ptr<Handle>> handles = [] {
        std::vector<std::unique_ptr<Handle>> loaded;
        for (const std::string& name : BuiltInNames()) {
            velandrix::CProtocol definition;
            std::string_view line;
            Check(definition.ParseBuiltIn(name), "a built-in text does not parse");
            if (definition.FindFirstLine("GETABSOLUTEPAN", line) ||
                definition.FindFirstLine("GETABSOLUTETILT", line) ||
                definition.FindFirstLine("GETABSOLUTEZOOM", line)) {
                loaded.push_back(std::make_unique<Handle>());
                Check(PTZLoadProtocolRS(loaded.back()->get(), 1, name.c_str()) == 1,
                      "a built-in text does not load");
            }
        }
        Check(!loaded.empty(), "no built-in text has reply templates");
        return loaded;
    }();
    return handles;
}

void Decode(CPTZInterface* h, std::string_view bytes) {
    const int32_t size = static_cast<int32_t>(bytes.size());
    CheckedUnitsFromBuffer(h, bytes, size);
    CheckedUnitsFromBuffer(h, bytes, -1);
    if (size > 1) {
        CheckedUnitsFromBuffer(h, bytes.substr(0, bytes.size() - 1), size - 1);
        CheckedUnitsFromBuffer(h, bytes.substr(1), size - 1);
    }
}

std::string DefinitionText(ByteReader& input) {
    const int frameLength = static_cast<int8_t>(input.Byte());
    const int headerLength = static_cast<int8_t>(input.Byte());
    const int zoomMinimum = static_cast<int8_t>(input.Byte());
    const int zoomMaximum = static_cast<int8_t>(input.Byte());
    std::string text = "[PROTOCOL]\nREQUESTPACKAGESIZE;" + std::to_string(frameLength) +
                       "\nREQUESTPACKAGEHEADERSIZE;" + std::to_string(headerLength) + "\nZMIN;" +
                       std::to_string(zoomMinimum) + "\nZMAX;" + std::to_string(zoomMaximum) +
                       "\n[ABSOLUTE]\n";
    for (const char* name : {"GETABSOLUTEPAN", "GETABSOLUTETILT", "GETABSOLUTEZOOM"}) {
        text.append(name).append(";0;0;").append(input.Line()).append("\n");
    }
    const std::string_view rows = input.Line();
    for (std::size_t start = 0; start <= rows.size();) {
        const std::size_t bar = std::min(rows.find('|', start), rows.size());
        text.append("ABSZOOM;").append(rows.substr(start, bar - start)).append("\n");
        start = bar + 1;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const TempFile file("reply");
    ByteReader input(data, size);
    if (input.Byte() % 2 == 0) {
        const std::string_view bytes = input.Rest();
        for (const std::unique_ptr<Handle>& h : ReplyDefinitions()) {
            Decode(h->get(), bytes);
        }
        return 0;
    }
    const std::string text = DefinitionText(input);
    Handle h;
    LoadText(h.get(), 1, file, text);
    Decode(h.get(), input.Rest());
    return 0;
}
