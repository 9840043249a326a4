// What the C exports make of the caller's arguments: the buffer a command is written into, null
// buffers, lengths, names and outputs, the integers that choose the options of an absolute
// command, and the list buffer rule. The camera beneath them is tested on its own (tests/command,
// tests/position, tests/interface/function_groups_test.cpp).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/c_handle.h"
#include "support/canary_buffer.h"
#include "velandrix.h"
#include "velandrix_ext.h"

namespace {

using velandrix::test::Bytes;
using velandrix::test::Handle;
using velandrix::test::OpenHandle;

using velandrix::test::ExpectCommand;
using velandrix::test::ExpectRefused;
using velandrix::test::ExpectWritten;
using velandrix::test::kCanary;
using velandrix::test::kUnwritten;
using velandrix::test::Output;
using velandrix::test::Request;

// Hands over the size without the string's NUL, so the library has to go by the count. Returns the
// export's own result, 1 for a successful load.
uint8_t LoadText(CPTZInterface* h, const std::string& text) {
    return velandrix_load_text(h, 1, text.data(), static_cast<uint32_t>(text.size()));
}

TEST(CommandExports, WriteTheCommandAndNothingAfterIt) {
    const Handle h = OpenHandle();
    // The 7 given at loading does not show in the commands: the address byte below is the 5 passed
    // with the request.
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 7, "PELCO_PELCO-D"), 1);
    ExpectCommand(
        Request([&](uint8_t* b, int32_t* n) { return PTZGetCommand(h.get(), 2, 5, 1, 0, b, n); }),
        {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15});
    SCOPED_TRACE("the second parameter changes nothing");
    // Address 1 instead of 5 changes two bytes, the address itself and the check byte
    // (01+00+04+0C+00 = 11); the 99 leaves no trace.
    ExpectCommand(
        Request([&](uint8_t* b, int32_t* n) { return PTZGetCommand(h.get(), 2, 1, 1, 99, b, n); }),
        {0xFF, 0x01, 0x00, 0x04, 0x0C, 0x00, 0x11});
    ExpectCommand(Request([&](uint8_t* b, int32_t* n) {
                      return PTZGetCommandExt(h.get(), "ZOOMSPEED", 1, 3, 99, b, n);
                  }),
                  {0xFF, 0x01, 0x00, 0x25, 0x00, 0x02, 0x28});
    // The PANLEFT lines of this definition cover parameters 1 to 5, so 6 finds no line and nothing
    // is written.
    ExpectRefused(
        Request([&](uint8_t* b, int32_t* n) { return PTZGetCommand(h.get(), 2, 1, 6, 0, b, n); }));
}

TEST(CommandExports, WriteATextCommandWithItsNul) {
    const Handle h = OpenHandle();
    // F's text contains a semicolon that must survive, and G has an empty command.
    ASSERT_EQ(LoadText(h.get(),
                       "[ATTRIBUTES]\nCOMMANDTYPE;2\n[COMMANDS]\n"
                       "F;1;0;AD01;GCF:2021368:2022110\nG;1;0;\n"),
              1);
    const std::string text = "AD01;GCF:2021368:2022110";
    Bytes written(text.begin(), text.end());
    written.push_back('\0');
    // The NUL is written but not counted: 25 bytes go into the buffer and the length says 24.
    ExpectWritten(Request([&](uint8_t* b, int32_t* n) {
                      return PTZGetCommandExt(h.get(), "F", 1, 1, 0, b, n);
                  }),
                  written, static_cast<int32_t>(text.size()));
    // An empty text is no command: it is refused instead of being written as a lone NUL with
    // length 0.
    ExpectRefused(Request(
        [&](uint8_t* b, int32_t* n) { return PTZGetCommandExt(h.get(), "G", 1, 1, 0, b, n); }));
}

