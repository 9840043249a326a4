// Output buffers of the C exports against their documented sizes: each output goes into a larger
// buffer filled with a sentinel, and nothing may be written beyond the documented size, beyond
// what the answer reports, or at all when the answer is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/c_handle.h"
#include "support/temp_file.h"
#include "velandrix.h"

namespace {

using velandrix::test::Handle;
using velandrix::test::OpenHandle;

// Written over a whole buffer before each call, so a byte the call touched shows up as a
// difference from this character. The tests then compare everything outside the permitted part
// with a fresh run of it.
constexpr char kSentinel = '#';
// Extra room behind the permitted size. An overrun of up to 32 bytes stays inside the vector and
// fails a comparison instead of damaging the heap.
constexpr std::size_t kGuard = 32;

// The name exports and the room they document.
struct NameOperation {
    const char* what;
    uint8_t (*write)(CPTZInterface*, int32_t, char*);
    // Counts the terminating NUL: "MOVEDOWNRIGHT" has 13 letters, so the command names need 14.
    std::size_t documentedSize;
};

TEST(Guards, NamesFitTheRoomTheirExportsDocument) {
    const NameOperation operations[] = {
        {"PTZGetCommandStr", PTZGetCommandStr, 14},
        {"PTZGetVenderStr", PTZGetVenderStr, 13},
        {"PTZGetProtocolStr", PTZGetProtocolStr, 11},
        {"PTZGetVenderProtocolStr", PTZGetVenderProtocolStr, 20},
    };
    // The extremes and -1 probe the refusals. The run from 0 to 64 added below must reach the
    // longest name of each export, or the closing check on the longest length fails.
    std::vector<int32_t> indexes = {std::numeric_limits<int32_t>::min(), -1,
                                    std::numeric_limits<int32_t>::max()};
    for (int32_t index = 0; index <= 64; ++index) {
        indexes.push_back(index);
    }
    const Handle h = OpenHandle();
    for (const NameOperation& operation : operations) {
        std::size_t longest = 0;
        for (int32_t index : indexes) {
            std::vector<char> name(operation.documentedSize + kGuard, kSentinel);
            // An answer of 0 must leave the whole buffer as it was, the documented part included,
            // and there is no name to measure.
            if (!operation.write(h.get(), index, name.data())) {
                EXPECT_EQ(name, std::vector<char>(name.size(), kSentinel))
                    << operation.what << " wrote for index " << index;
                continue;
            }
            // The search covers the guard too and stops at its end, so a missing NUL becomes a
            // failed assertion, where strlen would read on past the buffer.
            const char* nul = static_cast<const char*>(std::memchr(name.data(), '\0', name.size()));
            ASSERT_NE(nul, nullptr) << operation.what << " " << index;
            const std::size_t length = static_cast<std::size_t>(nul - name.data());
            EXPECT_LT(length, operation.documentedSize) << operation.what << " " << index;
            // The comparison starts right after the NUL, not at the documented size, so padding a
            // short name with zeros also fails.
            EXPECT_EQ(std::vector<char>(name.begin() + length + 1, name.end()),
                      std::vector<char>(name.size() - length - 1, kSentinel))
                << operation.what << " wrote past the NUL for index " << index;
            longest = std::max(longest, length);
        }
        // The documented room is what the longest name needs, no more.
        EXPECT_EQ(longest + 1, operation.documentedSize) << operation.what;
    }
}

// A list export at every buffer size from 0 to beyond its text.
struct ListOperation {
    const char* what;
    uint8_t (*write)(CPTZInterface*, char*, uint32_t*);
};

TEST(Guards, ListsStayInsideBuffersOfEverySize) {
    const ListOperation operations[] = {
        {"PTZEnumerateFunction", PTZEnumerateFunction},
        {"PTZEnumerateVender", PTZEnumerateVender},
        {"PTZEnumerateProtocol",
         [](CPTZInterface* h, char* b, uint32_t* n) {
             // Fixing the vendor name gives this export the signature of the other two. The lambda
             // captures nothing, so it converts to the plain function pointer in ListOperation.
             return PTZEnumerateProtocol(h, "DM-4402", b, n);
         }},
    };
    const Handle h = OpenHandle();
    // The function list is drawn from the loaded definition, so one is loaded before the lists are
    // asked for.
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "PELCO_PELCO-D"), 1);
    for (const ListOperation& operation : operations) {
        std::vector<char> whole(512, kSentinel);
        uint32_t wholeLength = static_cast<uint32_t>(whole.size());
        ASSERT_TRUE(operation.write(h.get(), whole.data(), &wholeLength)) << operation.what;
        const std::string text(whole.data());
        // An exact fit is text.size() + 1, for the NUL. The loop goes one size further to show
        // that spare room is neither used nor reported.
        for (uint32_t size = 0; size <= text.size() + 2; ++size) {
            std::vector<char> buffer(size + kGuard, kSentinel);
            // Carries the buffer size into the call and the number of bytes written, NUL included,
            // out of it, so it is set again for each size.
            uint32_t length = size;
            const bool done = operation.write(h.get(), buffer.data(), &length) == 1;
            ASSERT_EQ(done, size > 0) << operation.what << " size " << size;
            const std::size_t written = done ? length : 0;
            // For a text of 10 characters, size 4 reports 4 (three characters and the NUL), while
            // sizes 11 and 12 both report 11. Size 0 is refused and reports 0.
            EXPECT_EQ(length, size == 0 ? 0 : std::min<uint32_t>(size, text.size() + 1))
                << operation.what << " size " << size;
            if (done) {
                // A list that does not fit is cut, but still ends with a NUL inside the buffer. At
                // size 1 that leaves the empty string.
                EXPECT_EQ(std::string(buffer.data()), text.substr(0, length - 1))
                    << operation.what << " size " << size;
            }
            EXPECT_EQ(std::vector<char>(buffer.begin() + written, buffer.end()),
                      std::vector<char>(buffer.size() - written, kSentinel))
                << operation.what << " wrote beyond its length at size " << size;
        }
    }
}

