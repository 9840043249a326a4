// A virtual camera on a pseudo-terminal, served on a thread of its own: the test double of a
// camera on a serial line, for the GoogleTest tests of the programs that drive one.
//
//     auto started = velandrix::simulator::TestCamera::Start("Pelco_Pelco-D");
//     ASSERT_TRUE(started) << started.GetError().message;
//     TestCamera& camera = *started.Value();
//     // open camera.Path() as a serial port, send frames, then:
//     EXPECT_TRUE(camera.WaitForLog(1, std::chrono::seconds(2)));
//     EXPECT_TRUE(camera.State().moving[0]);
#ifndef VELANDRIX_SIMULATOR_TEST_CAMERA_H
#define VELANDRIX_SIMULATOR_TEST_CAMERA_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "simulator/camera_server.h"
#include "transport/pseudo_terminal.h"

namespace velandrix::simulator {

class TestCamera {
  public:
    // Loads the built-in definition `name` (or, with `isFile`, the definition file at that
    // path), opens a pseudo-terminal and serves it. Errors: the pseudo-terminal's, or kSettings
    // with the reason the definition does not load.
    static transport::Result<std::unique_ptr<TestCamera>> Start(std::string_view name,
                                                                CameraOptions options = {},
                                                                bool isFile = false);
    // Stops serving (within transport::kStopCheckInterval) and closes the pseudo-terminal.
    ~TestCamera();
    TestCamera(const TestCamera&) = delete;
    TestCamera& operator=(const TestCamera&) = delete;

    // The device to open as the camera's serial port.
    const std::string& Path() const { return path_; }
    CameraState State() { return server_.State(); }
    // The log lines so far (event_log.h).
    std::vector<std::string> Log();
    // Waits until the log holds `count` lines; false when `timeout` passed first.
    bool WaitForLog(std::size_t count, transport::Duration timeout);
    // Why serving ended before the destructor, if it did.
    std::optional<transport::Error> Failure();

  private:
    TestCamera(std::unique_ptr<transport::PseudoTerminal> line, std::unique_ptr<Camera> camera,
               CameraOptions options);
    void Append(const std::string& json);

    std::unique_ptr<transport::PseudoTerminal> line_;
    std::string path_;
    VirtualCamera camera_;
    CameraServer server_;
    transport::StopFlag stop_;
    std::mutex mutex_;
    std::condition_variable logged_;
    std::vector<std::string> log_;
    std::optional<transport::Error> failure_;
    std::thread thread_;  // last: it starts once everything else is there
};

}  // namespace velandrix::simulator

#endif
