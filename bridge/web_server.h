// The HTTP listener of the operator's page, one for every camera ([web] in the configuration):
// the page's embedded files at / and its JSON API under /api/ (web_api.h), with the events
// stream /api/events (server-sent events: the status of the session's cameras once a second).
// Every answer carries a Content-Security-Policy that allows scripts, styles and connections
// from the bridge only and no inline script. A watchdog stops what ended or silent sessions
// left moving. Its connections are bounded by the configuration's [limits] (http_guard.h), and
// a session has at most 3 events streams open.
#ifndef VELANDRIX_BRIDGE_WEB_SERVER_H
#define VELANDRIX_BRIDGE_WEB_SERVER_H

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/config.h"
#include "http_guard.h"
#include "web_api.h"

namespace velandrix::bridge {

class WebServer {
  public:
    WebServer(WebConfig config, std::vector<OnvifCamera*> cameras, RequestLog& log);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds the address and port (0: a free port) and serves on threads of its own.
    Checked<uint16_t> Start();
    void Stop();

  private:
    void Route();
    void Watch();
    // Waits `period` or until the server stops; whether it still runs.
    bool Pause(std::chrono::milliseconds period);
    // Counts an events stream of the session; false when it has as many as it may.
    bool OpenStream(const std::string& session);
    void CloseStream(const std::string& session);

    WebConfig config_;
    WebApi api_;
    std::unique_ptr<GuardedServer> server_;
    std::thread thread_;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ending_ = false;
    std::map<std::string, int> streams_;  // open events streams by session
};

}  // namespace velandrix::bridge

#endif