TEST(CommandExports, NullArgumentsGiveZeroAndWriteNothing) {
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "PELCO_PELCO-D"), 1);
    // Starts at a marker value, so that the check after the four calls also shows that a null
    // buffer left the length alone.
    int32_t length = kUnwritten;
    // Has room for the seven bytes of the command, so that the null length is the one reason for
    // the refusals with this buffer.
    uint8_t buffer[8] = {};
    EXPECT_EQ(PTZGetCommand(h.get(), 2, 1, 1, 0, nullptr, &length), 0);
    EXPECT_EQ(PTZGetCommand(h.get(), 2, 1, 1, 0, buffer, nullptr), 0);
    EXPECT_EQ(PTZGetCommandExt(h.get(), "PANLEFT", 1, 1, 0, nullptr, &length), 0);
    EXPECT_EQ(PTZGetCommandExt(h.get(), "PANLEFT", 1, 1, 0, buffer, nullptr), 0);
    EXPECT_EQ(length, kUnwritten);
    // A null name is refused like an unknown one, although buffer and length are good.
    ExpectRefused(Request(
        [&](uint8_t* b, int32_t* n) { return PTZGetCommandExt(h.get(), nullptr, 1, 0, 0, b, n); }));
}

// A name is read up to its limit only, whatever the definition holds.
TEST(CommandExports, ReadNamesUpToTheirLimitOnly) {
    // 127 characters is the longest name a caller can ask for.
    const std::string longest(127, 'N');
    const Handle h = OpenHandle();
    // The definition holds both the name of 127 characters and the one of 128. The refusal below
    // therefore comes from the limit on the caller's name, not from a missing line; had the name
    // been cut to 127 characters, it would have given 0x01.
    ASSERT_EQ(LoadText(h.get(), "[ATTRIBUTES]\nCHECKSUM;$D\n[COMMANDS]\n" + longest +
                                    ";1;0;0x01\n" + longest + "N;1;0;0x02\n"),
              1);
    ExpectCommand(Request([&](uint8_t* b, int32_t* n) {
                      return PTZGetCommandExt(h.get(), longest.c_str(), 1, 1, 0, b, n);
                  }),
                  {0x01});
    const std::string longer = longest + "N";
    ExpectRefused(Request([&](uint8_t* b, int32_t* n) {
        return PTZGetCommandExt(h.get(), longer.c_str(), 1, 1, 0, b, n);
    }));
}

const Bytes kDynaColorTarget{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1B};
// The same target with the zoom bytes at 00 00. The check byte is an XOR, so taking out BC and 3D
// turns 1B into 9A.
const Bytes kDynaColorNoZoom{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0x00, 0x00, 0x9A};

