// Loading and unloading definitions into a handle, from the built-in set and from files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "interface/ptz_interface.h"
#include "support/temp_file.h"

namespace {

using velandrix::CProtocol;
using velandrix::test::TempFile;

std::string BuiltInBytes(std::string_view name) {
    const velandrix::BuiltInText* text = velandrix::FindBuiltInText(name);
    return text ? std::string(reinterpret_cast<const char*>(text->bytes), text->size) : "";
}

// Every section with its lines, to compare two loads.
std::string Dump(const CProtocol& p) {
    std::string out;
    for (const velandrix::CCategory& section : p.Sections()) {
        out += "[" + section.Name() + "]\n";
        for (const velandrix::CAttribute& attribute : section.Attributes()) {
            for (velandrix::LineId line : attribute.Lines()) {
                out += std::string(p.Line(line)) + "\n";
            }
        }
    }
    return out;
}

bool HasLine(const CPTZInterface& h, std::string_view name, int32_t parameter) {
    std::string_view line;
    return h.Definition().FindLine(name, parameter, line);
}

TEST(Loading, BuiltInNamesIgnoreLetterCase) {
    for (const char* name : {"PELCO_PELCO-D", "Pelco_Pelco-D", "pelco_pelco-d"}) {
        CPTZInterface h;
        ASSERT_TRUE(h.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, name)) << name;
        EXPECT_EQ(h.Definition().Name(), name);
        EXPECT_EQ(h.ChecksumText(), "$B7=$B2+$B3+$B4+$B5+$B6");
        EXPECT_EQ(h.AddressPositionText(), "2");
        EXPECT_EQ(h.AddressStartText(), "1");
        EXPECT_EQ(h.CommandType(), 0);
        std::string_view text;
        ASSERT_TRUE(h.Definition().GetCommandText("PANLEFT", 3, text));
        EXPECT_EQ(text, "0xFF,0x01,0x00,0x04,0x24,0x00,0x29");
        EXPECT_FALSE(h.Definition().GetCommandText("PANLEFT", 6, text));
        EXPECT_FALSE(h.Definition().GetCommandText("PANLEFT", 0, text));  // commented out
    }
}

TEST(Loading, FileWithTheBytesOfABuiltInTextGivesTheSameModel) {
    CPTZInterface builtIn;
    ASSERT_TRUE(builtIn.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, "PELCO_PELCO-D"));
    const TempFile file(BuiltInBytes("PELCO_PELCO-D"));
    CPTZInterface fromFile;
    ASSERT_TRUE(fromFile.LoadDefinition(CPTZInterface::Source::kFile, 1, file.Path()));
    EXPECT_EQ(Dump(fromFile.Definition()), Dump(builtIn.Definition()));
    EXPECT_EQ(fromFile.ChecksumText(), builtIn.ChecksumText());
    EXPECT_EQ(fromFile.Definition().Name(), file.Path());
}

TEST(Loading, CachedTextsAndCommandTypeComeFromTheDefinition) {
    const TempFile file(
        "# a file of our own\r\n[ATTRIBUTES]\r\nCOMMANDTYPE; 1\r\nADDRIDSTART; \r\n"
        "ADDRIDPOS; 3; 0\r\n[PANTILT]\r\nPANLEFT;1;0;0x01");
    CPTZInterface h;
    ASSERT_TRUE(h.LoadDefinition(CPTZInterface::Source::kFile, 9, file.Path()));
    EXPECT_EQ(h.ChecksumText(), "");      // no CHECKSUM line
    EXPECT_EQ(h.AddressStartText(), "");  // nothing after ";"
    EXPECT_EQ(h.AddressPositionText(), "3;0");
    EXPECT_EQ(h.CommandType(), 1);
    EXPECT_EQ(h.DeviceAddress(), 9);
}

