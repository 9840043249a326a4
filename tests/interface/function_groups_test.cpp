// Function identifiers, the functions of a loaded definition and its PANEL function groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "command/function_catalogue.h"
#include "interface/camera.h"

namespace {

using velandrix::Camera;
using velandrix::FunctionInfo;
using velandrix::FunctionKind;

TEST(FunctionNames, IdentifiersTwoToFortyHaveNames) {
    struct Case {
        int32_t id;
        const char* name;  // null: no name
    };
    // The rows cover both sides of the range 2 to 40, a negative number and the smallest int32_t,
    // which must give an empty name and not reach outside a table.
    const std::vector<Case> cases = {
        {0, nullptr},         {1, nullptr},         {41, nullptr},        {-1, nullptr},
        {INT32_MIN, nullptr}, {2, "PANLEFT"},       {6, "PANTILTSTOP"},   {19, "FOCUSSTOP"},
        {27, "PRESETTOUR"},   {31, "BLC"},          {32, "BLC"},          {33, "DAYNIGHT"},
        {34, "DAYNIGHT"},     {35, "DAYNIGHTAUTO"}, {36, "DAYNIGHTAUTO"}, {40, "MOVEDOWNRIGHT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velandrix::FunctionName(c.id), c.name ? c.name : "") << c.id;
        if (c.name) {
            const std::vector<int32_t> ids = velandrix::FunctionIds(c.name);
            // Membership is tested and not equality, because two identifiers can share a name: BLC
            // leads back to 31 and 32.
            EXPECT_NE(std::find(ids.begin(), ids.end(), c.id), ids.end()) << c.id;
        }
    }
    EXPECT_EQ(velandrix::FunctionIds("BLC"), (std::vector<int32_t>{31, 32}));
    EXPECT_EQ(velandrix::FunctionIds("ZOOMSPEED"), std::vector<int32_t>());
    // Names are matched with their case, so the lower-case spelling has no identifiers. An unknown
    // name gives an empty list, not an error.
    EXPECT_EQ(velandrix::FunctionIds("panleft"), std::vector<int32_t>());
}

// The pointer goes into the caller's vector and is valid while that vector lives unchanged, so the
// result of Functions() must be kept in a variable before searching it. Null means not found.
const FunctionInfo* Find(const std::vector<FunctionInfo>& functions, std::string_view name) {
    const auto at = std::find_if(functions.begin(), functions.end(),
                                 [&](const FunctionInfo& f) { return f.name == name; });
    return at == functions.end() ? nullptr : &*at;
}

// Both ends are included, so Span(1, 32) has 32 values; a first value above the last gives an
// empty vector.
std::vector<int32_t> Span(int32_t first, int32_t last) {
    std::vector<int32_t> values;
    for (int32_t value = first; value <= last; ++value) {
        values.push_back(value);
    }
    return values;
}

// DynaColor holds relative commands, absolute templates, the position request, reply templates
// and a zoom table.
TEST(Functions, OfDynaColorWithTheirIdentifiersGroupsParametersAndKind) {
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        std::vector<std::string> groups;
        std::vector<int32_t> parameters;
        std::size_t lines;
        FunctionKind kind;
    };
    const std::vector<Case> cases = {
        {"RESET", {}, {"SYSTEM"}, {1}, 1, FunctionKind::kCommand},
        {"PANLEFT", {2}, {"PANTILT"}, Span(0, 5), 6, FunctionKind::kCommand},
        {"FOCUSAUTO", {}, {"FOCUS"}, {0, 1}, 2, FunctionKind::kCommand},  // written 1, then 0
        {"PRESETSET", {24}, {"PRESET"}, Span(1, 32), 32, FunctionKind::kCommand},
        {"SETABSOLUTEPTZ", {}, {"ABSOLUTEPOSITION"}, {0}, 1, FunctionKind::kTemplate},
        {"REQUESTABSOLUTEPTZ", {}, {"ABSOLUTEPOSITION"}, {0}, 1, FunctionKind::kTemplate},
        {"GETABSOLUTEZOOM", {}, {"ABSOLUTEPOSITION"}, {0}, 1, FunctionKind::kTemplate},
        {"ABSZOOM", {}, {"ABSOLUTEZOOM"}, Span(1, 37), 37, FunctionKind::kZoomTable},
    };
    Camera h;
    ASSERT_TRUE(h.LoadBuiltIn("DynaColor_DynaColor"));
    const std::vector<FunctionInfo> functions = h.Functions();
    ASSERT_EQ(functions.size(), 41u);
    // The first and last names pin the order as well as the count of 41: the zoom table's function
    // comes at the end.
    EXPECT_EQ(functions.front().name, "RESET");
    EXPECT_EQ(functions.back().name, "ABSZOOM");
    EXPECT_EQ(Find(functions, "PANEL"), nullptr) << "attributes are no functions";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FunctionInfo* function = Find(functions, c.name);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->ids, c.ids);
        EXPECT_EQ(function->groups, c.groups);
        EXPECT_EQ(function->parameters, c.parameters);
        // Lines are counted apart from parameters, because the two sizes differ once a parameter
        // is written more than once, as in the merge test below.
        EXPECT_EQ(function->lines.size(), c.lines);
        EXPECT_EQ(function->kind, c.kind);
    }
}