// A name is read up to its NUL and no further: every name gives what its identifier gives (or
// the line of its name), as a relative command and as an absolute one (the address beyond the
// items, so that both are the line's bytes; the template compiled at its first request and found
// again after it), whatever follows its NUL and where it ends a page that no readable page
// follows.
TEST(CommandExports, NamesGiveTheirCommandsWhereverTheyStand) {
    const Handle h = OpenHandle();
    // The names are close on purpose: PAN begins PANLEFT, which begins PANLEFTX, and the last two
    // have 15 and 16 characters. Each line has a byte of its own, so a name read too short or too
    // long shows in the result.
    ASSERT_EQ(LoadText(h.get(),
                       "[ATTRIBUTES]\nCHECKSUM;$D\nADDRIDPOS;14\nADDRIDSTART;0x81\n"
                       "[COMMANDS]\nPANLEFT;1;0;0x01\n"
                       "PANRIGHT;1;0;0x02\nPAN;1;0;0x03\nPANLEFTX;1;0;0x04\n"
                       "ABCDEFGHIJKLMNO;1;0;0x05\nABCDEFGHIJKLMNOP;1;0;0x06\n"),
              1);
    // An empty byte list stands for a refusal: TILTUP has no line in this definition, and the
    // empty name matches none.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> names = {
        {"PANLEFT", {0x01}},
        {"PANRIGHT", {0x02}},
        {"PAN", {0x03}},
        {"PANLEFTX", {0x04}},
        {"ABCDEFGHIJKLMNO", {0x05}},
        {"ABCDEFGHIJKLMNOP", {0x06}},
        {"TILTUP", {}},
        {"", {}},
    };
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Two pages, the second one unreadable.
    void* mapped =
        mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const pages = static_cast<char*>(mapped);
    // With all access taken away, a single byte read from the second page ends the program with a
    // fault instead of passing unnoticed.
    ASSERT_EQ(mprotect(pages + pageSize, pageSize, PROT_NONE), 0);
    // The filler is a letter for a reason: PANLEFT read one character past its NUL would run on
    // into "X", close to the PANLEFTX that the definition also holds.
    std::memset(pages, 'X', pageSize);
    // At the page's start the 40 offsets put the name at as many alignments. At its end `offset %
    // 20` leaves 0 to 19 filler bytes between the NUL and the unreadable page, and the second 20
    // rounds repeat those places.
    for (std::size_t offset = 0; offset < 40; ++offset) {
        for (const auto& [name, bytes] : names) {
            // At the page's end, then at its start with the bytes after the NUL left as they are.
            for (char* place : {pages + pageSize - name.size() - 1 - offset % 20, pages + offset}) {
                // The extra byte is the NUL; with offset 0 at the page's end it is the last
                // readable byte.
                std::memcpy(place, name.c_str(), name.size() + 1);
                for (const bool absolute : {false, true}) {
                    uint8_t buffer[16];
                    int32_t length = 0;
                    // Both exports must find the same line. As the address position, 14, lies
                    // beyond the single item, the absolute command carries the line's byte
                    // unchanged too.
                    const uint8_t result =
                        absolute ? PTZGetAbsPTZCommandByUnit(h.get(), place, 1, 0, 0, 0, 0, 0,
                                                             buffer, &length)
                                 : PTZGetCommandExt(h.get(), place, 1, 1, 0, buffer, &length);
                    EXPECT_EQ(result, bytes.empty() ? 0 : 1)
                        << name << " at " << offset << (absolute ? ", absolute" : "");
                    // Buffer and length are compared after a success alone; a refusal promises
                    // nothing about them here.
                    if (result == 1) {
                        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), bytes) << name;
                    }
                }
                // Puts the filler back over the name and its NUL. Otherwise a shorter name written
                // here next would be followed by remains of this one instead of by letters X.
                std::memset(place, 'X', name.size() + 1);
            }
        }
    }
    munmap(mapped, 2 * pageSize);
}

// zoomMode 0 takes the zoom table, any other value sends 00 00; counterClockwise exactly 1 sets
// the mask.
TEST(AbsoluteExports, OptionsFromTheirIntegers) {
    // The values 2 are there to tell the two rules apart: for the zoom mode 2 acts like 1, while
    // for the direction it acts like 0.
    const struct {
        const char* what;
        int32_t zoomMode;
        uint8_t counterClockwise;
        Bytes bytes;
    } cases[] = {
        {"zoom mode 0, counter-clockwise 0", 0, 0, kDynaColorTarget},
        {"counter-clockwise 1: pan high byte 83, check 9B",
         0,
         1,
         {0x01, 0x00, 0xC2, 0x21, 0x83, 0x7B, 0x00, 0xBC, 0x3D, 0x9B}},
        {"counter-clockwise 2 sets no mask", 0, 2, kDynaColorTarget},
        {"zoom mode 1 sends zoom bytes 00 00", 1, 0, kDynaColorNoZoom},
        {"zoom mode 2 too", 2, 0, kDynaColorNoZoom},
    };
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "DYNACOLOR_DYNACOLOR"), 1);
    // Runs each case through both exports. 180, 45 and 50 degrees convert to the units 801, 123
    // and 19, so one list of expected bytes serves both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectCommand(Request([&](uint8_t* b, int32_t* n) {
                          return PTZGetAbsPTZCommandByUnit(h.get(), "SETABSOLUTEPTZ", 0, c.zoomMode,
                                                           c.counterClockwise, 801, 123, 19, b, n);
                      }),
                      c.bytes);
        ExpectCommand(Request([&](uint8_t* b, int32_t* n) {
                          return PTZGetAbsPTZCommand(h.get(), "SETABSOLUTEPTZ", 0, c.zoomMode,
                                                     c.counterClockwise, 180.0f, 45.0f, 50.0f, b,
                                                     n);
                      }),
                      c.bytes);
    }
}

