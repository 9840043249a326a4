// The exports of velandrix_ext.h as a host links them: loading from memory, the last load's
// error, the function list and the version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/c_handle.h"
#include "velandrix.h"
#include "velandrix_ext.h"

namespace {

using velandrix::test::Handle;
using velandrix::test::OpenHandle;

// Binary mode keeps the line endings as they are on disk. A file that cannot be opened yields an
// empty string, which shows up later as a failed load or comparison, not here.
std::string DefinitionFile(const char* name) {
    std::ifstream file(std::string(VELANDRIX_DEFINITIONS_DIR) + "/" + name + ".txt",
                       std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Loads for device address 1 and passes the size on its own, so the view needs no NUL behind it.
uint8_t LoadText(CPTZInterface* h, std::string_view text) {
    return velandrix_load_text(h, 1, text.data(), static_cast<uint32_t>(text.size()));
}

// Every relative command of identifiers 2..40 for parameters 0..5, as bytes after a count.
std::vector<uint8_t> EveryCommand(CPTZInterface* h) {
    // Holds 39 identifiers times 6 parameters, 234 answers in a fixed order, so two handles can be
    // compared with one vector equality.
    std::vector<uint8_t> answers;
    for (int32_t id = 2; id <= 40; ++id) {
        for (int32_t parameter = 0; parameter <= 5; ++parameter) {
            uint8_t buffer[1024];
            int32_t length = 0;
            if (PTZGetCommand(h, id, 3, parameter, 0, buffer, &length) == 1) {
                // The count in front keeps neighbouring frames apart: without it the frames
                // {1,2},{3} and {1},{2,3} would give the same bytes.
                answers.push_back(static_cast<uint8_t>(length));
                answers.insert(answers.end(), buffer, buffer + length);
            } else {
                // A refused command leaves a mark in place of the count, so the comparison also
                // covers which commands are missing.
                answers.push_back(0xFF);
            }
        }
    }
    return answers;
}

TEST(LoadTextExport, GivesTheCommandsOfTheSameTextBuiltIn) {
    // Two handles keep both definitions loaded side by side; loading one after the other into a
    // single handle would compare a definition with itself.
    const Handle builtIn = OpenHandle();
    const Handle fromText = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(builtIn.get(), 1, "DynaColor_DynaColor"), 1);
    ASSERT_EQ(LoadText(fromText.get(), DefinitionFile("DYNACOLOR_DYNACOLOR")), 1);
    EXPECT_EQ(EveryCommand(fromText.get()), EveryCommand(builtIn.get()));

    uint8_t bytes[128];
    int32_t length = 0;
    ASSERT_EQ(PTZGetRequestAbsPTZCommand(fromText.get(), 0, bytes, &length), 1);
    // The first byte is the address 1 from LoadText, and the last is the XOR of those before it:
    // 0x01 ^ 0xC3 = 0xC2.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length),
              (std::vector<uint8_t>{0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2}))
        << "the device address given to the load";
}

// The text is `size` bytes: no NUL needed, none looked for, nothing after them read.
TEST(LoadTextExport, ReadsExactlyTheBytesItIsGiven) {
    const std::string text = "[ATTRIBUTES]\nCHECKSUM;$D\n[A]\nF;1;0;0x01\nG;1;0;0x02\n";
    // Cuts the text right before the G line and copies it to a block of exactly that size with no
    // NUL, so a reader that ran on would leave the block.
    const std::vector<char> bytes(text.begin(), text.begin() + text.find("G;"));
    const Handle h = OpenHandle();
    ASSERT_EQ(velandrix_load_text(h.get(), 1, bytes.data(), static_cast<uint32_t>(bytes.size())),
              1);
    uint8_t buffer[8];
    int32_t length = 0;
    EXPECT_EQ(PTZGetCommandExt(h.get(), "F", 1, 1, 0, buffer, &length), 1);
    // G stands in the full text but not in the bytes passed, so finding it would mean the size was
    // ignored.
    EXPECT_EQ(PTZGetCommandExt(h.get(), "G", 1, 1, 0, buffer, &length), 0);

    EXPECT_EQ(velandrix_load_text(nullptr, 1, text.data(), 10), 0);
    // Both operands load into the same handle, and their order is unspecified; either way the
    // handle ends up with an empty text. Only the equality of the two answers is checked, not
    // their value.
    ASSERT_EQ(velandrix_load_text(h.get(), 1, nullptr, 10), LoadText(h.get(), ""))
        << "a null text reads as an empty one";
    // F was found before, so this also shows that the earlier definition does not survive the
    // empty load.
    EXPECT_EQ(PTZGetCommandExt(h.get(), "F", 1, 1, 0, buffer, &length), 0) << "holds nothing";
}

// The reason and the line of the last load, 0 when it succeeded or nothing was loaded.
TEST(LastLoadErrorExport, SaysWhyTheLastLoadFailed) {
    const Handle h = OpenHandle();
    uint32_t line = 99;
    char reason[128];
    // The filler makes a write visible, since a fresh array has no known content.
    std::memset(reason, '#', sizeof reason);
    uint32_t length = sizeof reason;
    EXPECT_EQ(velandrix_last_load_error(h.get(), &line, reason, &length), 0) << "nothing loaded";

    ASSERT_EQ(LoadText(h.get(), "[A]\nX;1;0;0x01\nNO SEMICOLON\n"), 0);
    // Length still holds the full capacity here, because the call that answered 0 left it alone.
    ASSERT_EQ(velandrix_last_load_error(h.get(), &line, reason, &length), 1);
    EXPECT_EQ(line, 3u);
    EXPECT_STREQ(reason, "the line is neither a section header nor holds \";\"");
    // The length given back includes the NUL.
    EXPECT_EQ(length, std::strlen(reason) + 1);

    ASSERT_EQ(PTZLoadProtocolFile(h.get(), 1, "/nonexistent/velandrix.txt"), 0);
    // The last call replaced the capacity with the length of its reason, so it has to be set again
    // before each further read.
    length = sizeof reason;
    ASSERT_EQ(velandrix_last_load_error(h.get(), &line, reason, &length), 1);
    EXPECT_EQ(line, 0u) << "no line is at fault";
    // For a file that cannot be opened the reason is the system's own error text.
    EXPECT_STREQ(reason, "No such file or directory");

    // A successful load clears the failure before it. All three outputs are seeded again so that
    // the 0 answer can be seen to write nothing.
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "PELCO_PELCO-D"), 1);
    std::memset(reason, '#', sizeof reason);
    length = sizeof reason;
    line = 99;
    EXPECT_EQ(velandrix_last_load_error(h.get(), &line, reason, &length), 0) << "a good load";
    EXPECT_EQ(line, 99u);
    EXPECT_EQ(length, sizeof reason);
    EXPECT_EQ(reason[0], '#');
}

