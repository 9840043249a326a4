// Hexadecimal readings of templates, masks and zoom rows, by the rules of scanf's "%X".
#include <gtest/gtest.h>

#include <cstdint>

#include "base/hex_scan.h"

namespace {

using velandrix::ReadHexNumber;
using velandrix::ScanHexPair;

struct HexCase {
    const char* behaviour;
    const char* text;
    uint32_t value;
};

// ReadHexNumber has no sign for failure: an unreadable text and a real zero both give 0. Callers
// that must tell them apart need the count from ScanHexPair.
TEST(HexScan, ReadsOneNumberAsScanfDoes) {
    // "12" reads as 18 because digits are hexadecimal even without a prefix. 0x100000081 keeps its
    // low 32 bits, which leaves 0x81.
    const HexCase cases[] = {
        {"lower-case prefix", "0x81", 0x81},
        {"upper-case prefix", "0X12", 0x12},
        {"no prefix: digits are hexadecimal", "12", 0x12},
        {"digits of either case", "0xaBcD", 0xABCD},
        {"stops at the first other character", "0xF1;0", 0xF1},
        {"leading white space skipped", " \t0x1F", 0x1F},
        {"a plus sign", "+0x10", 0x10},
        {"a minus sign negates modulo 2^32", "-0x01", 0xFFFFFFFF},
        {"the prefix belongs only at the start: 00xFF reads 0", "00xFF", 0},
        {"a prefix without digits reads 0", "0x", 0},
        {"a prefix followed by another character reads 0", "0xg", 0},
        {"no digit at all is unreadable", "x12", 0},
        {"a sign alone is unreadable", "-", 0},
        {"an empty text is unreadable", "", 0},
        {"a placeholder is unreadable", "Z_HI", 0},
        {"more than 32 bits wrap", "0x100000081", 0x81},
        {"a long mask", "0x00008000", 0x8000},
    };
    for (const HexCase& c : cases) {
        EXPECT_EQ(ReadHexNumber(c.text), c.value) << c.behaviour;
    }
}

// `read` is the number of values stored, from 0 to 2; `first` and `second` are what the outputs
// hold afterwards.
struct PairCase {
    const char* behaviour;
    const char* text;
    int read;
    uint32_t first;
    uint32_t second;
};

TEST(HexScan, ReadsPairsSeparatedByAComma) {
    // In "0xBC ,0x3D" the blank stands where the comma must follow at once, so reading ends with
    // one value. White space after the comma is skipped with the second number.
    const PairCase cases[] = {
        {"a zoom row", "0xBC,0x3D", 2, 0xBC, 0x3D},
        {"white space before the second number", "0xBC, 0x3D", 2, 0xBC, 0x3D},
        {"white space before the comma ends the reading", "0xBC ,0x3D", 1, 0xBC, 0xEE},
        {"a bare prefix still reads as 0 and lets the comma follow", "0x,0x05", 2, 0, 5},
        {"one number only", "0x19", 1, 0x19, 0xEE},
        {"an unreadable second number", "0x19,ZZ", 1, 0x19, 0xEE},
        {"an unreadable first number stops at once", "ZZ,0x05", 0, 0xEE, 0xEE},
        {"an empty row", "", 0, 0xEE, 0xEE},
    };
    for (const PairCase& c : cases) {
        // No input contains 0xEE, so finding it afterwards proves that the output was left
        // untouched, which lets callers preset a default.
        uint32_t first = 0xEE;
        uint32_t second = 0xEE;
        EXPECT_EQ(ScanHexPair(c.text, first, second), c.read) << c.behaviour;
        EXPECT_EQ(first, c.first) << c.behaviour;
        EXPECT_EQ(second, c.second) << c.behaviour;
    }
}

}  // namespace
