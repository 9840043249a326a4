// The simulator answers as a VISCA camera only where the definition's headers are VISCA's:
// cameras 1 to 7 answer ACK and completion, a broadcast 88 is taken without an answer, and a
// text whose commands start 8A (or another byte) is a camera of its own kind that answers nothing.
#include <gtest/gtest.h>

#include "simulator_fixture.h"
#include "support/visca_text.h"

namespace velandrix::simulator {
namespace {

TEST(ViscaHeaders, DecideWhetherTheCameraAnswersAsAViscaCamera) {
    for (const test::HeaderCase& c : test::kHeaderCases) {
        SCOPED_TRACE(::testing::PrintToString(int{c.header}));
        auto camera = std::make_unique<Camera>();
        ASSERT_TRUE(camera->LoadText(test::TextWithHeader(c.header)));
        CameraOptions options;
        options.addresses = {1, 2, 3, 4, 5, 6, 7};
        VirtualCamera simulated(std::move(camera), options, [] { return 0.0; });
        EXPECT_EQ(simulated.IsVisca(), c.visca);
        std::vector<FrameEvent> events;
        const Bytes home = {c.header, 0x01, 0x06, 0x04, 0xFF};
        simulated.Receive(home.data(), home.size(),
                          [&](FrameEvent&& event) { events.push_back(std::move(event)); });
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].accepted);
        const int32_t address = c.header & 0x0F;
        const bool answers = c.visca && address != 8;
        const auto reply = static_cast<uint8_t>((address + 8) << 4);
        const std::vector<Bytes> ackAndCompletion = {{reply, 0x41, 0xFF}, {reply, 0x51, 0xFF}};
        EXPECT_EQ(events[0].replies, answers ? ackAndCompletion : std::vector<Bytes>());
    }
}

}  // namespace
}  // namespace velandrix::simulator
