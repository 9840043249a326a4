// The zoom table read both ways: a unit's bytes for commands, the unit of a reply's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "position/position_definitions.h"
#include "position/zoom_table.h"

namespace {

using velandrix::CProtocol;
using velandrix::ZoomBytes;
using namespace velandrix::position_test;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Unit 5 has a row in each section (the first one counts); units 7 and 6 share their bytes;
// unit 3 has one number only; unit 8's row has no first parameter field.
constexpr const char* kRows =
    "[ZOOM1]\n"
    "ABSZOOM; 5; 0;0xAA,0xBB\n"
    "ABSZOOM; 7; 0;0x11,0x22\n"
    "ABSZOOM; 3; 0;0x44\n"
    "ABSZOOM; 8\n"
    "[ZOOM2]\n"
    "ABSZOOM; 5; 0;0xCC,0xDD\n"
    "ABSZOOM; 6; 0;0x11,0x22\n"
    "ABSZOOM; 9; 0;0x5E,0x01\n";

TEST(ZoomTable, FindsTheUnitTheUnitByUnitSearchWouldFind) {
    const CProtocol definition = ParseText(kRows);
    const struct {
        const char* behaviour;
        ZoomBytes bytes;
        int32_t minimum;
        int32_t maximum;
        std::optional<int32_t> unit;
    } cases[] = {
        {"a row's bytes give its unit", {0x5E, 0x01}, 0, 100, 9},
        {"the first row of a unit counts", {0xAA, 0xBB}, 0, 100, 5},
        {"a later row of the same unit is never reached", {0xCC, 0xDD}, 0, 100, std::nullopt},
        {"of two units with the same bytes the smaller wins, wherever it stands",
         {0x11, 0x22},
         0,
         100,
         6},
        {"units below the minimum are not searched", {0x11, 0x22}, 7, 100, 7},
        {"units above the maximum are not searched", {0x5E, 0x01}, 0, 8, std::nullopt},
        {"an empty range finds nothing", {0x5E, 0x01}, 10, 0, std::nullopt},
        {"a row with one readable number matches nothing", {0x44, 0x00}, 0, 100, std::nullopt},
        {"the widest range ends at once", {0x5E, 0x01}, kMin, kMax, 9},
        {"bytes in no row", {0x01, 0x02}, kMin, kMax, std::nullopt},
    };
    velandrix::ZoomUnitIndex index;
    index.Build(definition);
    for (const auto& c : cases) {
        EXPECT_EQ(index.Find(c.bytes, c.minimum, c.maximum), c.unit) << c.behaviour;
    }
}

TEST(ZoomTable, BytesOfAUnit) {
    const CProtocol definition = ParseText(kRows);
    const struct {
        const char* behaviour;
        int32_t unit;
        uint8_t low;
        uint8_t high;
    } cases[] = {
        {"the first row of a unit", 5, 0xAA, 0xBB},
        {"one number leaves the high byte 00", 3, 0x44, 0x00},
        {"no row gives 00 00", 4, 0x00, 0x00},
        {"a line without a first parameter field is no row", 8, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        const ZoomBytes bytes = velandrix::ZoomBytesOfUnit(definition, c.unit);
        EXPECT_EQ(bytes.low, c.low) << c.behaviour;
        EXPECT_EQ(bytes.high, c.high) << c.behaviour;
    }
}

}  // namespace
