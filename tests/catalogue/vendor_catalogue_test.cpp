// The vendor and protocol catalogue: lists, prefix search, the three index numberings, and the
// list buffer rule that lists share.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalogue/vendor_catalogue.h"
#include "interface/ptz_interface.h"

namespace {

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

const std::string kVendorList =
    "31,RQ-3301,RQ-3302,LK-2101,LK-2102,LK-2103,LK-2104,DM-4401,DM-4402,DM-4403,DM-4404,"
    "DM-4405,ORVA,SONY,DynaColor,EyeView,GE,HarrisonTech,Kampro,LiLin,Messoa,Nicecam,Panasonic,"
    "Pelco,Pixim,SamSung,TOA,VCL,Vicon,Videotrec,Videotec,VIDO";

TEST(Catalogue, VendorListHoldsAllVendorsInTableOrder) {
    EXPECT_EQ(velandrix::VendorListText(), kVendorList);
    EXPECT_EQ(kVendorList.size(), 230u);
}

TEST(Catalogue, ProtocolsOfTheFirstVendorBeginningWithTheText) {
    struct Case {
        const char* vendor;
        const char* list;
    };
    const std::vector<Case> cases = {
        {"Pelco", "4,Pelco-D,Pelco-P,Pelco-P-V1,Pelco-P-V2"},
        {"DM-4402", "4,EyeView-V1,EyeView-V2,Pelco-D,Pelco-P"},
        {"ORVA", "2,ORVA,VISCA"},
        {"SamSung", "1,SamSung"},
        {"Samsung", "0"},          // case matters
        {"P", "1,Panasonic"},      // the first row that begins with P
        {"Video", "1,Videotrec"},  // row 28 before row 29
        {"", "1,VISCA"},           // row 0
        {"VIDO_", "0"},
        {"HarrisonTechHarrisonTechHarrisonTech", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velandrix::ProtocolListText(c.vendor), c.list) << c.vendor;
    }
}

TEST(Catalogue, IndexNumberingsAndTheirEdges) {
    struct Case {
        std::string_view (*lookup)(int32_t);
        int32_t index;
        const char* name;  // empty: names nothing
    };
    const std::vector<Case> cases = {
        {velandrix::VendorOfIndex, 3, ""},
        {velandrix::VendorOfIndex, 4, "LK-2101"},
        {velandrix::VendorOfIndex, 8, "DM-4401"},
        {velandrix::VendorOfIndex, 11, "DM-4404"},
        {velandrix::VendorOfIndex, 12, "DynaColor"},
        {velandrix::VendorOfIndex, 23, "Samsung"},
        {velandrix::VendorOfIndex, 28, "VIDO"},
        {velandrix::VendorOfIndex, 29, "VCL"},
        {velandrix::VendorOfIndex, 30, ""},
        {velandrix::VendorOfIndex, -1, ""},
        {velandrix::VendorOfIndex, INT32_MIN, ""},
        {velandrix::ProtocolOfIndex, 1, ""},
        {velandrix::ProtocolOfIndex, 2, "Kampro"},
        {velandrix::ProtocolOfIndex, 10, "VISCA"},
        {velandrix::ProtocolOfIndex, 15, "Pelco-P-V1"},
        {velandrix::ProtocolOfIndex, 23, "B02"},
        {velandrix::ProtocolOfIndex, 24, ""},
        {velandrix::DefinitionOfIndex, 0, ""},
        {velandrix::DefinitionOfIndex, 3, ""},
        {velandrix::DefinitionOfIndex, 4, "LK-2101_Kampro"},
        {velandrix::DefinitionOfIndex, 26, "SONY_VISCA"},
        {velandrix::DefinitionOfIndex, 38, "LiLin_Lilin"},
        {velandrix::DefinitionOfIndex, 49, "Samsung_Samsung"},
        {velandrix::DefinitionOfIndex, 54, "VIDO_B02"},
        {velandrix::DefinitionOfIndex, 55, "VCL_VCL"},
        {velandrix::DefinitionOfIndex, 56, ""},
        {velandrix::DefinitionOfIndex, INT32_MAX, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lookup(c.index), c.name) << c.index;
    }
}

TEST(Catalogue, IndexedDefinitionNamesAreTablePairsButForLetterCase) {
    std::set<std::string> pairs;
    for (const velandrix::VendorRow& row : velandrix::kVendorTable) {
        for (std::size_t i = 0; i < row.ProtocolCount(); ++i) {
            pairs.insert(Upper(std::string(row.vendor) + "_" + std::string(row.protocols[i])));
        }
    }
    EXPECT_EQ(pairs.size(), 54u);
    std::set<std::string> indexed;
    for (int32_t index = 4; index <= 55; ++index) {
        const std::string name = Upper(std::string(velandrix::DefinitionOfIndex(index)));
        EXPECT_EQ(pairs.count(name), 1u) << index;
        indexed.insert(name);
    }
    EXPECT_EQ(indexed.size(), 52u);
    EXPECT_EQ(indexed.count("RQ-3301_VISCA") + indexed.count("RQ-3302_VISCA"), 0u);
}

// The list buffer rule through the handle: whole text with its NUL when it fits, else cut.
TEST(ListBuffer, WritesWholeOrCutTextAndNothingBeyond) {
    const std::size_t L = kVendorList.size();
    struct Case {
        uint32_t size;
        std::string written;
        uint32_t length;
    };
    const std::vector<Case> cases = {
        {1, "", 1},
        {2, "3", 2},
        {static_cast<uint32_t>(L), kVendorList.substr(0, L - 1), static_cast<uint32_t>(L)},
        {static_cast<uint32_t>(L + 1), kVendorList, static_cast<uint32_t>(L + 1)},
        {static_cast<uint32_t>(L + 50), kVendorList, static_cast<uint32_t>(L + 1)},
    };
    const CPTZInterface h;
    for (const Case& c : cases) {
        std::vector<char> buffer(c.size + 16, '#');
        uint32_t length = c.size;
        ASSERT_TRUE(h.EnumerateVendors(buffer.data(), &length)) << c.size;
        EXPECT_EQ(length, c.length) << c.size;
        EXPECT_EQ(std::string(buffer.data()), c.written) << c.size;
        for (std::size_t i = c.length; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], '#') << "written beyond the list at " << i << ", size " << c.size;
        }
    }
}

