// The JSON API of the operator's page, under /api/ (docs/onvif.md lists it), answered from the
// cameras' actions. It knows nothing of HTTP libraries: a request is its method, path, the
// headers that matter and its body, so that the rules below are tested in-process.
//
//   - POST /api/login takes a user and password of the configuration and starts a session
//     (web_sessions.h); the session may drive the cameras that list that user with that
//     password. Every other request needs the session's cookie (else 401), and every other
//     POST its CSRF token in the X-CSRF-Token header (else 403) and a JSON body (else 415).
//   - A camera the session may not drive is answered as one that does not exist (404).
//   - Answers are JSON with every string escaped; passwords are never in them or in the log.
#ifndef VELANDRIX_BRIDGE_WEB_API_H
#define VELANDRIX_BRIDGE_WEB_API_H

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "onvif_camera.h"
#include "request_log.h"
#include "web_json.h"
#include "web_sessions.h"

namespace velandrix::bridge {

constexpr const char* kSessionCookie = "velandrix_session";
constexpr const char* kCsrfHeader = "X-CSRF-Token";
constexpr std::size_t kMaxApiBody = 4096;

struct WebRequest {
    std::string method;
    std::string path;
    std::string cookie;       // the Cookie header
    std::string csrf;         // the X-CSRF-Token header
    std::string contentType;  // the Content-Type header
    std::string remote;       // the client's address
    std::string body;
};

struct WebResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// {"error": "message"} with `status`.
WebResponse ErrorAnswer(int status, const std::string& message);

class WebApi {
  public:
    WebApi(std::vector<OnvifCamera*> cameras, RequestLog& log);

    WebResponse Handle(const WebRequest& request, WebClock::time_point now);

    // For the events stream: the session of a request, and then the status of its cameras
    // (one JSON object by camera name), or nothing once the session has ended.
    std::optional<SessionView> Session(const WebRequest& request, WebClock::time_point now);
    std::optional<std::string> StatusEvent(const SessionView& session, WebClock::time_point now);
    // Stops what ended or silent sessions left moving.
    void StopAbandoned(WebClock::time_point now);

  private:
    // What the page keeps of a camera: the position last read, and whether the camera answered
    // ("ok" or why not); a lost line is told by the line itself.
    struct WebCamera {
        OnvifCamera* camera = nullptr;
        std::mutex mutex;
        std::optional<actions::Position> position;
        WebClock::time_point readAt;
        std::string line = "ok";
        // What the page's actions wrote, oldest first (at most kFramesShown), and how many
        // position requests the status has sent, which are not among them.
        std::deque<actions::SentFrame> frames;
        uint64_t positionRequests = 0;
    };
    static constexpr std::size_t kFramesShown = 16;
    using Route = WebResponse (WebApi::*)(WebCamera&, const SessionView&, const JsonObject&,
                                          const std::string& argument, WebClock::time_point);

    WebResponse Login(const WebRequest& request, WebClock::time_point now);
    WebResponse Logout(const SessionView& session);
    // Keeps the frames a page's action wrote, for the status's list.
    void KeepFrames(WebCamera& camera, const std::vector<actions::SentFrame>& frames);
    WebResponse SessionInfo(const SessionView& session) const;
    WebResponse Cameras(const SessionView& session);
    WebResponse CameraRequest(const WebRequest& request, const SessionView& session,
                              WebClock::time_point now);

    WebResponse Status(WebCamera& camera, const SessionView&, const JsonObject&, const std::string&,
                       WebClock::time_point now);
    WebResponse PresetList(WebCamera& camera, const SessionView&, const JsonObject&,
                           const std::string&, WebClock::time_point);
    WebResponse Move(WebCamera& camera, const SessionView& session, const JsonObject& body,
                     const std::string&, WebClock::time_point now);
    WebResponse Stop(WebCamera& camera, const SessionView& session, const JsonObject&,
                     const std::string&, WebClock::time_point);
    WebResponse Focus(WebCamera& camera, const SessionView& session, const JsonObject& body,
                      const std::string&, WebClock::time_point now);
    WebResponse Iris(WebCamera& camera, const SessionView& session, const JsonObject& body,
                     const std::string&, WebClock::time_point now);
    WebResponse Home(WebCamera& camera, const SessionView&, const JsonObject&, const std::string&,
                     WebClock::time_point);
    WebResponse Absolute(WebCamera& camera, const SessionView&, const JsonObject& body,
                         const std::string&, WebClock::time_point);
    WebResponse PresetGoto(WebCamera& camera, const SessionView&, const JsonObject&,
                           const std::string& number, WebClock::time_point);
    WebResponse PresetStore(WebCamera& camera, const SessionView&, const JsonObject& body,
                            const std::string& number, WebClock::time_point);
    WebResponse PresetClear(WebCamera& camera, const SessionView&, const JsonObject&,
                            const std::string& number, WebClock::time_point);

    WebResponse Lens(WebCamera& camera, const SessionView& session, const JsonObject& body,
                     bool focus, WebClock::time_point now);
    // The answer to an action: 204, or its error; the line's state follows it.
    WebResponse Answer(WebCamera& camera, const actions::Done& done);
    Json CameraJson(WebCamera& camera) const;
    Json StatusJson(WebCamera& camera, WebClock::time_point now);
    void ReadPositionIfDue(WebCamera& camera, WebClock::time_point now);
    WebCamera* Find(const SessionView& session, const std::string& name);
    void StopMoves(const std::vector<AbandonedMove>& moves);

    std::vector<std::unique_ptr<WebCamera>> cameras_;
    RequestLog& log_;
    SessionStore sessions_;
};

// A cookie's value in a Cookie header, or empty.
std::string CookieValue(const std::string& header, const std::string& name);

}  // namespace velandrix::bridge

#endif
