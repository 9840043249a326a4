// The zoom table read both ways: a unit's bytes for commands, the unit of a reply's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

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

// A mapped range gives for every pair of bytes what the search gives, whether each first byte
// maps one pair (looked up by that byte) or some share it (looked up by the pair's hash).
TEST(ZoomTable, MappedRangeFindsWhatTheSearchFinds) {
    const struct {
        const char* what;
        const char* text;
        int32_t minimum;
        int32_t maximum;
    } cases[] = {
        {"first bytes of their own, the widest range", kRows, kMin, kMax},
        {"first bytes of their own, a range that leaves units out", kRows, 6, 8},
        {"a first byte shared by two pairs",
         "[Z]\nABSZOOM; 1; 0;0x01,0x02\nABSZOOM; 2; 0;0x01,0x03\nABSZOOM; 3; 0;0xFF,0x00\n", 0, 10},
        {"no rows", "[Z]\nZMAX; 3\n", 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CProtocol definition = ParseText(c.text);
        velandrix::ZoomUnitIndex index;
        index.Build(definition);
        index.MapRange(c.minimum, c.maximum);
        for (uint32_t pair = 0; pair <= 0xFFFF; ++pair) {
            const ZoomBytes bytes{static_cast<uint8_t>(pair >> 8), static_cast<uint8_t>(pair)};
            ASSERT_EQ(index.FindInRange(bytes), index.Find(bytes, c.minimum, c.maximum)) << pair;
        }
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

namespace {

// The table gives what the lookup by unit gives, whether it holds the rows by index or leaves a
// span wider than it holds to the lookup, and before it is built.
TEST(ZoomRowTable, GivesWhatTheLookupByUnitGives) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"sections, shared bytes, a row of one number", kRows},
        {"negative units", "[Z]\nABSZOOM; -3; 0;0x01,0x02\nABSZOOM; 2; 0;0x03,0x04\n"},
        {"a span wider than the table holds",
         "[Z]\nABSZOOM; 1; 0;0x01,0x02\nABSZOOM; 5000; 0;0x03,0x04\n"},
        {"the saturated ends", "[Z]\nABSZOOM; -99999999999; 0;0x01,0x02\nABSZOOM; 0; 0;0x05\n"},
        {"no rows", "[Z]\nZMAX; 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CProtocol definition = ParseText(c.text);
        velandrix::ZoomRowTable table;
        table.Build(definition);
        const velandrix::ZoomRowTable& built = table;
        const velandrix::ZoomRowTable unbuilt;
        for (int32_t unit :
             {kMin, kMin + 1, -4, -3, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4999, 5000, 5001, kMax}) {
            const ZoomBytes expected = velandrix::ZoomBytesOfUnit(definition, unit);
            for (const velandrix::ZoomRowTable* table : {&built, &unbuilt}) {
                const ZoomBytes bytes = table->Of(definition, unit);
                EXPECT_EQ(bytes.low, expected.low) << unit;
                EXPECT_EQ(bytes.high, expected.high) << unit;
            }
        }
    }
}

}  // namespace
