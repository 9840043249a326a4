// The exports as a host links them: handles, loading and the catalogue through the C ABI.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/c_handle.h"
#include "velandrix.h"

namespace {

using velandrix::test::Handle;
using velandrix::test::OpenHandle;

TEST(Exports, OpenGivesDistinctHandles) {
    Handle a = OpenHandle();
    Handle b = OpenHandle();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both handles are still open here, so differing addresses prove two separate objects and not
    // one address used again after a close.
    EXPECT_NE(a.get(), b.get());
}

TEST(Exports, LoadersAnswerByResultOnly) {
    Handle h = OpenHandle();
    EXPECT_EQ(PTZLoadProtocolRS(h.get(), 1, "Pelco_Pelco-D"), 1);
    // This and the next three calls fail after a good load and answer a plain 0. The reason for a
    // failure is not part of this result.
    EXPECT_EQ(PTZLoadProtocolRS(h.get(), 1, "NO_SUCH_DEFINITION"), 0);
    EXPECT_EQ(PTZLoadProtocolRS(h.get(), 1, nullptr), 0);
    EXPECT_EQ(PTZLoadProtocolFile(h.get(), 1, nullptr), 0);
    EXPECT_EQ(PTZLoadProtocolFile(h.get(), 1, "/nonexistent/definition.txt"), 0);
    EXPECT_EQ(PTZUnloadProtocol(h.get()), 1);
    // The second unload finds nothing loaded and still answers 1, so a host may unload without
    // tracking whether it has loaded.
    EXPECT_EQ(PTZUnloadProtocol(h.get()), 1);
}

TEST(Exports, CatalogueAnswersWithoutDefinition) {
    Handle h = OpenHandle();
    char text[300];
    // The length goes in as the buffer's size and comes back as the bytes written with the NUL:
    // the 39 characters of the Pelco list give 40.
    uint32_t length = sizeof text;
    ASSERT_EQ(PTZEnumerateProtocol(h.get(), "Pelco", text, &length), 1);
    EXPECT_STREQ(text, "4,Pelco-D,Pelco-P,Pelco-P-V1,Pelco-P-V2");
    EXPECT_EQ(length, 40u);
    // This export takes no size, so the caller must bring a buffer large enough for the name.
    ASSERT_EQ(PTZGetVenderProtocolStr(h.get(), 55, text), 1);
    EXPECT_STREQ(text, "VCL_VCL");
}

TEST(Exports, NullArgumentsGiveZeroAndWriteNothing) {
    Handle h = OpenHandle();
    char text[8] = "keep";
    uint32_t length = sizeof text;
    EXPECT_EQ(PTZEnumerateVender(h.get(), nullptr, &length), 0);
    EXPECT_EQ(PTZEnumerateVender(h.get(), text, nullptr), 0);
    EXPECT_EQ(PTZEnumerateProtocol(h.get(), nullptr, text, &length), 0);
    EXPECT_EQ(PTZGetVenderStr(h.get(), 4, nullptr), 0);
    EXPECT_EQ(length, sizeof text);
    EXPECT_STREQ(text, "keep");
}

}  // namespace