// A template of exactly 128 items, the address on the last of them: the absolute commands fill
// the whole documented buffer and not a byte more.
TEST(Guards, AbsoluteCommandsOfTheFullSize) {
    // Three items here and one for each i from 3 to 127 make 128. As 127 is odd, the last item is
    // P_LO, which the address then replaces.
    std::string items = "0x01,CHEK,SUM";
    for (int i = 3; i < 128; ++i) {
        items += i % 2 ? ",P_LO" : ",0x7E";
    }
    // ADDRIDPOS counts from 1, so 128 means buffer[127]. The same items serve a move and the
    // position request, to take both through the full size.
    const velandrix::test::TempFile file("[A]\nADDRIDPOS;128\nADDRIDSTART;1\nMOVE;0;0;" + items +
                                         "\nREQUESTABSOLUTEPTZ;0;0;" + items + "\n");
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolFile(h.get(), 9, file.Path().c_str()), 1);

    // An ASSERT inside the lambda returns from the lambda only, so the checks after a failed one
    // still run.
    const auto check = [](const char* what, auto build) {
        std::vector<uint8_t> buffer(128 + kGuard, static_cast<uint8_t>(kSentinel));
        // Starts at a value no command can have, so the 128 must come from the call.
        int32_t length = -1;
        ASSERT_EQ(build(buffer.data(), &length), 1) << what;
        EXPECT_EQ(length, 128) << what;
        EXPECT_EQ(buffer[127], 9) << what << ": the address byte";
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 128, buffer.end()),
                  std::vector<uint8_t>(kGuard, static_cast<uint8_t>(kSentinel)))
            << what << " wrote beyond 128 bytes";
    };
    check("by unit", [&](uint8_t* b, int32_t* n) {
        return PTZGetAbsPTZCommandByUnit(h.get(), "MOVE", 0, 0, 0, 0x1234, 0, 0, b, n);
    });
    check("in degrees", [&](uint8_t* b, int32_t* n) {
        return PTZGetAbsPTZCommand(h.get(), "MOVE", 0, 0, 0, 10.0f, 0.0f, 0.0f, b, n);
    });
    check("the position request",
          [&](uint8_t* b, int32_t* n) { return PTZGetRequestAbsPTZCommand(h.get(), 0, b, n); });
}

}  // namespace
