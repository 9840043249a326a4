/*
 * Checks the two hex spellings of a byte sequence, spaced upper case and packed lower case.
 */
#include <gtest/gtest.h>

#include "common/bytes.h"

namespace velandrix::common {
namespace {

TEST(HexText, TwoUpperCaseDigitsAByteWithOneBlankBetween) {
    EXPECT_EQ(HexText({}), "");
    EXPECT_EQ(HexText({0x00}), "00");
    EXPECT_EQ(HexText({0xFF, 0x05, 0x00, 0x04, 0x0C, 0xa0}), "FF 05 00 04 0C A0");
}

TEST(HexDigits, TwoLowerCaseDigitsAByteWithNothingBetween) {
    EXPECT_EQ(HexDigits({}), "");
    // 0x05 must keep its leading zero, or byte boundaries would be lost.
    EXPECT_EQ(HexDigits({0xFF, 0x05, 0x00, 0xA0}), "ff0500a0");
}

}  // namespace
}  // namespace velandrix::common
