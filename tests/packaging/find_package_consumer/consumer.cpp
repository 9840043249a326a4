// Prints the VISCA zoom-in command at speed 1 through the C++ wrapper.
#include <cstdio>

#include "velandrix.hpp"

int main() {
    velandrix::Interface camera;
    if (!camera.LoadBuiltIn("Sony_Visca")) {
        return 1;
    }
    const auto command = camera.Command("ZOOMIN", 1, 1);
    if (!command) {
        return 1;
    }
    for (std::size_t i = 0; i < command->size(); ++i) {
        std::printf(i == 0 ? "%02X" : " %02X", (*command)[i]);
    }
    std::printf("\n");
    return 0;
}