// A name in two sections is one function of both; its lines stay in text order and each first
// parameter is listed once.
TEST(Functions, MergeANameOfSeveralSections) {
    Camera h;
    // BLC appears with 2 and 0 in section B and with 2 and 1 in section A, with X in between. That
    // makes four lines but three distinct parameters.
    ASSERT_TRUE(
        h.LoadText("[ATTRIBUTES]\nCHECKSUM;$D\n[B]\nBLC;2;0;0x02\nX;1;0;0x09\nBLC;0;0;0x00\n"
                   "[A]\nBLC;2;0;0x12\nBLC;1;0;0x11\n"));
    const std::vector<FunctionInfo> functions = h.Functions();
    ASSERT_EQ(functions.size(), 2u);
    const FunctionInfo& blc = functions[0];
    EXPECT_EQ(blc.name, "BLC");
    EXPECT_EQ(blc.ids, (std::vector<int32_t>{31, 32}));
    // The groups keep the order in which the sections appear, so B stays before A; the parameters
    // next to them are sorted.
    EXPECT_EQ(blc.groups, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(blc.parameters, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(blc.lines.size(), 4u);
    EXPECT_TRUE(std::is_sorted(blc.lines.begin(), blc.lines.end()));
    // A function takes its place at its first appearance. The later BLC lines add to the first
    // entry and do not move it behind X.
    EXPECT_EQ(functions[1].name, "X");

    h.Unload();
    EXPECT_TRUE(h.Functions().empty());
}

TEST(FunctionGroups, PanelValueBecomesAListText) {
    struct Case {
        const char* panelLine;  // null: no PANEL line
        const char* list;
    };
    // The list is the number of items followed by the items. A blank after the semicolon is
    // dropped, and so is one comma at the very end, but an empty item in the middle counts: "A,,B"
    // is 3. A lone comma therefore leaves one empty item, "1,", while an empty value has none and
    // gives "0".
    const std::vector<Case> cases = {
        {"PANEL; PANTILT,MOVE,ZOOM,ZOOMSPEED,FOCUS,IRIS,PRESET,OSD",
         "8,PANTILT,MOVE,ZOOM,ZOOMSPEED,FOCUS,IRIS,PRESET,OSD"},
        {"PANEL; PANTILT,MOVE,ZOOM,FOCUS,PRESET,", "5,PANTILT,MOVE,ZOOM,FOCUS,PRESET"},
        {"PANEL; OSD", "1,OSD"},
        {"PANEL; A,,B", "3,A,,B"},
        {"PANEL; ,", "1,"},
        {"PANEL;", "0"},
        {nullptr, "0"},
    };
    for (const Case& c : cases) {
        velandrix::CProtocol p;
        // Without a PANEL line the text is just the section header, which still parses, so the "0"
        // expected for that row comes from a valid definition.
        ASSERT_TRUE(p.ParseText(std::string("[ATTRIBUTES]\n") + (c.panelLine ? c.panelLine : "")));
        EXPECT_EQ(velandrix::PanelListText(p), c.list) << (c.panelLine ? c.panelLine : "none");
    }
}

TEST(FunctionGroups, EmptiedByUnload) {
    Camera h;
    ASSERT_TRUE(h.LoadBuiltIn("PELCO_PELCO-D"));
    EXPECT_EQ(h.GroupListText(), "8,PANTILT,MOVE,ZOOM,ZOOMSPEED,FOCUS,IRIS,PRESET,OSD");
    // The same groups as in the text above, but without the leading count, which the vector's size
    // already gives.
    EXPECT_EQ(h.Groups(), (std::vector<std::string>{"PANTILT", "MOVE", "ZOOM", "ZOOMSPEED", "FOCUS",
                                                    "IRIS", "PRESET", "OSD"}));
    h.Unload();
    // An unloaded camera answers "0", just like a definition without a PANEL line, so this text
    // alone does not tell a host whether something is loaded.
    EXPECT_EQ(h.GroupListText(), "0");
    EXPECT_TRUE(h.Groups().empty());
}

}  // namespace
