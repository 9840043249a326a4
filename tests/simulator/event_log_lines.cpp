// The log lines, which hosts' tests read: one object per event with the documented keys.
#include "simulator/event_log.h"

#include <gtest/gtest.h>

#include "simulator_fixture.h"

namespace velandrix::simulator {
namespace {

using testing::Simulated;

// Sends built frames to virtual cameras on a hand-set clock and compares the JSON text that the
// resulting events turn into. The first event is compared as a whole line, so key order and number
// format count too; later ones are searched for the fragments of interest. The Pelco-D camera
// keeps its state from step to step, so the preset set first must still show in the events that
// follow.
TEST(EventLog, WritesEachKindOfEventWithItsKeys) {
    Simulated dyna("DynaColor_DynaColor");
    // The logged time is the clock less this start, so an event at 100.0 with start 98.5 prints as
    // 1.500000.
    const double start = dyna.now - 1.5;
    const Bytes absolute =
        dyna.Builder().AbsoluteByUnits("SETABSOLUTEPT", {801, 123, 0}, {})->ToVector();
    EXPECT_EQ(EventJson(dyna.SendOne(absolute), start),
              "{\"time\":1.500000,\"kind\":\"absolute\",\"bytes\":\"01 00 C0 21 03 7B 00 98\","
              "\"function\":\"SETABSOLUTEPT\",\"parameter\":0,\"address\":1,"
              "\"target\":{\"pan\":801,\"tilt\":123,\"zoom\":null},\"counterclockwise\":false,"
              "\"accepted\":true,\"replies\":[],\"state\":{\"pan\":1,\"tilt\":23,\"zoom\":1,"
              "\"moving\":{\"pan\":true,\"tilt\":true,\"zoom\":false},\"focus\":\"stopped\","
              "\"iris\":\"stopped\",\"presets\":{},\"flags\":{}}}");

    Simulated pelco("Pelco_Pelco-D");
    pelco.Command("PRESETSET", 3);
    const std::vector<FrameEvent> events =
        pelco.Send(testing::CommandBytes(pelco.Builder(), "PANTILTSTOP", 0));
    ASSERT_EQ(events.size(), 1u);
    const std::string stop = EventJson(events[0], pelco.now);
    // One Pelco-D frame stands for several functions: the first origin gives the name and the
    // others go under "also".
    EXPECT_NE(stop.find("\"function\":\"PANTILTSTOP\",\"parameter\":0,\"address\":1,"
                        "\"also\":[\"ZOOMSTOP\",\"FOCUSSTOP\",\"IRISSTOP\"]"),
              std::string::npos)
        << stop;
    EXPECT_NE(stop.find("\"presets\":{\"3\":{\"pan\":0,\"tilt\":0,\"zoom\":1}}"), std::string::npos)
        << stop;

    pelco.Command("OSDON", 0);
    const std::string state = StateJson(pelco.Virtual().State(), pelco.now);
    // rfind with position 0 can match only at the very start, so the result is 0 for this prefix
    // and npos otherwise.
    EXPECT_EQ(state.rfind("{\"time\":0.000000,\"kind\":\"state\",\"bytes\":\"\",\"function\":null,"
                          "\"parameter\":null,\"address\":null,\"accepted\":false,\"replies\":[],",
                          0),
              0u)
        << state;
    EXPECT_NE(state.find("\"flags\":{\"OSDON\":0}"), std::string::npos) << state;
}

TEST(EventLog, WritesNoiseWithoutAFunctionAndRepliesAsBytes) {
    Simulated visca("Sony_Visca");
    // The stray byte goes in front of a whole frame, so one Send must give two events, the noise
    // first.
    Bytes bytes = {0x42};
    const Bytes left = testing::CommandBytes(visca.Builder(), "PANLEFT", 2);
    bytes.insert(bytes.end(), left.begin(), left.end());
    const std::vector<FrameEvent> events = visca.Send(bytes);
    ASSERT_EQ(events.size(), 2u);
    const std::string noise = EventJson(events[0], visca.now);
    EXPECT_NE(noise.find("\"kind\":\"noise\",\"bytes\":\"42\",\"function\":null,"
                         "\"parameter\":null,\"address\":null,\"accepted\":false,\"replies\":[],"),
              std::string::npos)
        << noise;
    const std::string command = EventJson(events[1], visca.now);
    EXPECT_NE(command.find("\"replies\":[\"90 41 FF\",\"90 51 FF\"]"), std::string::npos)
        << command;
}

}  // namespace
}  // namespace velandrix::simulator
