// What a call wrote into a caller's buffer: a buffer larger than any command, filled with canary
// bytes, so that a test sees exactly what was written and that nothing was written beyond it.
#ifndef VELANDRIX_TESTS_SUPPORT_CANARY_BUFFER_H
#define VELANDRIX_TESTS_SUPPORT_CANARY_BUFFER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velandrix::test {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kCanary = 0xCC;
constexpr int32_t kUnwritten = -7;
// Room beyond the longest text command (1020 bytes).
constexpr std::size_t kCanaryRoom = 1100;

struct Output {
    int result;  // 1 done, 0 not done
    int32_t length;
    Bytes buffer;
};

// Runs call(buffer, &length) on a canary buffer.
template <class Call>
Output Request(Call call) {
    Output output{0, kUnwritten, Bytes(kCanaryRoom, kCanary)};
    output.result = call(output.buffer.data(), &output.length) ? 1 : 0;
    return output;
}

// Done, exactly `written` and nothing after it, `length` as the count.
inline void ExpectWritten(const Output& output, const Bytes& written, int32_t length) {
    ASSERT_EQ(output.result, 1);
    EXPECT_EQ(output.length, length);
    EXPECT_EQ(Bytes(output.buffer.begin(), output.buffer.begin() + written.size()), written);
    EXPECT_EQ(Bytes(output.buffer.begin() + written.size(), output.buffer.end()),
              Bytes(output.buffer.size() - written.size(), kCanary));
}

inline void ExpectCommand(const Output& output, const Bytes& bytes) {
    ExpectWritten(output, bytes, static_cast<int32_t>(bytes.size()));
}

// Not done and nothing written, the length neither.
inline void ExpectRefused(const Output& output) {
    EXPECT_EQ(output.result, 0);
    EXPECT_EQ(output.length, kUnwritten);
    EXPECT_EQ(output.buffer, Bytes(output.buffer.size(), kCanary));
}

}  // namespace velandrix::test

#endif
