// The words a caller's name is read as: the same as the compile-time tables make of the name,
// for every length a short name has, read where the name ends a page that no readable page
// follows (a read past the NUL would fault there).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "definition/line_index.h"

namespace {

using velandrix::kMaxShortNameLength;
using velandrix::ReadShortName;
using velandrix::ShortName;
using velandrix::ShortNameOf;

TEST(ShortNames, ReadUpToTheirNulAtAPagesEnd) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* mapped =
        mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const pageEnd = static_cast<char*>(mapped) + pageSize;
    ASSERT_EQ(mprotect(pageEnd, pageSize, PROT_NONE), 0);
    // Characters that differ from one place to the next, so that a word read from the wrong
    // place or shifted by a character gives other words.
    const std::string characters = "ABCDEFGHIJKLMNOPQ";
    for (std::size_t n = 0; n <= kMaxShortNameLength + 1; ++n) {
        const std::string name = characters.substr(0, n);
        char* const place = pageEnd - n - 1;
        std::memcpy(place, name.c_str(), n + 1);
        ShortName words{1, 1};
        const bool read = ReadShortName(place, words);
        if (n <= kMaxShortNameLength) {
            EXPECT_TRUE(read) << n;
            EXPECT_TRUE(words == ShortNameOf(name)) << n;
        } else {
            EXPECT_FALSE(read) << "a name of " << n << " characters is no short name";
        }
    }
    munmap(mapped, 2 * pageSize);
}

}  // namespace
