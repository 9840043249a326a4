// Loading and unloading definitions into a camera, from the built-in set, from files and from
// memory, and what a failed load says about itself.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "interface/camera.h"
#include "support/temp_file.h"

namespace {

using velandrix::Camera;
using velandrix::CProtocol;
using velandrix::test::TempFile;

// A load of Camera: LoadBuiltIn, LoadFile or LoadText.
using Loader = bool (Camera::*)(std::string_view, int32_t);

// An unknown name gives an empty string instead of failing here, and shows up as a mismatch in the
// caller's comparison.
std::string BuiltInBytes(std::string_view name) {
    const velandrix::BuiltInText* text = velandrix::FindBuiltInText(name);
    return text ? std::string(reinterpret_cast<const char*>(text->bytes), text->size) : "";
}

// Every section with its lines, to compare two loads.
std::string Dump(const CProtocol& p) {
    // Lines are collected section by section and attribute by attribute, not in the order of the
    // text. Two dumps are therefore equal only when the grouping, the order and the lines
    // themselves agree.
    std::string out;
    for (const velandrix::Section& section : p.Sections()) {
        out += "[" + section.Name() + "]\n";
        for (const velandrix::Attribute& attribute : section.Attributes()) {
            for (velandrix::LineId line : attribute.Lines()) {
                out += std::string(p.Line(line)) + "\n";
            }
        }
    }
    return out;
}

// Tells only whether a line with this name and parameter is found; the line itself is dropped.
bool HasLine(const Camera& h, std::string_view name, int32_t parameter) {
    std::string_view line;
    return h.Definition().FindLine(name, parameter, line);
}

TEST(Loading, BuiltInNamesIgnoreLetterCase) {
    for (const char* name : {"PELCO_PELCO-D", "Pelco_Pelco-D", "pelco_pelco-d"}) {
        Camera h;
        ASSERT_TRUE(h.LoadBuiltIn(name)) << name;
        // The lookup ignores case, but the camera keeps the name exactly as the caller spelled it.
        EXPECT_EQ(h.Name(), name);
        EXPECT_EQ(h.ChecksumText(), "$B7=$B2+$B3+$B4+$B5+$B6");
        EXPECT_EQ(h.AddressPositionText(), "2");
        EXPECT_EQ(h.AddressStartText(), "1");
        EXPECT_EQ(h.CommandType(), 0);
        std::string_view text;
        ASSERT_TRUE(h.Definition().GetCommandText("PANLEFT", 3, text));
        // The last byte agrees with the checksum rule above, where $B counts from 1: 0x01 + 0x00 +
        // 0x04 + 0x24 + 0x00 = 0x29. The leading 0xFF is left out of the sum.
        EXPECT_EQ(text, "0xFF,0x01,0x00,0x04,0x24,0x00,0x29");
        EXPECT_FALSE(h.Definition().GetCommandText("PANLEFT", 6, text));
        EXPECT_FALSE(h.Definition().GetCommandText("PANLEFT", 0, text));  // commented out
    }
}

TEST(Loading, FileWithTheBytesOfABuiltInTextGivesTheSameModel) {
    Camera builtIn;
    ASSERT_TRUE(builtIn.LoadBuiltIn("PELCO_PELCO-D"));
    const TempFile file(BuiltInBytes("PELCO_PELCO-D"));
    Camera fromFile;
    ASSERT_TRUE(fromFile.LoadFile(file.Path()));
    EXPECT_EQ(Dump(fromFile.Definition()), Dump(builtIn.Definition()));
    EXPECT_EQ(fromFile.ChecksumText(), builtIn.ChecksumText());
    // A definition from a file has the path it was loaded from as its name.
    EXPECT_EQ(fromFile.Name(), file.Path());
}

// Every built-in text, loaded from a copy in memory that is overwritten right after the load:
// the camera keeps a copy of its own and answers as the built-in load does.
TEST(Loading, TextInMemoryGivesTheCommandsOfTheBuiltInTextItCopies) {
    for (std::string_view name : velandrix::BuiltInNames()) {
        SCOPED_TRACE(std::string(name));
        Camera builtIn;
        ASSERT_TRUE(builtIn.LoadBuiltIn(name));
        const std::optional<std::string_view> stored = velandrix::BuiltInDefinitionText(name);
        ASSERT_TRUE(stored.has_value());
        std::string copy(*stored);
        Camera fromText;
        ASSERT_TRUE(fromText.LoadText(copy));
        // Assigning the same number of characters reuses the string's storage, so a view the
        // camera had kept into the caller's text would now read X's and the comparisons below
        // would fail.
        copy.assign(copy.size(), 'X');

        EXPECT_EQ(Dump(fromText.Definition()), Dump(builtIn.Definition()));
        EXPECT_EQ(fromText.ChecksumText(), builtIn.ChecksumText());
        EXPECT_EQ(fromText.CommandType(), builtIn.CommandType());
        EXPECT_EQ(fromText.GroupListText(), builtIn.GroupListText());
        for (int32_t id = 2; id <= 40; ++id) {
            // Parameters run from -1 to 10 so that refusals are compared as well as commands. With
            // 39 ids, 12 parameters and 2 addresses, each text is asked for 936 commands.
            for (int32_t parameter = -1; parameter <= 10; ++parameter) {
                for (int32_t address : {1, 7}) {
                    const std::optional<velandrix::Frame> expected =
                        builtIn.Command(id, address, parameter);
                    const std::optional<velandrix::Frame> command =
                        fromText.Command(id, address, parameter);
                    // Both must refuse or both must answer. This has to come before the bytes are
                    // compared, since an empty optional must not be dereferenced.
                    ASSERT_EQ(command.has_value(), expected.has_value()) << id << " " << parameter;
                    if (expected) {
                        ASSERT_EQ(command->ToVector(), expected->ToVector())
                            << id << " " << parameter;
                        ASSERT_EQ(command->IsText(), expected->IsText());
                    }
                }
            }
        }
    }
}

TEST(Loading, CachedTextsAndCommandTypeComeFromTheDefinition) {
    // Mixes a comment line, CR LF ends, blanks after ";" and a last line with no line end, to show
    // that none of them reaches the cached values.
    const TempFile file(
        "# a file of our own\r\n[ATTRIBUTES]\r\nCOMMANDTYPE; 1\r\nADDRIDSTART; \r\n"
        "ADDRIDPOS; 3; 0\r\n[PANTILT]\r\nPANLEFT;1;0;0x01");
    Camera h;
    ASSERT_TRUE(h.LoadFile(file.Path(), 9));
    EXPECT_EQ(h.ChecksumText(), "");      // no CHECKSUM line
    EXPECT_EQ(h.AddressStartText(), "");  // nothing after ";"
    // Everything after the first ";" is kept, later fields included, with the blanks removed:
    // "ADDRIDPOS; 3; 0" gives "3;0".
    EXPECT_EQ(h.AddressPositionText(), "3;0");
    EXPECT_EQ(h.CommandType(), 1);
    // The device address comes from the argument of the load, not from the text.
    EXPECT_EQ(h.DeviceAddress(), 9);
}

TEST(Loading, FailedLoadsLeaveTheHandleWithoutOrPartlyWithDefinition) {
    // The final "X" holds no ";" and is refused, but only after the checksum, the command type and
    // PANLEFT have been read. That makes it possible to tell what a partial load keeps.
    const TempFile broken(
        "[ATTRIBUTES]\nCHECKSUM;$D\nCOMMANDTYPE;1\n[PANTILT]\nPANLEFT;1;0;0x01\nX");
    // The TILTUP line breaks the length limit after a good PANLEFT line, so this load also fails
    // halfway.
    const TempFile overlong("[PANTILT]\nPANLEFT;1;0;0x01\nTILTUP;1;0;" + std::string(1500, '1'));
    struct Case {
        const char* what;
        Loader load;
        std::string name;
        bool keepsPanLeft;  // partly loaded: the lines before the failure answer lookups
    };
    // The first five cases fail before a line is read and leave no lines at all. The last two fail
    // in the middle of a text and keep the lines above the failure.
    const std::vector<Case> cases = {
        {"empty name", &Camera::LoadBuiltIn, "", false},
        {"no such built-in", &Camera::LoadBuiltIn, "PELCO_PELCO-X", false},
        {"empty path", &Camera::LoadFile, "", false},
        {"missing file", &Camera::LoadFile, "/nonexistent/velandrix.txt", false},
        {"a directory", &Camera::LoadFile, testing::TempDir(), false},
        {"refused line", &Camera::LoadFile, broken.Path(), true},
        {"line over the limit", &Camera::LoadFile, overlong.Path(), true},
    };
    for (const Case& c : cases) {
        Camera h;
        // A good load comes first, so that each case starts with a definition, a checksum text and
        // an address that the failing load has to replace or clear.
        ASSERT_TRUE(h.LoadBuiltIn("PELCO_PELCO-D"));
        EXPECT_FALSE((h.*c.load)(c.name, 4)) << c.what;
        // The address of the call is taken over even when its load fails.
        EXPECT_EQ(h.DeviceAddress(), 4) << c.what;
        EXPECT_FALSE(HasLine(h, "PRESETGOTO", 1)) << c.what;  // the earlier definition is gone
        EXPECT_EQ(HasLine(h, "PANLEFT", 1), c.keepsPanLeft) << c.what;
        // Holds for the refused line too: its text has a CHECKSUM line before the fault, but the
        // cached texts are filled only by a load that succeeds.
        EXPECT_EQ(h.ChecksumText(), "") << c.what;
        EXPECT_EQ(h.CommandType(), 0) << c.what;  // of the last successful load
    }
}

TEST(Loading, FileLinesMayEndWithLineFeedOnlyOrNothing) {
    // One line ends with CR LF, one with LF and the last with nothing. A CR left on a line or a
    // dropped last line would make one of the lookups fail.
    const TempFile file("[PANTILT]\nPANLEFT;1;0;0x01\r\nPANLEFT;2;0;0x02\nPANLEFT;3;0;0x03");
    Camera h;
    ASSERT_TRUE(h.LoadFile(file.Path()));
    for (int32_t parameter : {1, 2, 3}) {
        EXPECT_TRUE(HasLine(h, "PANLEFT", parameter)) << parameter;
    }
}

TEST(Loading, UnloadEmptiesDefinitionAndCachedTextsButKeepsCommandTypeAndAddress) {
    const TempFile file("[ATTRIBUTES]\nCOMMANDTYPE;2\nCHECKSUM;$D\n[A]\nX;1;0;0x01");
    Camera h;
    ASSERT_TRUE(h.LoadFile(file.Path(), 3));
    h.Unload();
    // Unloading a camera that is already empty is allowed and changes nothing.
    h.Unload();
    EXPECT_TRUE(h.Definition().Sections().empty());
    EXPECT_EQ(h.ChecksumText(), "");
    // Kept from the unloaded definition, unlike the checksum text, which is emptied with it.
    EXPECT_EQ(h.CommandType(), 2);
    EXPECT_EQ(h.DeviceAddress(), 3);
}

TEST(Loading, HandlesAreIndependent) {
    const TempFile file("[ATTRIBUTES]\nCHECKSUM;$D\n[A]\nPANLEFT;1;0;0x81");
    Camera a;
    Camera b;
    ASSERT_TRUE(a.LoadBuiltIn("PELCO_PELCO-D"));
    ASSERT_TRUE(b.LoadFile(file.Path()));
    // Emptying one camera must not reach the other, even though both were given a PANLEFT line
    // with parameter 1.
    b.Unload();
    std::string_view text;
    ASSERT_TRUE(a.Definition().GetCommandText("PANLEFT", 1, text));
    EXPECT_EQ(text, "0xFF,0x01,0x00,0x04,0x0C,0x00,0x11");
}

// The line at fault counts every line of the text, comments and empty ones too; its text is
// the line as cleaned, without blanks, tabs and carriage returns.
TEST(LoadErrors, SayWhichLineFailedAndWhy) {
    // 6 + 1100 = 1106 characters, over the limit of 1023. The error quotes only the first 1024 of
    // them, as the table expects below.
    const std::string overlong = "X;1;0;" + std::string(1100, '1');
    struct Case {
        const char* what;
        Loader load;
        std::string source;
        std::size_t line;
        std::string reason;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"a data line before any header", &Camera::LoadText, "# our own\n\nPANLEFT;1;0;0x01\n[A]\n",
         3, "a data line before the first section header", "PANLEFT;1;0;0x01"},
        {"a line without \";\"", &Camera::LoadText,
         "[A]\r\nPANLEFT;1;0;0x01\r\n  NO SEMI\t\r\nX;1;0;0x01\r\n", 3,
         "the line is neither a section header nor holds \";\"", "NOSEMI"},
        {"a header without \"]\"", &Camera::LoadText, "[A]\nX;1;0;0x01\n[PANTILT\n", 3,
         "the section header has no \"]\" after its \"[\"", "[PANTILT"},
        {"a header with no name", &Camera::LoadText, "[A]\n[ ]", 2,
         "the section header names nothing", "[]"},
        {"a line over 1023 characters", &Camera::LoadText, "[A]\n" + overlong + "\n", 2,
         "the line is longer than 1023 characters", overlong.substr(0, 1024)},
        {"a missing file", &Camera::LoadFile, "/nonexistent/velandrix.txt", 0,
         "No such file or directory", ""},
        {"a directory", &Camera::LoadFile, testing::TempDir(), 0, "Is a directory", ""},
        {"an empty path", &Camera::LoadFile, "", 0, "no name or path given", ""},
        {"an unknown built-in name", &Camera::LoadBuiltIn, "PELCO_PELCO-X", 0,
         "no built-in definition of that name", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera h;
        // The loader is called through a member pointer, so one table covers all three sources.
        // The error is read straight afterwards, because the next load would replace it.
        ASSERT_FALSE((h.*c.load)(c.source, 1));
        const std::optional<velandrix::LoadError>& error = h.LastLoadError();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->reason, c.reason);
        EXPECT_EQ(error->text, c.text);
    }
}