TEST(LastLoadErrorExport, NullArgumentsGiveZeroAndWriteNothing) {
    const Handle h = OpenHandle();
    // A load has to fail first; with no error to report, the calls below would answer 0 whatever
    // their arguments were.
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "NO_SUCH_DEFINITION"), 0);
    uint32_t line = 99;
    char reason[64] = "keep";
    uint32_t length = sizeof reason;
    EXPECT_EQ(velandrix_last_load_error(nullptr, &line, reason, &length), 0);
    EXPECT_EQ(velandrix_last_load_error(h.get(), nullptr, reason, &length), 0);
    EXPECT_EQ(velandrix_last_load_error(h.get(), &line, nullptr, &length), 0);
    EXPECT_EQ(velandrix_last_load_error(h.get(), &line, reason, nullptr), 0);
    EXPECT_EQ(line, 99u);
    EXPECT_EQ(length, sizeof reason);
    EXPECT_STREQ(reason, "keep");
}

// A list export: a buffer and its size in, the bytes written out.
using ListExport = std::function<uint8_t(char*, uint32_t*)>;

// The list buffer rule at the lengths 0, 1, L and L + 1 of a text of L characters: nothing, the
// NUL alone, the text cut by one character, the whole text; never a byte beyond.
void ExpectListBufferRule(const ListExport& write) {
    // The first call fetches the whole text to learn L, so the list must fit into this buffer with
    // its NUL. The asserts here leave only this helper, not the test that called it.
    char whole[4096];
    uint32_t wholeLength = sizeof whole;
    ASSERT_EQ(write(whole, &wholeLength), 1);
    const std::string text(whole);
    const auto L = static_cast<uint32_t>(text.size());
    // For "No such file or directory" L is 25: a size of 25 gives the first 24 characters and a
    // NUL, a size of 26 all 25 and a NUL.
    const struct {
        uint32_t size;
        uint8_t result;
        uint32_t length;
        std::string written;
    } cases[] = {
        {0, 0, 0, ""},
        {1, 1, 1, ""},
        {L, 1, L, text.substr(0, L - 1)},
        {L + 1, 1, L + 1, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The 16 extra bytes catch a write past the stated size, and they keep data() from being
        // null at size 0, which would be refused for another reason.
        std::vector<char> buffer(c.size + 16, '#');
        uint32_t length = c.size;
        ASSERT_EQ(write(buffer.data(), &length), c.result);
        EXPECT_EQ(length, c.length);
        // After a 0 answer the buffer holds no NUL, so reading it as a C string would run past its
        // end.
        if (c.result == 1) {
            EXPECT_EQ(std::string(buffer.data()), c.written);
        }
        // Starts at the expected length, so at size 0 it checks the whole buffer.
        EXPECT_EQ(std::string(buffer.begin() + c.length, buffer.end()),
                  std::string(buffer.size() - c.length, '#'));
    }
}

TEST(LastLoadErrorExport, WritesTheReasonByTheListBufferRule) {
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolFile(h.get(), 1, "/nonexistent/velandrix.txt"), 0);
    // The rule reads the error five times, so it also requires that reading an error does not
    // clear it.
    ExpectListBufferRule([&](char* buffer, uint32_t* length) {
        uint32_t line = 0;
        return velandrix_last_load_error(h.get(), &line, buffer, length);
    });
}