// A command is built straight into the caller's buffer where the address byte stands among its
// items, and aside where it stands beyond them: either way only the command's bytes are written.
// Nibble runs stand beside single placeholders.
TEST(AbsoluteExports, WriteOnlyTheCommandWhereverTheAddressStands) {
    // Eleven items that show pan as four nibbles, and tilt first as two whole bytes and then as
    // four nibbles, so both forms stand side by side in one command.
    const std::string templates =
        "[COMMANDS]\nSETABSOLUTEPT;0;0;0x01,P_H1,P_H2,P_L1,P_L2,T_HI,T_LO,"
        "T_H1,T_H2,T_L1,T_L2\n";
    // Pan 0x1234 gives 01 02 03 04. Tilt -0x112 is FEEE in 16-bit two's complement, hence FE EE
    // and then 0F 0E 0E 0E. The two cases differ in the first byte alone: position 1 replaces 01
    // by 81, and position 14 lies past the eleven items.
    const struct {
        const char* what;
        const char* addressPosition;
        Bytes bytes;
    } cases[] = {
        {"the address at the first item",
         "1",
         {0x81, 0x01, 0x02, 0x03, 0x04, 0xFE, 0xEE, 0x0F, 0x0E, 0x0E, 0x0E}},
        {"the address beyond the items",
         "14",
         {0x01, 0x01, 0x02, 0x03, 0x04, 0xFE, 0xEE, 0x0F, 0x0E, 0x0E, 0x0E}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handle for each case, so that nothing kept from the other address position can
        // take part.
        const Handle h = OpenHandle();
        ASSERT_EQ(LoadText(h.get(), std::string("[ATTRIBUTES]\nADDRIDPOS;") + c.addressPosition +
                                        "\nADDRIDSTART;0x81\n" + templates),
                  1);
        ExpectCommand(Request([&](uint8_t* b, int32_t* n) {
                          return PTZGetAbsPTZCommandByUnit(h.get(), "SETABSOLUTEPT", 0, 0, 0,
                                                           0x1234, -0x112, 0, b, n);
                      }),
                      c.bytes);
    }
}

TEST(AbsoluteExports, NullArgumentsAndNothingLoaded) {
    const Handle h = OpenHandle();
    // The three helpers capture the handle by reference and so ask the same handle before the
    // load, after it and after the unload.
    const auto byUnit = [&](const char* name, uint8_t* b, int32_t* n) {
        return PTZGetAbsPTZCommandByUnit(h.get(), name, 0, 0, 0, 1, 1, 1, b, n);
    };
    const auto inDegrees = [&](const char* name, uint8_t* b, int32_t* n) {
        return PTZGetAbsPTZCommand(h.get(), name, 0, 0, 0, 1, 1, 1, b, n);
    };
    const auto request = [&](uint8_t* b, int32_t* n) {
        return PTZGetRequestAbsPTZCommand(h.get(), 0, b, n);
    };
    // Name, buffer and length are all good here: the refusal comes from there being no definition.
    ExpectRefused(Request([&](uint8_t* b, int32_t* n) { return byUnit("SETABSOLUTEPTZ", b, n); }));
    ExpectRefused(Request(request));

    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "DYNACOLOR_DYNACOLOR"), 1);
    ExpectRefused(Request([&](uint8_t* b, int32_t* n) { return byUnit(nullptr, b, n); }));
    ExpectRefused(Request([&](uint8_t* b, int32_t* n) { return inDegrees(nullptr, b, n); }));
    // Stays at the marker through both calls below that receive its address, which shows that a
    // null buffer stops the export before it reports a length.
    int32_t length = kUnwritten;
    uint8_t buffer[128] = {};
    EXPECT_EQ(byUnit("SETABSOLUTEPTZ", nullptr, &length), 0);
    EXPECT_EQ(inDegrees("SETABSOLUTEPTZ", buffer, nullptr), 0);
    EXPECT_EQ(request(nullptr, &length), 0);
    EXPECT_EQ(length, kUnwritten);

    // Unloading must bring back the first state: a name that the definition holds is refused
    // again.
    ASSERT_EQ(PTZUnloadProtocol(h.get()), 1);
    ExpectRefused(
        Request([&](uint8_t* b, int32_t* n) { return inDegrees("SETABSOLUTEPTZ", b, n); }));
}

