// Numbers in definition texts read as atoi reads them, without its undefined behaviour.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/text_numbers.h"

namespace {

TEST(TextNumbers, ReadsDecimalsAsAtoiDoesAndSaturatesBeyond32Bits) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"7", 7},
        {"42", 42},
        {"07", 7},
        {"4x", 4},
        {"x4", 0},
        {" 3", 3},
        {"\t\n\v\f\r 8", 8},
        {"+5", 5},
        {"-5", -5},
        {"-", 0},
        {"12a", 12},
        {"123", 123},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"99999999999", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"- 5", 0},
        {"1 2", 1},
    };
    for (const auto& c : cases) {
        // The quotes keep empty texts and leading blanks visible in a failure message.
        EXPECT_EQ(velandrix::ReadDecimal(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