std::vector<std::string> Items(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma = list.find(','); comma != std::string::npos;
         comma = list.find(',', start)) {
        items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    // The rest after the last comma is an item too, so a list without commas gives one item, and
    // an empty list one empty item.
    items.push_back(list.substr(start));
    return items;
}

std::string FunctionList(CPTZInterface* h) {
    char list[4096];
    uint32_t length = sizeof list;
    // A refusal becomes a text that no expected list equals, so the comparison fails with a
    // readable message.
    return velandrix_functions(h, list, &length) == 1 ? std::string(list) : "refused";
}

// Pelco-D names 49 functions in its command sections (8 of them variable-speed lines); PANLEFT is
// identifier 2 with lines for the parameters 1 to 5 (0 is commented out), ZOOMSPEED has no
// identifier.
TEST(FunctionsExport, ListsTheFunctionsOfTheLoadedDefinition) {
    const Handle h = OpenHandle();
    EXPECT_EQ(FunctionList(h.get()), "0") << "nothing loaded";
    // Case does not matter in the name: this spelling and PELCO_PELCO-D are both expected to load.
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "Pelco_Pelco-D"), 1);
    const std::vector<std::string> items = Items(FunctionList(h.get()));
    ASSERT_EQ(items.front(), "49");
    // The count is itself the first item, hence 49 + 1. Splitting at commas is enough because an
    // item separates its fields with semicolons and its parameters with spaces.
    EXPECT_EQ(items.size(), 50u);
    EXPECT_EQ(items[1], "PANLEFT;2;PANTILT;1 2 3 4 5");
    EXPECT_NE(std::find(items.begin(), items.end(), "ZOOMSPEED;0;ZOOMSPEED;1 2 3 4 5"),
              items.end());

    ASSERT_EQ(PTZUnloadProtocol(h.get()), 1);
    EXPECT_EQ(FunctionList(h.get()), "0");
}

