// Which definitions speak VISCA: decided from the bytes of their commands.
#include <gtest/gtest.h>

#include <string>

#include "visca_definition.h"

namespace velandrix::cli {
namespace {

TEST(ViscaDefinition, IsToldByTheBytesOfItsCommands) {
    for (std::string_view name : velandrix::BuiltInNames()) {
        velandrix::Camera camera;
        ASSERT_TRUE(camera.LoadBuiltIn(name));
        // One built-in text speaks VISCA without VISCA in its name, so it is listed by hand; a new
        // one like it has to be added here.
        const bool visca = name.find("VISCA") != std::string_view::npos || name == "ORVA_ORVA";
        EXPECT_EQ(SpeaksVisca(camera), visca) << name;
    }
    velandrix::Camera ownFile;
    // Both lines start with 0x83; only the 0xFE that ends PANRIGHT, where a VISCA packet ends in
    // 0xFF, makes the difference.
    ASSERT_TRUE(ownFile.LoadText(
        "[ATTRIBUTES]\nCHECKSUM; $D\n[PANTILT]\nPANLEFT; 1; 0;0x83,0x01,0x06,0x01,0xFF\n"
        "PANRIGHT; 1; 0;0x83,0x01,0x06,0x02,0xFE\n"));
    EXPECT_FALSE(SpeaksVisca(ownFile)) << "one command that is no VISCA packet decides";
}

}  // namespace
}  // namespace velandrix::cli