TEST(ConversionExports, ANullOutputWritesNothing) {
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "DYNACOLOR_DYNACOLOR"), 1);
    // -1 is a value that this conversion would overwrite, with 801 for pan and 19 for zoom.
    int32_t pan = -1;
    int32_t zoom = -1;
    // The outputs are all or nothing: the one null pointer for tilt keeps pan and zoom from being
    // written as well.
    PTZDegreeToUnit(h.get(), 180.0f, 45.0f, 50.0f, &pan, nullptr, &zoom);
    EXPECT_EQ(pan, -1);
    EXPECT_EQ(zoom, -1);
    float degrees = -1.0f;
    float tilt = -1.0f;
    // The same rule the other way round, with the null in the last place: the two outputs before
    // it must not have been filled already.
    PTZUnitToDegree(h.get(), 801, 123, 19, &degrees, &tilt, nullptr);
    EXPECT_EQ(degrees, -1.0f);
    EXPECT_EQ(tilt, -1.0f);
}

// One byte of noise, then three frames of six bytes. The last byte of a frame is the XOR of its
// first five: for pan 00, 01, 09, 21 and 03 give 2A, and the position is 0x0321, low byte first.
const Bytes kDynaColorReply{0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                            0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

// Result 1 whether or not a frame was found; the outputs of the axes without one keep their
// values.
TEST(ReplyExports, WriteTheAxesFoundAndKeepTheOthers) {
    // An expected -1 means that the output keeps what it held before the call. The tilt case cuts
    // off the noise and the pan frame in front (7 bytes) and the zoom frame behind (6 bytes).
    const struct {
        const char* what;
        const char* definition;  // null: nothing loaded
        Bytes received;
        int32_t pan;
        int32_t tilt;
        int32_t zoom;
    } cases[] = {
        {"every frame", "DYNACOLOR_DYNACOLOR", kDynaColorReply, 801, 123, 19},
        {"the tilt frame only", "DYNACOLOR_DYNACOLOR",
         Bytes(kDynaColorReply.begin() + 7, kDynaColorReply.end() - 6), -1, 123, -1},
        {"a definition without reply lines", "SONY_VISCA", kDynaColorReply, -1, -1, -1},
        {"nothing loaded", nullptr, kDynaColorReply, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Handle h = OpenHandle();
        // Without a definition the handle is left as opened; the call must still answer 1 and
        // change nothing.
        if (c.definition) {
            ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, c.definition), 1);
        }
        // The first call compiles the reply patterns; the second reads by them.
        for (const char* call : {"first call", "second call"}) {
            SCOPED_TRACE(call);
            // Set back to -1 before each of the two calls, so that the second cannot pass on
            // values left by the first.
            int32_t pan = -1;
            int32_t tilt = -1;
            int32_t zoom = -1;
            EXPECT_EQ(
                PTZGetUnitFromBuffer(h.get(), c.received.data(),
                                     static_cast<int32_t>(c.received.size()), &pan, &tilt, &zoom),
                1);
            EXPECT_EQ(pan, c.pan);
            EXPECT_EQ(tilt, c.tilt);
            EXPECT_EQ(zoom, c.zoom);
        }
    }
}

