// A virtual camera on a line: what the line brings is read by the camera, its replies go back
// on the line, and every event becomes a line of the log (event_log.h).
//
//     CameraServer server(*line, camera, [](const std::string& json) { std::puts(...); });
//     server.Run(stop, {});  // until the stop flag is raised
#ifndef VELANDRIX_SIMULATOR_CAMERA_SERVER_H
#define VELANDRIX_SIMULATOR_CAMERA_SERVER_H

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "simulator/virtual_camera.h"
#include "transport/line.h"

namespace velandrix::simulator {

class CameraServer {
  public:
    using LogSink = std::function<void(const std::string& json)>;

    // How long a reply may take to be written.
    static constexpr transport::Duration kWriteTimeout{1000};
    // How often the loop looks at the clock, the state requests and the noise held back while
    // nothing comes.
    static constexpr transport::Duration kIdleInterval{50};

    // The line and the camera must outlive the server; `log` gets one JSON object per event.
    CameraServer(transport::Line& line, VirtualCamera& camera, LogSink log);

    // Serves until `stop` is raised, `seconds` of the camera's clock have passed, or the line
    // fails (its error). Noise held back longer than kIdleInterval is logged.
    transport::Result<void> Run(const transport::StopFlag& stop,
                                std::optional<double> seconds = std::nullopt);

    // Logs the state at the next look (within kIdleInterval); safe in a signal handler.
    void RequestState() noexcept { stateRequested_.store(true); }
    // The camera's state now; safe from another thread while Run serves.
    CameraState State();

  private:
    void Handle(FrameEvent&& event);
    // Sends the later replies that are due; the wait until the next one.
    void SendDue(double now);
    std::optional<double> NextDue() const;
    void Send(const std::string& peer, const Bytes& reply);
    void Written(const transport::Result<void>& written);

    // A later reply, the peer that sent its frame and, over VISCA over IP, the frame's sequence
    // number, which the reply carries however many requests came since.
    struct Pending {
        LaterReply reply;
        std::string peer;
        std::optional<uint32_t> sequence;
    };
    void SendLater(const Pending& pending);

    transport::Line& line_;
    bool listening_;  // a listener: a reply that cannot be written is its peer's fault
    VirtualCamera& camera_;
    LogSink log_;
    double start_;
    std::mutex mutex_;  // the camera, between Run and State
    std::atomic<bool> stateRequested_{false};
    std::optional<transport::Error> writeError_;  // the first reply that could not be written
    std::vector<Pending> pending_;                // in the order of their frames
};

}  // namespace velandrix::simulator

#endif