TEST(Loading, FailedLoadsLeaveTheHandleWithoutOrPartlyWithDefinition) {
    const TempFile broken(
        "[ATTRIBUTES]\nCHECKSUM;$D\nCOMMANDTYPE;1\n[PANTILT]\nPANLEFT;1;0;0x01\nX");
    const TempFile overlong("[PANTILT]\nPANLEFT;1;0;0x01\nTILTUP;1;0;" + std::string(1500, '1'));
    struct Case {
        const char* what;
        CPTZInterface::Source source;
        std::string name;
        bool keepsPanLeft;  // partly loaded: the lines before the failure answer lookups
    };
    const std::vector<Case> cases = {
        {"empty name", CPTZInterface::Source::kBuiltIn, "", false},
        {"no such built-in", CPTZInterface::Source::kBuiltIn, "PELCO_PELCO-X", false},
        {"empty path", CPTZInterface::Source::kFile, "", false},
        {"missing file", CPTZInterface::Source::kFile, "/nonexistent/velandrix.txt", false},
        {"a directory", CPTZInterface::Source::kFile, testing::TempDir(), false},
        {"refused line", CPTZInterface::Source::kFile, broken.Path(), true},
        {"line over the limit", CPTZInterface::Source::kFile, overlong.Path(), true},
    };
    for (const Case& c : cases) {
        CPTZInterface h;
        ASSERT_TRUE(h.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, "PELCO_PELCO-D"));
        EXPECT_FALSE(h.LoadDefinition(c.source, 4, c.name)) << c.what;
        EXPECT_EQ(h.DeviceAddress(), 4) << c.what;
        EXPECT_FALSE(HasLine(h, "PRESETGOTO", 1)) << c.what;  // the earlier definition is gone
        EXPECT_EQ(HasLine(h, "PANLEFT", 1), c.keepsPanLeft) << c.what;
        EXPECT_EQ(h.ChecksumText(), "") << c.what;
        EXPECT_EQ(h.CommandType(), 0) << c.what;  // of the last successful load
    }
}

TEST(Loading, FileLinesMayEndWithLineFeedOnlyOrNothing) {
    const TempFile file("[PANTILT]\nPANLEFT;1;0;0x01\r\nPANLEFT;2;0;0x02\nPANLEFT;3;0;0x03");
    CPTZInterface h;
    ASSERT_TRUE(h.LoadDefinition(CPTZInterface::Source::kFile, 1, file.Path()));
    for (int32_t parameter : {1, 2, 3}) {
        EXPECT_TRUE(HasLine(h, "PANLEFT", parameter)) << parameter;
    }
}

TEST(Loading, UnloadEmptiesDefinitionAndCachedTextsButKeepsCommandTypeAndAddress) {
    const TempFile file("[ATTRIBUTES]\nCOMMANDTYPE;2\nCHECKSUM;$D\n[A]\nX;1;0;0x01");
    CPTZInterface h;
    ASSERT_TRUE(h.LoadDefinition(CPTZInterface::Source::kFile, 3, file.Path()));
    EXPECT_TRUE(h.Unload());
    EXPECT_TRUE(h.Unload());
    EXPECT_TRUE(h.Definition().Sections().empty());
    EXPECT_EQ(h.ChecksumText(), "");
    EXPECT_EQ(h.CommandType(), 2);
    EXPECT_EQ(h.DeviceAddress(), 3);
}

TEST(Loading, HandlesAreIndependent) {
    const TempFile file("[ATTRIBUTES]\nCHECKSUM;$D\n[A]\nPANLEFT;1;0;0x81");
    CPTZInterface a;
    CPTZInterface b;
    ASSERT_TRUE(a.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, "PELCO_PELCO-D"));
    ASSERT_TRUE(b.LoadDefinition(CPTZInterface::Source::kFile, 1, file.Path()));
    b.Unload();
    std::string_view text;
    ASSERT_TRUE(a.Definition().GetCommandText("PANLEFT", 1, text));
    EXPECT_EQ(text, "0xFF,0x01,0x00,0x04,0x0C,0x00,0x11");
}

TEST(BuiltInTexts, FoundByNameRegardlessOfCaseWithExactBytes) {
    const velandrix::BuiltInText* upper = velandrix::FindBuiltInText("PELCO_PELCO-D");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(velandrix::FindBuiltInText("pElCo_pElCo-d"), upper);
    EXPECT_EQ(velandrix::FindBuiltInText("PELCO_PELCO-D "), nullptr);
    EXPECT_EQ(velandrix::FindBuiltInText(""), nullptr);

    std::ifstream file(std::string(VELANDRIX_DEFINITIONS_DIR) + "/PELCO_PELCO-D.txt",
                       std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(BuiltInBytes("PELCO_PELCO-D"), onDisk);
    EXPECT_NE(onDisk.find("\r\n"), std::string::npos);  // carried with CR LF line ends
}

}  // namespace
