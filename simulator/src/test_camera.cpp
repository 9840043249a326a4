/*
 * Runs a virtual camera on a pseudo-terminal in a background thread. Start loads the definition
 * and opens the line, and the constructor connects camera, server and thread. The serving thread
 * writes log_ and failure_ while the test's thread reads them, so both are touched only under
 * mutex_.
 */
#include "simulator/test_camera.h"

#include <chrono>

namespace velandrix::simulator {
namespace {

// A steady clock, so that setting the system time cannot make the camera jump.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

transport::Result<std::unique_ptr<TestCamera>> TestCamera::Start(std::string_view name,
                                                                 CameraOptions options,
                                                                 bool isFile) {
    auto camera = std::make_unique<Camera>();
    // Loaded before the line is opened, so a bad definition opens no pseudo-terminal.
    if (!(isFile ? camera->LoadFile(name) : camera->LoadBuiltIn(name))) {
        const std::optional<LoadError>& error = camera->LastLoadError();
        return transport::Error{
            transport::ErrorKind::kSettings,
            std::string(name) + " does not load" + (error ? ": " + error->reason : std::string())};
    }
    transport::Result<std::unique_ptr<transport::PseudoTerminal>> line =
        transport::OpenPseudoTerminal();
    if (!line) {
        return line.GetError();
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TestCamera>(
        new TestCamera(std::move(line).Value(), std::move(camera), std::move(options)));
}

// Members are set up in the order they are declared: path_ reads line_, since `line` has been
// moved from by then, and server_ takes line_ and camera_. Declaring them in another order would
// break this.
TestCamera::TestCamera(std::unique_ptr<transport::PseudoTerminal> line,
                       std::unique_ptr<Camera> camera, CameraOptions options)
    : line_(std::move(line)),
      path_(line_->SlavePath()),
      camera_(std::move(camera), std::move(options), SteadySeconds),
      server_(*line_, camera_, [this](const std::string& json) { Append(json); }),
      thread_([this] {
          // With no time limit given, Run returns only when stop_ is raised or the line fails.
          const transport::Result<void> served = server_.Run(stop_);
          if (!served) {
              const std::lock_guard<std::mutex> lock(mutex_);
              failure_ = served.GetError();
          }
      }) {}

TestCamera::~TestCamera() {
    // Raised before the join, which would otherwise wait for a thread that has no reason to end.
    // The members are destroyed after this body, when the thread no longer uses them.
    stop_.Raise();
    thread_.join();
}

std::vector<std::string> TestCamera::Log() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

bool TestCamera::WaitForLog(std::size_t count, transport::Duration timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so lines already logged count, and again after each
    // wake-up.
    return logged_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

std::optional<transport::Error> TestCamera::Failure() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void TestCamera::Append(const std::string& json) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(json);
    }
    // Notified after the lock is released, so that a woken waiter can take the mutex at once.
    logged_.notify_all();
}

}  // namespace velandrix::simulator
