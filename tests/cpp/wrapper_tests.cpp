// The C++ wrapper, velandrix.hpp, against the shared library: ownership, loading, every kind of
// result and the "not done" answers.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/temp_file.h"
#include "velandrix.hpp"

namespace velandrix {

// Readable failure messages.
void PrintTo(const LoadError& error, std::ostream* out) {
    *out << "line " << error.line << ": " << error.reason;
}
// Stands in the namespace of Function so that GoogleTest finds it by argument-dependent lookup.
// PANLEFT with parameters 1 to 3 prints as "PANLEFT;2;PANTILT; 1 2 3"; without parameters the
// output ends at the third semicolon.
void PrintTo(const Function& function, std::ostream* out) {
    *out << function.name << ';' << function.id << ';' << function.group << ';';
    for (int32_t parameter : function.parameters) {
        *out << ' ' << parameter;
    }
}

}  // namespace velandrix

namespace {

using velandrix::Bytes;
using velandrix::Degrees;
using velandrix::Function;
using velandrix::Interface;
using velandrix::Units;
using velandrix::test::TempFile;

// Checked at compile time, since a copy would leave two objects holding the same native handle.
static_assert(!std::is_copy_constructible_v<Interface> && !std::is_copy_assignable_v<Interface>);
static_assert(std::is_nothrow_move_constructible_v<Interface> &&
              std::is_nothrow_move_assignable_v<Interface>);

// PANLEFT, parameter 1, for address 5. The last byte is the sum of the second to the sixth:
// 05+00+04+0C+00 = 15.
const Bytes kPelcoPanLeft5 = {0xFF, 0x05, 0x00, 0x04, 0x0C, 0x00, 0x15};
// Six lines that give the same command as the built-in Pelco-D text. The line is written with
// address 1 and check byte 0x11; for address 5 the second byte becomes 05 and the checksum is
// worked out again as 0x15. Tests below count on there being six lines.
const std::string kPelcoPanLeftText =
    "[ATTRIBUTES]\nADDRIDSTART; 1\nADDRIDPOS; 2\nCHECKSUM; $B7=$B2+$B3+$B4+$B5+$B6\n"
    "[PANTILT]\nPANLEFT; 1; 0; 0xFF,0x01,0x00,0x04,0x0C,0x00,0x11\n";
// Compared as a whole string, so a change to the library's wording of this reason has to be made
// here too.
const std::string kNoSemicolon = "the line is neither a section header nor holds \";\"";
// Pan 801 is 0x0321, sent low byte first as 21 03; tilt 123 is 7B 00; BC 3D is what the zoom table
// gives for zoom 19. The last byte is the XOR of the nine before it.
const Bytes kDynaColorTarget = {0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0xBC, 0x3D, 0x1B};
// Pan 801, tilt 123 and zoom 19 as a DynaColor camera reports them, behind a byte of noise.
const Bytes kDynaColorReply = {0xFF, 0x00, 0x01, 0x09, 0x21, 0x03, 0x2A, 0x00, 0x01, 0x0A,
                               0x7B, 0x00, 0x70, 0x00, 0x01, 0xB2, 0xBC, 0x3D, 0x32};

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
// function that returns one. After a failed load the test therefore goes on with a camera that has
// no definition.
Interface Loaded(const std::string& name) {
    Interface camera;
    EXPECT_TRUE(camera.LoadBuiltIn(name)) << name;
    return camera;
}

// Compares native pointers to show that a move passes on the very same handle, and asks for a
// command to show that the loaded definition travels with it.
TEST(Wrapper, MovingHandsTheHandleOver) {
    Interface first = Loaded("Pelco_Pelco-D");
    ASSERT_TRUE(first);
    // Taken before the move, because afterwards `first` no longer holds the handle to compare
    // with.
    CPTZInterface* handle = first.Native();

    Interface second(std::move(first));
    EXPECT_EQ(second.Native(), handle);
    EXPECT_EQ(second.Command("PANLEFT", 5, 1), kPelcoPanLeft5);

    // The target of the assignment already owns a handle with another definition. The Pelco bytes
    // asked for below prove that its own handle was replaced.
    Interface third = Loaded("Sony_Visca");
    third = std::move(second);
    EXPECT_EQ(third.Native(), handle);
    EXPECT_EQ(third.Command("PANLEFT", 5, 1), kPelcoPanLeft5);
}

// A moved-from object holds no handle; the library answers a null handle with "not done".
TEST(Wrapper, MovedFromObjectAnswersNotDone) {
    Interface camera = Loaded("DynaColor_DynaColor");
    Interface taken(std::move(camera));
    EXPECT_FALSE(camera);
    // The name is a good one, so the refusal shows that a moved-from object does not open a new
    // handle on demand.
    EXPECT_FALSE(camera.LoadBuiltIn("Pelco_Pelco-D"));
    EXPECT_EQ(camera.Command(2, 1, 1), std::nullopt);
    EXPECT_EQ(camera.FunctionName(2), std::nullopt);
    EXPECT_TRUE(camera.FunctionGroups().empty());
    // The vendor list needs no definition on a live object, but it does need a handle.
    EXPECT_TRUE(camera.Vendors().empty());
    EXPECT_EQ(camera.Request(), std::nullopt);
    // Nothing at all, not a value with three empty axes: that second answer means that the bytes
    // were read and held no frame.
    EXPECT_EQ(camera.Reply(kDynaColorReply), std::nullopt);
    EXPECT_FALSE(camera.LoadText(kPelcoPanLeftText));
    EXPECT_EQ(camera.LastLoadError(), std::nullopt);
    EXPECT_TRUE(camera.Functions().empty());
    // This conversion returns plain Units and has no way to say "not done", so zeros are the
    // answer; with DynaColor loaded the same degrees give pan 801 and zoom 19.
    const Units units = camera.DegreesToUnits(Degrees{180.0f, 45.0f, 50.0f});
    EXPECT_EQ(units.pan, 0);
    EXPECT_EQ(units.zoom, 0);
}

TEST(Wrapper, LoadsByNameOrPath) {
    Interface camera;
    // Upper case here and mixed case elsewhere name the same definition: the case of a built-in
    // name does not matter.
    EXPECT_TRUE(camera.LoadBuiltIn("PELCO_PELCO-D"));
    EXPECT_FALSE(camera.LoadBuiltIn("Pelco_Pelco-X"));
    EXPECT_EQ(camera.Command(2, 5, 1), std::nullopt) << "a failed load drops the definition";

    const TempFile file(kPelcoPanLeftText);
    EXPECT_TRUE(camera.LoadFile(file.Path()));
    EXPECT_EQ(camera.Command(2, 5, 1), kPelcoPanLeft5);
    EXPECT_FALSE(camera.LoadFile(file.Path() + ".missing"));
    camera.Unload();
    EXPECT_EQ(camera.Command(2, 5, 1), std::nullopt);
}

// The text is read by its size: what stands after it in memory is not part of it.
TEST(Wrapper, LoadsTextHeldInMemory) {
    // The extra line follows the view's last character directly, with no NUL between them, so a
    // reader that ran past the given size would meet it and refuse the text.
    const std::string memory = kPelcoPanLeftText + "a line without a semicolon\n";
    const std::string_view text = std::string_view(memory).substr(0, kPelcoPanLeftText.size());
    Interface camera;
    EXPECT_TRUE(camera.LoadText(text));
    EXPECT_EQ(camera.Command("PANLEFT", 5, 1), kPelcoPanLeft5);
    // Now the seventh line belongs to the text: six good lines do not save the load, and the error
    // gives the refused line's number, counted from 1.
    EXPECT_FALSE(camera.LoadText(memory));
    EXPECT_EQ(camera.LastLoadError(), (velandrix::LoadError{7, kNoSemicolon}));
}

TEST(Wrapper, LastLoadErrorSaysWhy) {
    // Serves twice: as the good file that clears the error, and as the base of a path that does
    // not exist.
    const TempFile file(kPelcoPanLeftText);
    const struct {
        const char* what;
        std::function<bool(Interface&)> load;
        velandrix::LoadError error;
    } cases[] = {
        {"a refused line",
         [](Interface& c) { return c.LoadText("[PANTILT]\nPANLEFT;1;0;0x01\nno\n"); },
         {3, kNoSemicolon}},
        {"a missing file",
         [&](Interface& c) { return c.LoadFile(file.Path() + ".missing"); },
         {0, "No such file or directory"}},
        {"a name not built in",
         [](Interface& c) { return c.LoadBuiltIn("Pelco_Pelco-X"); },
         {0, "no built-in definition of that name"}},
    };
    for (const auto& failure : cases) {
        Interface camera;
        EXPECT_EQ(camera.LastLoadError(), std::nullopt) << "nothing loaded yet";
        EXPECT_FALSE(failure.load(camera)) << failure.what;
        EXPECT_EQ(camera.LastLoadError(), failure.error) << failure.what;
        EXPECT_TRUE(camera.LoadFile(file.Path()));
        EXPECT_EQ(camera.LastLoadError(), std::nullopt) << "after a successful load";
    }
}

TEST(Wrapper, CommandsOfEveryCommandType) {
    Interface pelco = Loaded("Pelco_Pelco-D");
    EXPECT_EQ(pelco.Command(2, 5, 1), kPelcoPanLeft5);
    EXPECT_EQ(pelco.Command("PANLEFT", 5, 1), kPelcoPanLeft5);
    // ZOOMSPEED has no identifier of its own (0 in the function list), so it is asked for by name.
    // Check byte: 01+00+25+00+02 = 28.
    EXPECT_EQ(pelco.Command("ZOOMSPEED", 1, 3), (Bytes{0xFF, 0x01, 0x00, 0x25, 0x00, 0x02, 0x28}));
    EXPECT_EQ(pelco.Command("PANLEFT", 5, 6), std::nullopt) << "no line for parameter 6";
    EXPECT_EQ(pelco.Command(41, 5, 1), std::nullopt) << "no function 41";

    Interface macro = Loaded("Videotec_Macro");  // command type 1: the bytes as written
    EXPECT_EQ(macro.Command("TILTUP", 1, 1), (Bytes{0x5B, 0x54, 0x4D, 0x31, 0x4B, 0x41, 0x31, 0x4D,
                                                    0x58, 0x55, 0x70, 0x31, 0x45, 0x5D}));

    // Holds a semicolon itself, so the command must be taken as everything after the line's third
    // separator and not as one more field.
    const std::string text = "AD01;GCF:2021368:2022110";
    const TempFile file("[ATTRIBUTES]\nCOMMANDTYPE; 2\n[PANTILT]\nPANLEFT; 1; 0; " + text + "\n");
    Interface panasonic;
    ASSERT_TRUE(panasonic.LoadFile(file.Path()));
    EXPECT_EQ(panasonic.Command("PANLEFT", 1, 1), Bytes(text.begin(), text.end()))
        << "a text command comes without its terminator";
}

TEST(Wrapper, VelocityFramesInOrder) {
    // One velocity can need several frames: here pan and tilt share the first and zoom has the
    // second. The comparison fixes their order as well.
    Interface visca = Loaded("Sony_Visca");
    EXPECT_EQ(visca.VelocityFrames(1, {0.5f, 0.25f, -1.0f}),
              (std::vector<Bytes>{{0x81, 0x01, 0x06, 0x01, 0x0C, 0x05, 0x02, 0x01, 0xFF},
                                  {0x81, 0x01, 0x04, 0x07, 0x37, 0xFF}}));
    // A single axis out of range refuses the whole velocity; it is not clamped to 1.
    EXPECT_EQ(visca.VelocityFrames(1, {2.0f, 0, 0}), std::nullopt) << "beyond -1..1";
    Interface pelco = Loaded("Pelco_Pelco-D");
    // The empty braces set all three axes to zero. That is a request with a frame to send, unlike
    // the refused one above.
    EXPECT_EQ(pelco.VelocityFrames(1, {}),
              (std::vector<Bytes>{{0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}}))
        << "velocity 0: the stop";
}

TEST(Wrapper, NamesAndFunctionGroups) {
    Interface camera;
    // The names of identifiers belong to the library and are known before a load, while the groups
    // come from the definition. Identifier 1 has no name.
    EXPECT_EQ(camera.FunctionName(2), "PANLEFT");
    EXPECT_EQ(camera.FunctionName(40), "MOVEDOWNRIGHT");
    EXPECT_EQ(camera.FunctionName(1), std::nullopt);
    EXPECT_TRUE(camera.FunctionGroups().empty()) << "nothing loaded";

    ASSERT_TRUE(camera.LoadBuiltIn("Pelco_Pelco-D"));
    EXPECT_EQ(camera.FunctionGroups(),
              (std::vector<std::string>{"PANTILT", "MOVE", "ZOOM", "ZOOMSPEED", "FOCUS", "IRIS",
                                        "PRESET", "OSD"}));
}

// The numbers from 1 up to and including `last`; empty when `last` is below 1.
std::vector<int32_t> OneTo(int32_t last) {
    std::vector<int32_t> numbers;
    for (int32_t n = 1; n <= last; ++n) {
        numbers.push_back(n);
    }
    return numbers;
}

TEST(Wrapper, FunctionsOfTheDefinition) {
    Interface camera;
    EXPECT_TRUE(camera.Functions().empty()) << "nothing loaded";

    // Its list text is longer than the wrapper's first buffer.
    ASSERT_TRUE(camera.LoadBuiltIn("Pelco_Pelco-D"));
    const std::vector<Function> pelco = camera.Functions();
    // An ASSERT, because the fixed indexes below would read outside the vector if the list were
    // shorter.
    ASSERT_EQ(pelco.size(), 49u);
    EXPECT_EQ(pelco[0], (Function{"PANLEFT", 2, "PANTILT", OneTo(5)}));
    EXPECT_EQ(pelco[20], (Function{"ZOOMSPEED", 0, "ZOOMSPEED", OneTo(5)}));
    EXPECT_EQ(pelco[27], (Function{"PRESETSET", 24, "PRESET", OneTo(32)}));

    // Commas in names and groups, a semicolon in a group, negative and missing parameters.
    ASSERT_TRUE(camera.LoadText(
        "[PAN,TILT]\nPAN,LEFT; 1; 0; 0x01\nZOOMIN; -3; 0; 0x01\nZOOMIN; 0; 0; 0x02\n"
        "[A;B,C]\nW;\nBLC; 2147483647; 0; 0x01\n"));
    // Lines of the same name in a section become one function with their parameters in file order,
    // so ZOOMIN has {-3, 0}. A name without an identifier gets 0, and the line "W;" gives a
    // function with no parameters.
    EXPECT_EQ(camera.Functions(), (std::vector<Function>{{"PAN,LEFT", 0, "PAN,TILT", {1}},
                                                         {"ZOOMIN", 28, "PAN,TILT", {-3, 0}},
                                                         {"W", 0, "A;B,C", {}},
                                                         {"BLC", 31, "A;B,C", {2147483647}}}));
}

TEST(Wrapper, VersionIsTheProjects) {
    EXPECT_EQ(Interface::Version(), VELANDRIX_PROJECT_VERSION);
}

// A list longer than the first buffer the wrapper offers is read again, not cut.
TEST(Wrapper, LongListsAreReadWhole) {
    std::vector<std::string> groups;
    std::string panel;
    // The joined list has 969 characters: 10 names of 6, 90 of 7 and 20 of 8 make 850, and 119
    // commas come on top.
    for (int i = 0; i < 120; ++i) {
        groups.push_back("GROUP" + std::to_string(i));
        panel += (i == 0 ? "" : ",") + groups.back();
    }
    // The PANEL attribute alone supplies the groups here; the definition has no command section.
    const TempFile file("[ATTRIBUTES]\nPANEL; " + panel + "\n");
    Interface camera;
    ASSERT_TRUE(camera.LoadFile(file.Path()));
    EXPECT_EQ(camera.FunctionGroups(), groups);
}

TEST(Wrapper, Catalogue) {
    Interface catalogue;
    const std::vector<std::string> vendors = catalogue.Vendors();
    ASSERT_EQ(vendors.size(), 31u);
    EXPECT_EQ(vendors.front(), "RQ-3301");
    EXPECT_EQ(catalogue.Protocols("Pelco"),
              (std::vector<std::string>{"Pelco-D", "Pelco-P", "Pelco-P-V1", "Pelco-P-V2"}));
    EXPECT_TRUE(catalogue.Protocols("Nobody").empty());
    EXPECT_EQ(catalogue.DefinitionName(55), "VCL_VCL");
    EXPECT_EQ(catalogue.DefinitionName(56), std::nullopt);
    // Vendor numbers have gaps: 3 has no name although 4 has one, so an empty answer does not mark
    // the end of the numbering.
    EXPECT_EQ(catalogue.VendorName(4), "LK-2101");
    EXPECT_EQ(catalogue.VendorName(3), std::nullopt);
    EXPECT_EQ(catalogue.ProtocolName(2), "Kampro");
    EXPECT_EQ(catalogue.ProtocolName(24), std::nullopt);
}

TEST(Wrapper, AbsolutePositioning) {
    Interface dome = Loaded("DynaColor_DynaColor");
    const Units units = dome.DegreesToUnits(Degrees{180.0f, 45.0f, 50.0f});
    EXPECT_EQ(units.pan, 801);
    EXPECT_EQ(units.tilt, 123);
    EXPECT_EQ(units.zoom, 19);
    // The way back is not exact: 180 degrees become 801 units, and 801 units are about 180.11
    // degrees, the nearest whole unit.
    const Degrees degrees = dome.UnitsToDegrees(Units{801, 123, 19});
    EXPECT_NEAR(degrees.pan, 180.11f, 0.01f);
    EXPECT_FLOAT_EQ(degrees.zoom, 50.0f);

    EXPECT_EQ(dome.Absolute("SETABSOLUTEPTZ", Degrees{180.0f, 45.0f, 50.0f}), kDynaColorTarget);
    EXPECT_EQ(dome.Absolute("SETABSOLUTEPTZ", Units{801, 123, 19}), kDynaColorTarget);
    velandrix::AbsoluteOptions options;
    // Sets the top bit of the high pan byte, 03 to 83, and with it the check byte, 1B to 9B.
    options.counterClockwise = true;
    EXPECT_EQ(dome.Absolute("SETABSOLUTEPTZ", Units{801, 123, 19}, options),
              (Bytes{0x01, 0x00, 0xC2, 0x21, 0x83, 0x7B, 0x00, 0xBC, 0x3D, 0x9B}));
    // Start again from the defaults, so that the zoom table is the one option that differs.
    options = velandrix::AbsoluteOptions{};
    options.zoomTable = false;
    EXPECT_EQ(dome.Absolute("SETABSOLUTEPTZ", Units{801, 123, 19}, options),
              (Bytes{0x01, 0x00, 0xC2, 0x21, 0x03, 0x7B, 0x00, 0x00, 0x00, 0x9A}));
    // The units are good, but the definition has no line of this name.
    EXPECT_EQ(dome.Absolute("SETABSOLUTEPAN", Units{801, 123, 19}), std::nullopt);

    EXPECT_EQ(dome.Request(), (Bytes{0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2}));
    EXPECT_EQ(dome.Request(1), std::nullopt);
}

TEST(Wrapper, RepliesGiveTheAxesFound) {
    Interface dome = Loaded("DynaColor_DynaColor");
    const auto all = dome.Reply(kDynaColorReply);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->pan, 801);
    EXPECT_EQ(all->tilt, 123);
    EXPECT_EQ(all->zoom, 19);

    // Skips the noise byte and the six bytes of the pan frame, and takes the six of the tilt
    // frame.
    const auto tilt = dome.Reply(Bytes(kDynaColorReply.begin() + 7, kDynaColorReply.begin() + 13));
    ASSERT_TRUE(tilt.has_value());
    EXPECT_EQ(tilt->pan, std::nullopt);
    EXPECT_EQ(tilt->tilt, 123);
    EXPECT_EQ(tilt->zoom, std::nullopt);

    const auto noise = dome.Reply(Bytes{0x00, 0x01, 0x02});
    ASSERT_TRUE(noise.has_value()) << "bytes without a frame are done, with no axis";
    // Asks whether each axis is present, not for its value: an axis found at 0 would count as
    // found.
    EXPECT_FALSE(noise->pan || noise->tilt || noise->zoom);
    EXPECT_EQ(dome.Reply(Bytes{}), std::nullopt) << "no bytes at all are not done";
}

}  // namespace
