// The vendor and protocol catalogue: lists, prefix search and the three index numberings. The
// list buffer rule that lists share is tested with the exports (tests/interface/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/builtin_texts.h"
#include "catalogue/vendor_catalogue.h"
#include "interface/camera.h"

namespace {

// The text with every letter converted by `convert`, std::toupper or std::tolower.
std::string Cased(std::string text, int (*convert)(int)) {
    for (char& c : text) {
        // std::toupper and std::tolower are defined for the values of unsigned char, so a char
        // that is negative must be cast before the call.
        c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    }
    return text;
}

// The count, then the names in table order, parted by commas. The same text is expected of
// VendorListText and, rebuilt item by item, of the vector that Vendors gives.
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
    // The text is a prefix, and the first row that begins with it answers: "P" stops at Panasonic,
    // which stands before Pelco. The empty text begins every name and so gives row 0; a text
    // longer than the names finds nothing.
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
    // The cases stand on both sides of each end: vendors run from 4 to 29, protocols from 2 to 23,
    // definitions from 4 to 55, and an index outside gives an empty name. The vendor numbering is
    // not the order of the list: 11 is DM-4404 and 12 is DynaColor, though the list has DM-4405,
    // ORVA and SONY between them, and VIDO at 28 comes before VCL at 29.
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
            // Both sides are folded to capitals because the numbering spells some names otherwise:
            // index 49 gives Samsung_Samsung where the table has SamSung, and both become
            // SAMSUNG_SAMSUNG.
            pairs.insert(
                Cased(std::string(row.vendor) + "_" + std::string(row.protocols[i]), std::toupper));
        }
    }
    EXPECT_EQ(pairs.size(), 54u);
    std::set<std::string> indexed;
    for (int32_t index = 4; index <= 55; ++index) {
        const std::string name =
            Cased(std::string(velandrix::DefinitionOfIndex(index)), std::toupper);
        EXPECT_EQ(pairs.count(name), 1u) << index;
        indexed.insert(name);
    }
    // The 52 indexes from 4 to 55 must give 52 different names, so a name given twice shows here.
    // Two of the 54 pairs are left without an index, and the next line holds that the two RQ names
    // have none.
    EXPECT_EQ(indexed.size(), 52u);
    EXPECT_EQ(indexed.count("RQ-3301_VISCA") + indexed.count("RQ-3302_VISCA"), 0u);
}

// The lists of the C++ interface hold the items of the list texts.
TEST(Catalogue, ListsAsVectorsHoldTheItemsOfTheListTexts) {
    // Writes a vector the way the list texts are written, count first, so that the two compare as
    // strings. An empty vector gives "0", the text of a vendor that is not found.
    const auto text = [](const std::vector<std::string_view>& items) {
        std::string list = std::to_string(items.size());
        for (std::string_view item : items) {
            list += "," + std::string(item);
        }
        return list;
    };
    EXPECT_EQ(text(velandrix::Vendors()), kVendorList);
    for (const char* vendor : {"Pelco", "DM-4402", "P", "", "Samsung", "VIDO_"}) {
        EXPECT_EQ(text(velandrix::ProtocolsOf(vendor)), velandrix::ProtocolListText(vendor))
            << vendor;
    }

    const std::vector<std::string_view> names = velandrix::BuiltInNames();
    EXPECT_EQ(names.size(), velandrix::kBuiltInTextCount);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (std::string_view name : names) {
        // The name is asked for in small letters to show that letter case does not matter to this
        // lookup.
        const std::optional<std::string_view> stored =
            velandrix::BuiltInDefinitionText(Cased(std::string(name), std::tolower));
        ASSERT_TRUE(stored.has_value()) << name;
        // Compares addresses, not characters: the view must point at the stored bytes themselves,
        // so a copy with the same text would fail.
        EXPECT_EQ(stored->data(),
                  reinterpret_cast<const char*>(velandrix::FindBuiltInText(name)->bytes));
    }
    EXPECT_FALSE(velandrix::BuiltInDefinitionText("PELCO_PELCO-X").has_value());
}

}  // namespace
