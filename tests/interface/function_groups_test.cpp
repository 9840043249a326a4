// Function identifiers and the PANEL function groups of a loaded definition.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command/function_catalogue.h"
#include "interface/ptz_interface.h"

namespace {

TEST(FunctionNames, IdentifiersTwoToFortyHaveNames) {
    struct Case {
        int32_t id;
        const char* name;  // null: no name, buffer untouched
    };
    const std::vector<Case> cases = {
        {0, nullptr},         {1, nullptr},         {41, nullptr},        {-1, nullptr},
        {INT32_MIN, nullptr}, {2, "PANLEFT"},       {6, "PANTILTSTOP"},   {19, "FOCUSSTOP"},
        {27, "PRESETTOUR"},   {31, "BLC"},          {32, "BLC"},          {33, "DAYNIGHT"},
        {34, "DAYNIGHT"},     {35, "DAYNIGHTAUTO"}, {36, "DAYNIGHTAUTO"}, {40, "MOVEDOWNRIGHT"},
    };
    const CPTZInterface h;  // nothing loaded
    for (const Case& c : cases) {
        char name[20];
        std::memset(name, '#', sizeof name);
        EXPECT_EQ(h.GetFunctionName(c.id, name), c.name != nullptr) << c.id;
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.id;
            EXPECT_EQ(name[std::strlen(c.name) + 1], '#') << c.id;
        } else {
            EXPECT_EQ(name[0], '#') << c.id;
        }
    }
}

TEST(FunctionGroups, PanelValueBecomesAListText) {
    struct Case {
        const char* panelLine;  // null: no PANEL line
        const char* list;
    };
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
        ASSERT_TRUE(p.ParseText(std::string("[ATTRIBUTES]\n") + (c.panelLine ? c.panelLine : "")));
        EXPECT_EQ(velandrix::PanelListText(p), c.list) << (c.panelLine ? c.panelLine : "none");
    }
}

TEST(FunctionGroups, CutToTheBufferAndEmptiedByUnload) {
    CPTZInterface h;
    ASSERT_TRUE(h.LoadDefinition(CPTZInterface::Source::kBuiltIn, 1, "PELCO_PELCO-D"));
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    uint32_t length = 10;
    ASSERT_TRUE(h.EnumerateFunctions(buffer, &length));
    EXPECT_STREQ(buffer, "8,PANTILT");
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(buffer[10], '#');

    length = 0;
    EXPECT_FALSE(h.EnumerateFunctions(buffer, &length));
    EXPECT_EQ(length, 0u);

    h.Unload();
    length = sizeof buffer;
    ASSERT_TRUE(h.EnumerateFunctions(buffer, &length));
    EXPECT_STREQ(buffer, "0");
    EXPECT_EQ(length, 2u);
}

}  // namespace
