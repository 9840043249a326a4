// What a simulated camera of a built-in definition makes of the frames a tool wrote: the tests of
// the tools check that a stop they sent stops the camera.
#ifndef VELANDRIX_TESTS_SUPPORT_SIMULATED_STATE_H
#define VELANDRIX_TESTS_SUPPORT_SIMULATED_STATE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "simulator/virtual_camera.h"

namespace velandrix::testing {

// The state after `frames`, read in turn, on a clock that stands still.
inline simulator::CameraState SimulatedAfter(const char* definition,
                                             const std::vector<std::vector<uint8_t>>& frames) {
    auto camera = std::make_unique<Camera>();
    EXPECT_TRUE(camera->LoadBuiltIn(definition)) << definition;
    simulator::VirtualCamera simulated(std::move(camera), {}, [] { return 0.0; });
    for (const std::vector<uint8_t>& frame : frames) {
        simulated.Receive(frame.data(), frame.size(), [](simulator::FrameEvent&&) {});
    }
    return simulated.State();
}

}  // namespace velandrix::testing

#endif