// One variable given for all three outputs takes the axes found in turn, pan, tilt and zoom,
// so the last axis found stands.
TEST(ReplyExports, OneVariableForEveryAxisTakesThemInTurn) {
    // With every frame present the variable becomes 801, then 123, then 19, and 19 remains. The
    // last case has the noise and the first three bytes of the pan frame: a frame that is not
    // complete writes nothing.
    const struct {
        const char* what;
        Bytes received;
        int32_t value;
    } cases[] = {
        {"every frame", kDynaColorReply, 19},
        {"the pan frame only", Bytes(kDynaColorReply.begin(), kDynaColorReply.begin() + 7), 801},
        {"the tilt frame only", Bytes(kDynaColorReply.begin() + 7, kDynaColorReply.end() - 6), 123},
        {"no frame", Bytes(kDynaColorReply.begin(), kDynaColorReply.begin() + 4), -1},
    };
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "DYNACOLOR_DYNACOLOR"), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t value = -1;
        EXPECT_EQ(
            PTZGetUnitFromBuffer(h.get(), c.received.data(),
                                 static_cast<int32_t>(c.received.size()), &value, &value, &value),
            1);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ReplyExports, ArgumentsThatGiveZero) {
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "DYNACOLOR_DYNACOLOR"), 1);
    int32_t pan = -1;
    int32_t tilt = -1;
    int32_t zoom = -1;
    // The count is the true one, so the null data is the one thing wrong.
    EXPECT_EQ(PTZGetUnitFromBuffer(h.get(), nullptr, 19, &pan, &tilt, &zoom), 0);
    EXPECT_EQ(PTZGetUnitFromBuffer(h.get(), kDynaColorReply.data(), 0, &pan, &tilt, &zoom), 0);
    // Data and count are good and the reply holds all three frames; the missing tilt output alone
    // refuses the call, and pan and zoom must stay untouched.
    EXPECT_EQ(PTZGetUnitFromBuffer(h.get(), kDynaColorReply.data(), 19, &pan, nullptr, &zoom), 0);
    EXPECT_EQ(PTZGetUnitFromBuffer(h.get(), kDynaColorReply.data(), -19, &pan, &tilt, &zoom), 0)
        << "a negative count is refused as a count of 0 is";
    // The most negative count is a case of its own, since it has no positive counterpart in
    // int32_t: turning the sign would overflow.
    EXPECT_EQ(PTZGetUnitFromBuffer(h.get(), kDynaColorReply.data(), INT32_MIN, &pan, &tilt, &zoom),
              0);
    // Checked once for the five calls together: one write by any of them would show here.
    EXPECT_EQ(pan, -1);
    EXPECT_EQ(tilt, -1);
    EXPECT_EQ(zoom, -1);
}

TEST(ListExports, FunctionGroupsCutToTheBufferAndEmptiedByUnload) {
    const Handle h = OpenHandle();
    ASSERT_EQ(PTZLoadProtocolRS(h.get(), 1, "PELCO_PELCO-D"), 1);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // The length goes in as the room offered and comes out as the bytes written, the NUL included.
    // "8,PANTILT" has 9 characters and fills the 10 exactly.
    uint32_t length = 10;
    ASSERT_EQ(PTZEnumerateFunction(h.get(), buffer, &length), 1);
    // The number in front counts the groups of the whole list, so it still says 8 although the cut
    // leaves a single name.
    EXPECT_STREQ(buffer, "8,PANTILT");
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(buffer[10], '#');

    // Without room for even the NUL there is no cut text to give, so the answer is 0 rather than
    // an empty list.
    length = 0;
    EXPECT_EQ(PTZEnumerateFunction(h.get(), buffer, &length), 0);
    EXPECT_EQ(length, 0u);

    ASSERT_EQ(PTZUnloadProtocol(h.get()), 1);
    length = sizeof buffer;
    // With nothing loaded the call still succeeds: the list is the count 0 alone, which makes 2
    // bytes with its NUL.
    ASSERT_EQ(PTZEnumerateFunction(h.get(), buffer, &length), 1);
    EXPECT_STREQ(buffer, "0");
    EXPECT_EQ(length, 2u);
}