TEST(FunctionsExport, WritesByTheListBufferRule) {
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "Pelco_Pelco-D"), 1);
    ExpectListBufferRule([&](char* buffer, uint32_t* length) {
        return velandrix_functions(h.get(), buffer, length);
    });

    char list[8] = "keep";
    uint32_t length = sizeof list;
    EXPECT_EQ(velandrix_functions(nullptr, list, &length), 0);
    EXPECT_EQ(velandrix_functions(h.get(), nullptr, &length), 0);
    EXPECT_EQ(velandrix_functions(h.get(), list, nullptr), 0);
    EXPECT_EQ(length, sizeof list);
    EXPECT_STREQ(list, "keep");
}

// The frames stand one after another, their lengths and count beside them; nothing beyond them
// is written, and nothing at all when the answer is 0.
TEST(VelocityExport, WritesTheFramesOfAMotionAndNothingElse) {
    const Handle h = OpenHandle();
    std::vector<uint8_t> buffer(VELANDRIX_MOTION_BYTES, 0xAB);
    // One element more than the limit, so that a length written beyond the frames of the motion
    // shows.
    int32_t lengths[VELANDRIX_MOTION_FRAMES + 1] = {-7, -7, -7};
    int32_t count = -7;
    // Captures by reference and is evaluated once after all refusals, so one check covers them
    // together.
    const auto untouched = [&] {
        return std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAB; }) &&
               lengths[0] == -7 && lengths[1] == -7 && count == -7;
    };
    EXPECT_EQ(velandrix_velocity(h.get(), 1, 0, 0, 0, buffer.data(), lengths, &count), 0)
        << "nothing loaded";
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "Sony_Visca"), 1);
    EXPECT_EQ(velandrix_velocity(nullptr, 1, 0.5f, 0, 0, buffer.data(), lengths, &count), 0);
    EXPECT_EQ(velandrix_velocity(h.get(), 1, 0.5f, 0, 0, nullptr, lengths, &count), 0);
    EXPECT_EQ(velandrix_velocity(h.get(), 1, 0.5f, 0, 0, buffer.data(), nullptr, &count), 0);
    EXPECT_EQ(velandrix_velocity(h.get(), 1, 0.5f, 0, 0, buffer.data(), lengths, nullptr), 0);
    // A zoom speed just past -1 is refused, as is the device address 0 in the next call.
    EXPECT_EQ(velandrix_velocity(h.get(), 1, 0, 0, -1.01f, buffer.data(), lengths, &count), 0);
    EXPECT_EQ(velandrix_velocity(h.get(), 0, 0.5f, 0, 0, buffer.data(), lengths, &count), 0);
    EXPECT_TRUE(untouched());

    // Pan and zoom move together, which takes two Visca frames: 9 bytes for pan and tilt, then 6
    // for zoom.
    ASSERT_EQ(velandrix_velocity(h.get(), 2, -0.5f, 0, 0.5f, buffer.data(), lengths, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(lengths[0], 9);
    EXPECT_EQ(lengths[1], 6);
    EXPECT_EQ(lengths[2], -7);
    // Address 2 gives the leading 0x82, and 0xFF ends each frame. The first drives left at pan
    // speed 0x0C with tilt stopped, the second zooms in at speed 4.
    const std::vector<uint8_t> frames = {0x82, 0x01, 0x06, 0x01, 0x0C, 0x00, 0x01, 0x03,
                                         0xFF, 0x82, 0x01, 0x04, 0x07, 0x24, 0xFF};
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(frames.size()),
                            buffer.end(), [](uint8_t b) { return b == 0xAB; }));
}

TEST(VersionExport, IsTheLibraryVersionInATextOfItsOwn) {
    const char* version = velandrix_version();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "1.0.0");
    // Compares the addresses, not the characters: repeated calls must hand out the same text.
    EXPECT_EQ(velandrix_version(), version);
}

}  // namespace
