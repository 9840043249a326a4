/*
 * Answers which vendors and protocols exist, in two independent ways. The list functions walk
 * kVendorTable and return one comma-separated text that starts with its item count; the protocol
 * list first picks a row by name prefix. The index functions translate a fixed number into a name
 * through three separate arrays, each with its own first index, and share one bounds check. All
 * the data is constant, so no call depends on an earlier one.
 */
#include "catalogue/vendor_catalogue.h"

namespace velandrix {

// Row order is part of the behaviour: it is the order of VendorListText, and FindVendorRow takes
// the first row that fits a prefix. Five rows begin with "V", so that prefix yields the topmost of
// them. Protocol slots that a row does not fill stay empty, which ProtocolCount uses as the end
// mark.
const std::array<VendorRow, kVendorCount> kVendorTable = {{
    {"RQ-3301", {"VISCA"}},
    {"RQ-3302", {"VISCA"}},
    {"LK-2101", {"Kampro"}},
    {"LK-2102", {"Kampro"}},
    {"LK-2103", {"Kampro"}},
    {"LK-2104", {"Kampro"}},
    {"DM-4401", {"Pelco-D", "Pelco-P", "VCL"}},
    {"DM-4402", {"EyeView-V1", "EyeView-V2", "Pelco-D", "Pelco-P"}},
    {"DM-4403", {"DynaColor", "Pelco-D", "Pelco-P"}},
    {"DM-4404", {"DynaColor", "Pelco-D", "Pelco-P"}},
    {"DM-4405", {"DynaColor", "Pelco-D", "Pelco-P"}},
    {"ORVA", {"ORVA", "VISCA"}},
    {"SONY", {"VISCA"}},
    {"DynaColor", {"DynaColor", "Pelco-D", "Pelco-P"}},
    {"EyeView", {"EyeView-V1", "EyeView-V2", "Pelco-D", "Pelco-P"}},
    {"GE", {"Kalatel"}},
    {"HarrisonTech", {"VISCA"}},
    {"Kampro", {"Kampro", "V2"}},
    {"LiLin", {"LiLin"}},
    {"Messoa", {"Pelco-D", "Pelco-P", "VCL"}},
    {"Nicecam", {"Nicecam"}},
    {"Panasonic", {"Panasonic"}},
    {"Pelco", {"Pelco-D", "Pelco-P", "Pelco-P-V1", "Pelco-P-V2"}},
    {"Pixim", {"Pixim"}},
    {"SamSung", {"SamSung"}},
    {"TOA", {"TOA"}},
    {"VCL", {"VCL"}},
    {"Vicon", {"Vicon"}},
    {"Videotrec", {"Videotrec"}},
    {"Videotec", {"Macro"}},
    {"VIDO", {"B02"}},
}};

namespace {

// Index numberings of their own, unrelated to the table's order.
constexpr int32_t kFirstVendorIndex = 4;
// The position decides the index, so inserting or removing a name in the middle renumbers those
// after it. Index 4 is the first name here but the third row of kVendorTable, and some vendors of
// that table have no index.
constexpr std::array<std::string_view, 26> kVendorIndex = {
    "LK-2101", "LK-2102",   "LK-2103",   "LK-2104", "DM-4401",      "DM-4402", "DM-4403",
    "DM-4404", "DynaColor", "EyeView",   "GE",      "HarrisonTech", "Kampro",  "LiLin",
    "Messoa",  "Nicecam",   "Panasonic", "Pelco",   "Pixim",        "Samsung", "TOA",
    "Vicon",   "Videotrec", "Videotec",  "VIDO",    "VCL"};
// 4 + 26 - 1 = 29. This checks the declared size, not the names: too few names would leave empty
// entries at the end and still compile.
static_assert(kFirstVendorIndex + kVendorIndex.size() - 1 == 29, "vendor indexes run 4..29");

// Indexes 0 and 1 lie below the first entry and give an empty name, as do those from 24 on.
constexpr int32_t kFirstProtocolIndex = 2;
constexpr std::array<std::string_view, 22> kProtocolIndex = {
    "Kampro",    "Pelco-D",    "Pelco-P",    "VCL",   "EyeView-V1", "EyeView-V2",
    "DynaColor", "Kalatel",    "VISCA",      "V2",    "LiLin",      "Nicecam",
    "Panasonic", "Pelco-P-V1", "Pelco-P-V2", "Pixim", "SamSung",    "TOA",
    "Vicon",     "Videotrec",  "Macro",      "B02"};
static_assert(kFirstProtocolIndex + kProtocolIndex.size() - 1 == 23, "protocol indexes run 2..23");

// Each entry joins a vendor and a protocol name with an underscore. As above, the position fixes
// the index: 4 is the first entry and 24 the twenty-first.
constexpr std::array<std::string_view, 52> kDefinitionIndex = {"LK-2101_Kampro",
                                                               "LK-2102_Kampro",
                                                               "LK-2103_Kampro",
                                                               "LK-2104_Kampro",
                                                               "DM-4401_Pelco-D",
                                                               "DM-4401_Pelco-P",
                                                               "DM-4401_VCL",
                                                               "DM-4402_EyeView-V1",
                                                               "DM-4402_EyeView-V2",
                                                               "DM-4402_Pelco-D",
                                                               "DM-4402_Pelco-P",
                                                               "DM-4403_DynaColor",
                                                               "DM-4403_Pelco-D",
                                                               "DM-4403_Pelco-P",
                                                               "DM-4404_DynaColor",
                                                               "DM-4404_Pelco-D",
                                                               "DM-4404_Pelco-P",
                                                               "DM-4405_DynaColor",
                                                               "DM-4405_Pelco-D",
                                                               "DM-4405_Pelco-P",
                                                               "ORVA_ORVA",
                                                               "ORVA_VISCA",
                                                               "SONY_VISCA",
                                                               "DynaColor_DynaColor",
                                                               "DynaColor_Pelco-D",
                                                               "DynaColor_Pelco-P",
                                                               "EyeView_EyeView-V1",
                                                               "EyeView_EyeView-V2",
                                                               "EyeView_Pelco-D",
                                                               "EyeView_Pelco-P",
                                                               "GE_Kalatel",
                                                               "HarrisonTech_VISCA",
                                                               "Kampro_Kampro",
                                                               "Kampro_V2",
                                                               "LiLin_Lilin",
                                                               "Messoa_Pelco-D",
                                                               "Messoa_Pelco-P",
                                                               "Messoa_VCL",
                                                               "Nicecam_Nicecam",
                                                               "Panasonic_Panasonic",
                                                               "Pelco_Pelco-D",
                                                               "Pelco_Pelco-P",
                                                               "Pelco_Pelco-P-V1",
                                                               "Pelco_Pelco-P-V2",
                                                               "Pixim_Pixim",
                                                               "Samsung_Samsung",
                                                               "TOA_TOA",
                                                               "Vicon_Vicon",
                                                               "Videotrec_Videotrec",
                                                               "Videotec_Macro",
                                                               "VIDO_B02",
                                                               "VCL_VCL"};
// The bounds are constants shared with other code, so a longer list does not build until
// kLastDefinitionIndex moves with it: 4 + 52 - 1 = 55.
static_assert(kFirstDefinitionIndex + kDefinitionIndex.size() - 1 == kLastDefinitionIndex,
              "definition indexes run 4..55");

// Gives an empty name for an index outside the array. With first 4 and 26 names, 29 reads entry
// 25, while 30 gives 30 - 4 = 26 and is refused.
template <std::size_t N>
std::string_view NameOfIndex(const std::array<std::string_view, N>& names, int32_t first,
                             int32_t index) {
    // The lower bound is tested first, so the subtraction cannot overflow for a very negative
    // index and the cast below never sees a negative number.
    if (index < first || index - first >= static_cast<int32_t>(N)) {
        return std::string_view();
    }
    return names[static_cast<std::size_t>(index - first)];
}

// Appends ",name" to a list text that holds its count already.
void AppendListItem(std::string& list, std::string_view name) {
    // Names are not escaped, so a name that contained a comma would make the list disagree with
    // its count.
    list.push_back(',');
    list.append(name);
}

}  // namespace

// Counts up to the first empty slot, so a row must fill its protocols from the front without gaps.
// A full row ends at the array's size instead.
std::size_t VendorRow::ProtocolCount() const {
    std::size_t count = 0;
    while (count < protocols.size() && !protocols[count].empty()) {
        ++count;
    }
    return count;
}

std::string VendorListText() {
    std::string list = std::to_string(kVendorTable.size());
    for (const VendorRow& row : kVendorTable) {
        AppendListItem(list, row.vendor);
    }
    return list;
}

// Cuts the row's name to the length of the prefix and compares exactly, letter case included. A
// prefix longer than the name cannot match, since substr stops at the name's end; an empty prefix
// matches the first row. The pointer refers to the static table and stays valid.
const VendorRow* FindVendorRow(std::string_view prefix) {
    for (const VendorRow& row : kVendorTable) {
        if (row.vendor.substr(0, prefix.size()) == prefix) {
            return &row;
        }
    }
    return nullptr;
}

std::string ProtocolListText(std::string_view prefix) {
    const VendorRow* row = FindVendorRow(prefix);
    if (row == nullptr) {
        // Same form as a list with no items, so a reader of the count needs no special case for an
        // unknown vendor.
        return "0";
    }
    // A row that holds only VISCA becomes "1,VISCA".
    const std::size_t count = row->ProtocolCount();
    std::string list = std::to_string(count);
    for (std::size_t i = 0; i < count; ++i) {
        AppendListItem(list, row->protocols[i]);
    }
    return list;
}

// The view refers to a string literal, so it outlives the call; an empty view means that the index
// names no vendor.
std::string_view VendorOfIndex(int32_t index) {
    return NameOfIndex(kVendorIndex, kFirstVendorIndex, index);
}

std::string_view ProtocolOfIndex(int32_t index) {
    return NameOfIndex(kProtocolIndex, kFirstProtocolIndex, index);
}

// Takes the numbers of kDefinitionIndex only; a vendor or protocol index means something else
// here, though the ranges overlap.
std::string_view DefinitionOfIndex(int32_t index) {
    return NameOfIndex(kDefinitionIndex, kFirstDefinitionIndex, index);
}

}  // namespace velandrix
