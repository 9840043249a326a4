// A virtual camera on a clock that the test sets, and the frames the definition builds.
#ifndef VELANDRIX_TESTS_SIMULATOR_SIMULATOR_FIXTURE_H
#define VELANDRIX_TESTS_SIMULATOR_SIMULATOR_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "simulator/virtual_camera.h"

namespace velandrix::simulator::testing {

inline std::unique_ptr<Camera> LoadedCamera(std::string_view name, int32_t deviceAddress = 1) {
    auto camera = std::make_unique<Camera>();
    EXPECT_TRUE(camera->LoadBuiltIn(name, deviceAddress)) << name;
    return camera;
}

inline Bytes CommandBytes(Camera& camera, std::string_view function, int32_t parameter,
                          int32_t address = 1) {
    const std::optional<Frame> frame = camera.Command(function, address, parameter);
    EXPECT_TRUE(frame) << function << " " << parameter;
    return frame ? frame->ToVector() : Bytes();
}

// A virtual camera whose clock stands at `now` until the test moves it.
class Simulated {
  public:
    explicit Simulated(std::string_view name, CameraOptions options = {})
        : camera_(LoadedCamera(name), std::move(options), [this] { return now; }),
          builder_(LoadedCamera(name)) {}

    std::vector<FrameEvent> Send(const Bytes& bytes) {
        std::vector<FrameEvent> events;
        camera_.Receive(bytes.data(), bytes.size(),
                        [&](FrameEvent&& event) { events.push_back(std::move(event)); });
        return events;
    }
    // Sends one frame that must come back as one event.
    FrameEvent SendOne(const Bytes& bytes) {
        std::vector<FrameEvent> events = Send(bytes);
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? FrameEvent() : std::move(events.front());
    }
    FrameEvent Command(std::string_view function, int32_t parameter, int32_t address = 1) {
        return SendOne(CommandBytes(*builder_, function, parameter, address));
    }
    // PANTILTSTOP, or where a definition has none (DynaColor) a pan move at speed 0.
    FrameEvent StopPanTilt() {
        return builder_->Command("PANTILTSTOP", 1, 0) ? Command("PANTILTSTOP", 0)
                                                      : Command("PANLEFT", 0);
    }
    CameraState StateAfter(double seconds) {
        now += seconds;
        return camera_.State();
    }

    VirtualCamera& Virtual() { return camera_; }
    // A camera of the same definition, for building frames.
    velandrix::Camera& Builder() { return *builder_; }

    double now = 100.0;

  private:
    VirtualCamera camera_;
    std::unique_ptr<velandrix::Camera> builder_;
};

}  // namespace velandrix::simulator::testing

#endif
