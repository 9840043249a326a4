// The HTTP listener of one camera: SOAP requests posted to /onvif/*_service are answered by the
// camera's OnvifCamera and logged. Bodies over 64 KiB are refused before they are read whole.
// Its connections are bounded by the configuration's [limits] (http_guard.h).
#ifndef VELANDRIX_BRIDGE_ONVIF_SERVER_H
#define VELANDRIX_BRIDGE_ONVIF_SERVER_H

#include <memory>
#include <thread>

#include "http_guard.h"
#include "onvif_camera.h"
#include "request_log.h"

namespace velandrix::bridge {

class OnvifServer {
  public:
    OnvifServer(OnvifCamera& camera, RequestLog& log);
    ~OnvifServer();
    OnvifServer(const OnvifServer&) = delete;
    OnvifServer& operator=(const OnvifServer&) = delete;

    // Binds the camera's listen address and port (0: a free port) and serves on a thread.
    Checked<uint16_t> Start();
    void Stop();

  private:
    void Busy(httplib::Response& response);
    // Answers a request and logs it.
    OnvifAnswer Serve(const std::string& body, const std::string& host, const std::string& client);

    OnvifCamera& camera_;
    RequestLog& log_;
    std::unique_ptr<GuardedServer> server_;
    std::thread thread_;
};

}  // namespace velandrix::bridge

#endif