// The list buffer rule through the vendor list: whole text with its NUL when it fits, else cut.
TEST(ListExports, WriteWholeOrCutTextAndNothingBeyond) {
    const Handle h = OpenHandle();
    char whole[512];
    uint32_t wholeLength = sizeof whole;
    ASSERT_EQ(PTZEnumerateVender(h.get(), whole, &wholeLength), 1);
    const std::string vendorList(whole);
    // The cases below are built from this length, and the value is well under the 512 bytes
    // offered, so `whole` holds the list uncut.
    ASSERT_EQ(vendorList.size(), 230u);
    const std::size_t L = vendorList.size();
    struct Case {
        uint32_t size;
        std::string written;
        uint32_t length;
    };
    // Size 1 has room for the NUL alone, and size 2 for the first digit of the count 31. At L the
    // NUL costs the last character, L + 1 fits exactly, and with L + 50 the reported length is
    // still L + 1.
    const std::vector<Case> cases = {
        {1, "", 1},
        {2, "3", 2},
        {static_cast<uint32_t>(L), vendorList.substr(0, L - 1), static_cast<uint32_t>(L)},
        {static_cast<uint32_t>(L + 1), vendorList, static_cast<uint32_t>(L + 1)},
        {static_cast<uint32_t>(L + 50), vendorList, static_cast<uint32_t>(L + 1)},
    };
    for (const Case& c : cases) {
        // The 16 bytes past the offered size catch a write beyond it.
        std::vector<char> buffer(c.size + 16, '#');
        uint32_t length = c.size;
        ASSERT_EQ(PTZEnumerateVender(h.get(), buffer.data(), &length), 1) << c.size;
        EXPECT_EQ(length, c.length) << c.size;
        EXPECT_EQ(std::string(buffer.data()), c.written) << c.size;
        // Begins at the reported length and not at the offered size, so unused room must stay
        // untouched too: for L + 50 these are 49 offered bytes and the 16 behind them.
        for (std::size_t i = c.length; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], '#') << "written beyond the list at " << i << ", size " << c.size;
        }
    }
}

TEST(ListExports, ZeroLengthOrNullArgumentsWriteNothing) {
    const Handle h = OpenHandle();
    // Holds no NUL, which is why the last check reads it by its count of 4 and not as a C string.
    char buffer[4] = {'#', '#', '#', '#'};
    uint32_t length = 0;
    EXPECT_EQ(PTZEnumerateVender(h.get(), buffer, &length), 0);
    EXPECT_EQ(PTZEnumerateProtocol(h.get(), "Pelco", buffer, &length), 0);
    // Room is offered again, so that the zeros below come from the null arguments and not from the
    // length.
    length = sizeof buffer;
    EXPECT_EQ(PTZEnumerateProtocol(h.get(), nullptr, buffer, &length), 0);
    EXPECT_EQ(PTZEnumerateVender(h.get(), nullptr, &length), 0);
    EXPECT_EQ(PTZEnumerateVender(h.get(), buffer, nullptr), 0);
    // A refused call leaves the length as the caller set it; it does not report 0 written bytes.
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(NameExports, WrittenWithTheirNulOrNotAtAll) {
    const Handle h = OpenHandle();
    // These exports take no size: the caller has to provide enough room, and nothing is cut to
    // fit.
    char name[32];
    std::memset(name, '#', sizeof name);
    ASSERT_EQ(PTZGetVenderProtocolStr(h.get(), 27, name), 1);
    EXPECT_STREQ(name, "DynaColor_DynaColor");
    // The name has 19 characters and its NUL stands at index 19, so index 20 is the first byte
    // that must be untouched.
    EXPECT_EQ(name[20], '#');
    // Filled afresh, so that the check of the first byte at the end also catches a refused call
    // that writes an empty string.
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(PTZGetVenderStr(h.get(), 30, name), 0);
    EXPECT_EQ(PTZGetProtocolStr(h.get(), 1, name), 0);
    EXPECT_EQ(PTZGetVenderProtocolStr(h.get(), 56, name), 0);
    // The null output is what refuses these two calls; the identifier 2, for one, does have a
    // name.
    EXPECT_EQ(PTZGetVenderProtocolStr(h.get(), 4, nullptr), 0);
    EXPECT_EQ(PTZGetCommandStr(h.get(), 2, nullptr), 0);
    EXPECT_EQ(name[0], '#');
}

}  // namespace