TEST(ListBuffer, ZeroLengthOrNullArgumentsWriteNothing) {
    const CPTZInterface h;
    char buffer[4] = {'#', '#', '#', '#'};
    uint32_t length = 0;
    EXPECT_FALSE(h.EnumerateVendors(buffer, &length));
    EXPECT_FALSE(h.EnumerateProtocols("Pelco", buffer, &length));
    length = sizeof buffer;
    EXPECT_FALSE(h.EnumerateProtocols(nullptr, buffer, &length));
    EXPECT_FALSE(h.EnumerateVendors(nullptr, &length));
    EXPECT_FALSE(h.EnumerateVendors(buffer, nullptr));
    EXPECT_EQ(length, sizeof buffer);
    EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(IndexNames, WrittenWithTheirNulOrNotAtAll) {
    const CPTZInterface h;
    char name[32];
    std::memset(name, '#', sizeof name);
    ASSERT_TRUE(h.GetDefinitionName(27, name));
    EXPECT_STREQ(name, "DynaColor_DynaColor");
    EXPECT_EQ(name[20], '#');
    std::memset(name, '#', sizeof name);
    EXPECT_FALSE(h.GetVendorName(30, name));
    EXPECT_FALSE(h.GetProtocolName(1, name));
    EXPECT_FALSE(h.GetDefinitionName(56, name));
    EXPECT_FALSE(h.GetDefinitionName(4, nullptr));
    EXPECT_EQ(name[0], '#');
}

}  // namespace
