// The README's C++ example: a built-in definition, one held in memory, the functions.
#include <cstdio>
#include <optional>
#include <string>

#include "velandrix.hpp"

int main() {
    velandrix::Interface camera;
    if (camera.LoadBuiltIn("Sony_Visca")) {
        std::optional<velandrix::Bytes> zoom = camera.Command("ZOOMIN", 1, 1);
        for (std::size_t i = 0; zoom && i < zoom->size(); ++i) {
            std::printf(i ? " %02X" : "%02X", (*zoom)[i]);
        }
        std::printf("\n");
    }
    std::string text = "[PANTILT]\nPANLEFT\n";  // a definition held in memory, with a mistake
    if (!camera.LoadText(text)) {
        std::optional<velandrix::LoadError> why = camera.LastLoadError();
        std::printf("line %u: %s\n", why->line, why->reason.c_str());
    }
    camera.LoadBuiltIn("Pelco_Pelco-D");
    for (const velandrix::Function& function : camera.Functions()) {
        if (function.name == "PRESETGOTO") {  // its id, its first section, how many parameters
            std::printf("%s %d %s %zu\n", function.name.c_str(), function.id,
                        function.group.c_str(), function.parameters.size());
        }
    }
    std::printf("%s\n", std::string(velandrix::Interface::Version()).c_str());
    return 0;
}