TEST(LoadErrors, EachLoadReplacesTheErrorOfTheLastOne) {
    Camera h;
    EXPECT_FALSE(h.LastLoadError().has_value()) << "nothing loaded yet";
    // Fails on its third line, which leaves a line number and a text for the next load to clear.
    ASSERT_FALSE(h.LoadText("[A]\nX;1;0;0x01\nNOSEMI\n"));
    ASSERT_TRUE(h.LastLoadError().has_value());
    EXPECT_EQ(h.LastLoadError()->line, 3u);

    // This failure has no line of its own, so a line number or text left over from the load above
    // would show here.
    ASSERT_FALSE(h.LoadBuiltIn("PELCO_PELCO-X"));
    ASSERT_TRUE(h.LastLoadError().has_value());
    EXPECT_EQ(h.LastLoadError()->line, 0u) << "no line of the earlier text";
    EXPECT_EQ(h.LastLoadError()->text, "");

    ASSERT_TRUE(h.LoadBuiltIn("PELCO_PELCO-D"));
    EXPECT_FALSE(h.LastLoadError().has_value()) << "cleared by a good load";
}

TEST(BuiltInTexts, FoundByNameRegardlessOfCaseWithExactBytes) {
    const velandrix::BuiltInText* upper = velandrix::FindBuiltInText("PELCO_PELCO-D");
    ASSERT_NE(upper, nullptr);
    // Compares pointers, not contents: both spellings must find the very same stored entry.
    EXPECT_EQ(velandrix::FindBuiltInText("pElCo_pElCo-d"), upper);
    // Only letter case is forgiven; a trailing blank makes it another name.
    EXPECT_EQ(velandrix::FindBuiltInText("PELCO_PELCO-D "), nullptr);
    EXPECT_EQ(velandrix::FindBuiltInText(""), nullptr);

    // Opened in binary mode because a text stream may turn CR LF into LF on some platforms, and
    // the bytes would then differ from the stored ones.
    std::ifstream file(std::string(VELANDRIX_DEFINITIONS_DIR) + "/PELCO_PELCO-D.txt",
                       std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string onDisk((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(BuiltInBytes("PELCO_PELCO-D"), onDisk);
    EXPECT_NE(onDisk.find("\r\n"), std::string::npos);  // carried with CR LF line ends
}

}  // namespace
