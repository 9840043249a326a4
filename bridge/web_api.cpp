/*
 * Answers the web page's JSON API. Handle takes a request through the checks on size, session,
 * CSRF token and content type, then to the session calls or, by the route table in CameraRequest,
 * to a handler for one camera. Handlers pass the order to the camera, record in the session store
 * which axes the page set moving or stopped, and let Answer turn the outcome into a response. Each
 * camera's mutex guards the position, line text and frames that status replies show. StopAbandoned
 * has to be called regularly to stop the moves of pages that went silent.
 */
#include "web_api.h"

#include <algorithm>
#include <tuple>

namespace velandrix::bridge {
namespace {

using actions::Action;
using actions::ActionErrorKind;

// While a camera moves, and this long after its last command, its position is read again at
// most once in kReadEvery; otherwise the last reading stands, so that an idle line stays quiet.
constexpr std::chrono::seconds kReadAfterCommand{10};
constexpr std::chrono::milliseconds kReadEvery{900};
// The function name by which position reads are told from commands in a camera's frames, so that
// polling neither fills the frame list nor counts as a recent command.
constexpr const char* kPositionRequest = "REQUESTABSOLUTEPTZ";

WebResponse JsonAnswer(int status, const Json& body) {
    return WebResponse{status, ApiJson(body), {}};
}

WebResponse NoContent() {
    return WebResponse{204, "", {}};
}

// Separates a wrong request (400) and an action the camera does not support (422) from trouble
// behind the bridge: a failing line (502) or a camera that does not answer (504).
int StatusOf(ActionErrorKind kind) {
    switch (kind) {
        case ActionErrorKind::kBadArgument:
            return 400;
        case ActionErrorKind::kUnsupported:
            return 422;
        case ActionErrorKind::kLine:
            return 502;
        case ActionErrorKind::kNoReply:
            return 504;
    }
    // Reached only by a value outside the cases; leaving out a default lets compilers warn when a
    // new kind is not handled.
    return 500;
}

// HttpOnly keeps the token from the page's scripts, which is why the CSRF value travels separately
// in JSON. A maxAge of 0 makes the browser delete the cookie, as Logout needs.
std::string SessionCookie(const std::string& token, std::chrono::seconds maxAge) {
    return std::string(kSessionCookie) + "=" + token +
           "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge.count());
}

bool IsJson(const std::string& contentType) {
    // Cuts off parameters, so "application/json; charset=utf-8" passes as well.
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type == "application/json";
}

// A velocity in -1..1 under `key`: absent, or its value; `bad` is set for anything else.
std::optional<float> Velocity(const JsonObject& body, const char* key, bool& bad) {
    // Absent and zero are kept apart: zero is an order to stop the axis, absent says nothing about
    // it. The flag is set but never cleared, so one flag can collect the verdict of several calls.
    if (!body.Has(key)) {
        return std::nullopt;
    }
    const std::optional<double> value = body.Number(key);
    if (!value || *value < -1 || *value > 1) {
        bad = true;
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

std::optional<int32_t> PresetArgument(OnvifCamera& camera, const std::string& text) {
    // Text that is no number and a number the camera does not have both come out empty; the
    // handlers answer 404 to either.
    const std::optional<int32_t> number = PresetNumber(text);
    return number && camera.IsPresetNumber(*number) ? number : std::nullopt;
}

// Empty parts are kept: "cam/" gives "cam" and "", and an empty path gives one empty part. The
// result is therefore never empty, and callers may use its front.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Holds only what is known; with neither value it is an empty object, not null.
Json AxisJson(const char* unit, std::optional<int32_t> units, std::optional<float> value) {
    Json axis = Json::object();
    if (units) {
        axis["units"] = *units;
    }
    if (value) {
        axis[unit] = *value;
    }
    return axis;
}

}  // namespace

WebResponse ErrorAnswer(int status, const std::string& message) {
    return JsonAnswer(status, {{"error", message}});
}

std::string CookieValue(const std::string& header, const std::string& name) {
    std::size_t start = 0;
    while (start < header.size()) {
        const std::size_t end = std::min(header.find(';', start), header.size());
        std::string pair = header.substr(start, end - start);
        // Browsers separate cookies by a semicolon and a blank, so each pair but the first starts
        // with a blank.
        pair.erase(0, pair.find_first_not_of(' '));
        // The "=" must follow the name directly, so that a cookie whose name merely begins with
        // this one is not taken for it. The first match wins.
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        start = end + 1;
    }
    return "";
}

// The cameras are borrowed and must outlive this object, as must the log. Each WebCamera has its
// own allocation, so the pointers that Find hands out stay valid when the vector grows.
WebApi::WebApi(std::vector<OnvifCamera*> cameras, RequestLog& log) : log_(log) {
    for (OnvifCamera* camera : cameras) {
        cameras_.push_back(std::make_unique<WebCamera>());
        cameras_.back()->camera = camera;
    }
}

std::optional<SessionView> WebApi::Session(const WebRequest& request, WebClock::time_point now) {
    return sessions_.Find(CookieValue(request.cookie, kSessionCookie), now);
}

WebResponse WebApi::Handle(const WebRequest& request, WebClock::time_point now) {
    const bool post = request.method == "POST";
    if (post && request.body.size() > kMaxApiBody) {
        return ErrorAnswer(413, "the request is larger than 4 KiB");
    }
    // Login comes before the session check, since it is the call that creates the session.
    if (post && request.path == "/api/login") {
        return Login(request, now);
    }
    const std::optional<SessionView> session = Session(request, now);
    if (!session) {
        return ErrorAnswer(401, "log in first");
    }
    // From here on each POST needs the session's CSRF value, logout and heartbeat included; a
    // cookie sent along by the browser is not enough.
    if (post && !SameSecret(request.csrf, session->csrf)) {
        return ErrorAnswer(403, std::string("the ") + kCsrfHeader + " header is missing or wrong");
    }
    if (post && !IsJson(request.contentType)) {
        return ErrorAnswer(415, "send application/json");
    }
    if (request.path == "/api/session" && request.method == "GET") {
        return SessionInfo(*session);
    }
    if (request.path == "/api/logout" && post) {
        return Logout(*session);
    }
    if (request.path == "/api/heartbeat" && post) {
        // The sign of life that StatusEvent asks for through IsLive.
        sessions_.NoteSign(session->key, now);
        return NoContent();
    }
    if (request.path == "/api/cameras" && request.method == "GET") {
        return Cameras(*session);
    }
    // With start position 0, rfind tests for a prefix without searching the rest of the path.
    if (request.path.rfind("/api/cameras/", 0) == 0) {
        return CameraRequest(request, *session, now);
    }
    return ErrorAnswer(404, "no such resource");
}

WebResponse WebApi::Login(const WebRequest& request, WebClock::time_point now) {
    // Login has no CSRF value to check yet, but an HTML form on another site cannot send this
    // content type.
    if (!IsJson(request.contentType)) {
        return ErrorAnswer(415, "send application/json");
    }
    const std::optional<JsonObject> body = JsonObject::Parse(request.body);
    // A body that does not parse, or lacks a field, ends as empty strings. It is refused further
    // down like a wrong password and counts as a failed login.
    const std::string user = body ? body->String("user").value_or("") : "";
    const std::string password = body ? body->String("password").value_or("") : "";
    // Every camera's users are compared, by digests of equal length in constant time.
    const std::string digest = Sha256Hex(password);
    std::vector<std::string> granted;
    bool known = false;
    for (const auto& entry : cameras_) {
        // Users belong to cameras, so one name may have different passwords: if "op" has password
        // A on one camera and B on another, logging in with A grants only the first.
        bool matches = false;
        for (const UserConfig& configured : entry->camera->Config().users) {
            known = known || configured.name == user;
            // The digest comparison stands first in both the "and" and the "or", so
            // short-circuiting never skips it: it runs for each configured user, whether or not
            // the name fits or an earlier entry matched.
            matches =
                (SameSecret(digest, Sha256Hex(configured.password)) && configured.name == user) ||
                matches;
        }
        if (matches) {
            granted.push_back(entry->camera->Config().name);
        }
    }
    // Names that no camera has are all counted under the empty name, together with the remote
    // address.
    const std::string guarded = known ? user : "";
    // Asked before the result is used, so while logins are blocked even the right password is
    // refused.
    if (!sessions_.LoginAllowed(guarded, request.remote, now)) {
        log_.Request("page", "login", user, "refused (too many failed logins)", {});
        return ErrorAnswer(429, "too many failed logins: wait and try again");
    }
    // One message covers an unknown user and a wrong password, so the answer does not tell which
    // names exist.
    if (user.empty() || password.empty() || granted.empty()) {
        sessions_.NoteFailedLogin(guarded, request.remote, now);
        log_.Request("page", "login", user, "refused (unknown user or wrong password)", {});
        return ErrorAnswer(401, "unknown user or wrong password");
    }
    sessions_.NoteLogin(user, request.remote, now);
    // The granted cameras are fixed here for the life of the session. The token leaves only in the
    // cookie, and the CSRF value only in the body.
    const NewSession session = sessions_.Create(user, granted, now);
    log_.Request("page", "login", user, "ok", {});
    WebResponse response = JsonAnswer(200, {{"user", user}, {"csrf", session.csrf}});
    response.headers.emplace_back(
        "Set-Cookie", SessionCookie(session.token, std::chrono::duration_cast<std::chrono::seconds>(
                                                       SessionStore::kLifetime)));
    return response;
}

WebResponse WebApi::Logout(const SessionView& session) {
    // Ending the session yields the moves it still had running, which would otherwise go on with
    // no page to stop them. The view is the caller's copy, so its user can still be logged
    // afterwards.
    StopMoves(sessions_.End(session.key));
    log_.Request("page", "logout", session.user, "ok", {});
    WebResponse response = NoContent();
    response.headers.emplace_back("Set-Cookie", SessionCookie("", std::chrono::seconds(0)));
    return response;
}

// Lets a reloaded page fetch its CSRF value again, since it cannot read the cookie.
WebResponse WebApi::SessionInfo(const SessionView& session) const {
    return JsonAnswer(200, {{"user", session.user}, {"csrf", session.csrf}});
}

WebApi::WebCamera* WebApi::Find(const SessionView& session, const std::string& name) {
    // The session's own list is checked first. A camera that was not granted and one that does not
    // exist both give null, so the 404 does not reveal other cameras' names.
    if (std::find(session.cameras.begin(), session.cameras.end(), name) == session.cameras.end()) {
        return nullptr;
    }
    for (const auto& entry : cameras_) {
        if (entry->camera->Config().name == name) {
            return entry.get();
        }
    }
    return nullptr;
}

Json WebApi::CameraJson(WebCamera& entry) const {
    actions::CameraActions& actions = entry.camera->Actions();
    Json numbers = Json::array();
    // Numbers are asked for only where presets are supported; otherwise the page gets an empty
    // list.
    if (actions.Supports(Action::kPreset)) {
        for (const int32_t number : actions.PresetNumbers()) {
            numbers.push_back(number);
        }
    }
    return {{"name", entry.camera->Config().name},
            {"definition", entry.camera->Model()},
            {"supports",
             {{"panTilt", actions.Supports(Action::kPanTiltMove)},
              {"zoom", actions.Supports(Action::kZoomMove)},
              {"focus", actions.Supports(Action::kFocus)},
              {"iris", actions.Supports(Action::kIris)},
              {"presets", actions.Supports(Action::kPreset)},
              {"home", actions.Supports(Action::kHome)},
              {"absolutePanTilt", actions.Supports(Action::kAbsolutePanTilt)},
              {"absoluteZoom", actions.Supports(Action::kAbsoluteZoom)},
              {"position", actions.Supports(Action::kPosition)}}},
            {"presetNumbers", std::move(numbers)}};
}

WebResponse WebApi::Cameras(const SessionView& session) {
    Json cameras = Json::array();
    for (const std::string& name : session.cameras) {
        if (WebCamera* camera = Find(session, name)) {
            cameras.push_back(CameraJson(*camera));
        }
    }
    return JsonAnswer(200, cameras);
}

WebResponse WebApi::CameraRequest(const WebRequest& request, const SessionView& session,
                                  WebClock::time_point now) {
    // /api/cameras/NAME/ACTION or /api/cameras/NAME/presets/NUMBER/ACTION
    const std::vector<std::string> parts =
        Split(request.path.substr(std::string("/api/cameras/").size()));
    WebCamera* camera = Find(session, parts.front());
    if (camera == nullptr) {
        return ErrorAnswer(404, "no such camera");
    }
    // The method is part of the key, so a known path with the wrong method finds no route and gets
    // 404.
    static const std::map<std::string, Route> kRoutes = {
        {"GET status", &WebApi::Status},
        {"GET presets", &WebApi::PresetList},
        {"POST move", &WebApi::Move},
        {"POST stop", &WebApi::Stop},
        {"POST focus", &WebApi::Focus},
        {"POST iris", &WebApi::Iris},
        {"POST home", &WebApi::Home},
        {"POST absolute", &WebApi::Absolute},
        {"POST presets goto", &WebApi::PresetGoto},
        {"POST presets store", &WebApi::PresetStore},
        {"POST presets clear", &WebApi::PresetClear},
    };
    std::string key;
    std::string argument;
    // POST on "/api/cameras/gate/presets/5/goto" splits into four parts and becomes the key "POST
    // presets goto" with argument "5". Any other shape leaves the key empty, which matches no
    // route.
    if (parts.size() == 2) {
        key = request.method + " " + parts[1];
    } else if (parts.size() == 4 && parts[1] == "presets") {
        key = request.method + " presets " + parts[3];
        argument = parts[2];
    }
    const auto route = kRoutes.find(key);
    if (route == kRoutes.end()) {
        return ErrorAnswer(404, "no such resource");
    }
    const std::optional<JsonObject> body = JsonObject::Parse(request.body);
    if (!body) {
        return ErrorAnswer(400, "the body is no flat JSON object");
    }
    // Taken before the handler runs, and from the system clock because frame times use it. Frames
    // are picked by time, so those another request wrote to this camera meanwhile are included.
    const std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    WebResponse response = (this->*(route->second))(*camera, session, *body, argument, now);
    if (request.method == "POST") {
        KeepFrames(*camera, FramesSince(camera->camera->Actions(), start));
        // Drops the five characters of "POST ", so "POST presets goto" is logged as
        // "page-presets-goto".
        std::string operation = "page-" + key.substr(5);
        std::replace(operation.begin(), operation.end(), ' ', '-');
        log_.Request(camera->camera->Config().name, operation, session.user,
                     response.status < 300 ? "ok" : "HTTP " + std::to_string(response.status),
                     log_.LogsFrames() ? FramesSince(camera->camera->Actions(), start)
                                       : std::vector<actions::SentFrame>());
    }
    return response;
}

void WebApi::KeepFrames(WebCamera& camera, const std::vector<actions::SentFrame>& frames) {
    std::lock_guard<std::mutex> hold(camera.mutex);
    for (const actions::SentFrame& frame : frames) {
        if (frame.function == kPositionRequest) {
            continue;  // a status read between the action's frames
        }
        camera.frames.push_back(frame);
        // One frame is added at a time, so removing one is enough to hold the limit; the oldest
        // goes first.
        if (camera.frames.size() > kFramesShown) {
            camera.frames.pop_front();
        }
    }
}

// Takes the camera's mutex itself, so handlers must not hold it when they call this. On failure
// the line text stays as it was, and the error goes only to the caller.
WebResponse WebApi::Answer(WebCamera& camera, const actions::Done& done) {
    std::lock_guard<std::mutex> hold(camera.mutex);
    if (done) {
        camera.line = "ok";
        return NoContent();
    }
    return ErrorAnswer(StatusOf(done.GetError().kind), done.GetError().message);
}

WebResponse WebApi::Move(WebCamera& camera, const SessionView& session, const JsonObject& body,
                         const std::string&, WebClock::time_point now) {
    bool bad = false;
    const std::optional<float> pan = Velocity(body, "pan", bad);
    const std::optional<float> tilt = Velocity(body, "tilt", bad);
    const std::optional<float> zoom = Velocity(body, "zoom", bad);
    if (bad) {
        return ErrorAnswer(400, "pan, tilt and zoom are numbers from -1 to 1");
    }
    // Absent axes go out as 0, so the two flags passed to Drive tell which ones the page really
    // gave. Pan and tilt count as one: {"pan": 0.5} means pan 0.5, tilt 0, with pan-tilt given and
    // zoom not.
    const actions::Velocity move{pan.value_or(0), tilt.value_or(0), zoom.value_or(0)};
    const bool panTiltGiven = pan || tilt;
    const actions::Done done =
        camera.camera->Drive(move, panTiltGiven, zoom.has_value(), std::nullopt);
    if (done) {
        // Recorded only after success. For {"pan": 0, "tilt": 0, "zoom": 0.3} NoteMove gets zoom
        // and NoteStop gets pan-tilt, so the store knows which axes still need stopping should the
        // page vanish.
        const bool movesPanTilt = move.pan != 0 || move.tilt != 0;
        const std::string& name = camera.camera->Config().name;
        sessions_.NoteMove(session.key, name, WebAxes{movesPanTilt, move.zoom != 0, false, false},
                           now);
        sessions_.NoteStop(
            session.key, name,
            WebAxes{panTiltGiven && !movesPanTilt, zoom && *zoom == 0, false, false});
    }
    return Answer(camera, done);
}

WebResponse WebApi::Stop(WebCamera& camera, const SessionView& session, const JsonObject&,
                         const std::string&, WebClock::time_point) {
    // Halts pan-tilt and zoom whoever started them; focus and iris are left alone, and so are
    // their marks in the session.
    const actions::Done done = camera.camera->Halt(true, true);
    if (done) {
        sessions_.NoteStop(session.key, camera.camera->Config().name,
                           WebAxes{true, true, false, false});
    }
    return Answer(camera, done);
}

// The shared body of Focus and Iris. Unlike in Move, a missing velocity is an error, since there
// is no other axis the request could mean.
WebResponse WebApi::Lens(WebCamera& camera, const SessionView& session, const JsonObject& body,
                         bool focus, WebClock::time_point now) {
    bool bad = false;
    const std::optional<float> velocity = Velocity(body, "velocity", bad);
    if (bad || !velocity) {
        return ErrorAnswer(400, "velocity is a number from -1 to 1");
    }
    actions::CameraActions& actions = camera.camera->Actions();
    const actions::Done done = focus ? actions.Focus(*velocity) : actions.Iris(*velocity);
    if (done) {
        const WebAxes axes{false, false, focus, !focus};
        // Zero is the stop command for the lens, so it clears the mark that a non-zero velocity
        // sets.
        if (*velocity != 0) {
            sessions_.NoteMove(session.key, camera.camera->Config().name, axes, now);
        } else {
            sessions_.NoteStop(session.key, camera.camera->Config().name, axes);
        }
    }
    return Answer(camera, done);
}

WebResponse WebApi::Focus(WebCamera& camera, const SessionView& session, const JsonObject& body,
                          const std::string&, WebClock::time_point now) {
    return Lens(camera, session, body, true, now);
}

WebResponse WebApi::Iris(WebCamera& camera, const SessionView& session, const JsonObject& body,
                         const std::string&, WebClock::time_point now) {
    return Lens(camera, session, body, false, now);
}

WebResponse WebApi::Home(WebCamera& camera, const SessionView&, const JsonObject&,
                         const std::string&, WebClock::time_point) {
    // Not recorded as a move of this page, because it ends by itself at its target; the same holds
    // for Absolute and PresetGoto.
    return Answer(camera, camera.camera->RecallHome());
}

WebResponse WebApi::Absolute(WebCamera& camera, const SessionView&, const JsonObject& body,
                             const std::string&, WebClock::time_point) {
    actions::CameraActions& actions = camera.camera->Actions();
    const Degrees spans = actions.Spans();
    actions::AbsoluteTarget target;
    // Each row ties a JSON key to its limit and to the field of the target it fills. All keys are
    // checked before anything is sent, so a bad zoom also keeps a good pan from moving the camera.
    for (const auto& [key, span, value] :
         {std::tuple<const char*, float, std::optional<float>*>{"pan", spans.pan, &target.pan},
          {"tilt", spans.tilt, &target.tilt},
          {"zoom", spans.zoom, &target.zoom}}) {
        if (!body.Has(key)) {
            continue;
        }
        const std::optional<double> given = body.Number(key);
        // Both ends are allowed: with a span of 90, the values 0 and 90 pass and 90.5 is refused.
        if (!given || *given < 0 || *given > span) {
            return ErrorAnswer(400,
                               std::string(key) + " must be a number from 0 to " + ApiJson(span));
        }
        *value = static_cast<float>(*given);
    }
    if (!target.pan && !target.tilt && !target.zoom) {
        return ErrorAnswer(400, "give pan and tilt (degrees), zoom (percent) or both");
    }
    return Answer(camera, camera.camera->MoveAbsolutely(target));
}

WebResponse WebApi::PresetList(WebCamera& camera, const SessionView&, const JsonObject&,
                               const std::string&, WebClock::time_point) {
    Json presets = Json::array();
    for (const auto& [number, name] : camera.camera->Presets()) {
        presets.push_back({{"number", number}, {"name", name}});
    }
    return JsonAnswer(200, presets);
}

WebResponse WebApi::PresetGoto(WebCamera& camera, const SessionView&, const JsonObject&,
                               const std::string& number, WebClock::time_point) {
    const std::optional<int32_t> preset = PresetArgument(*camera.camera, number);
    if (!preset) {
        return ErrorAnswer(404, "no such preset");
    }
    return Answer(camera, camera.camera->RecallPreset(*preset));
}

WebResponse WebApi::PresetStore(WebCamera& camera, const SessionView&, const JsonObject& body,
                                const std::string& number, WebClock::time_point) {
    const std::optional<int32_t> preset = PresetArgument(*camera.camera, number);
    if (!preset) {
        return ErrorAnswer(404, "no such preset");
    }
    // The name is optional, and an absent one is passed on as an empty string; a name of another
    // type is refused instead of being dropped silently.
    if (body.Has("name") && !body.String("name")) {
        return ErrorAnswer(400, "name is a string");
    }
    const actions::Outcome<int32_t> stored =
        camera.camera->StorePreset(*preset, body.String("name").value_or(""));
    // The number in the outcome is not needed, as the page named it in the path; only success or
    // the error goes on to Answer.
    return Answer(camera, stored ? actions::Done() : actions::Done(stored.GetError()));
}

WebResponse WebApi::PresetClear(WebCamera& camera, const SessionView&, const JsonObject&,
                                const std::string& number, WebClock::time_point) {
    const std::optional<int32_t> preset = PresetArgument(*camera.camera, number);
    // A valid number is not enough here: the preset must also be in the camera's list, or there is
    // nothing to remove.
    if (!preset || camera.camera->Presets().count(*preset) == 0) {
        return ErrorAnswer(404, "no such preset");
    }
    return Answer(camera, camera.camera->RemovePreset(*preset));
}

// The caller must hold the camera's mutex, as StatusJson does, since this changes the position,
// the line text and the counter.
void WebApi::ReadPositionIfDue(WebCamera& camera, WebClock::time_point now) {
    actions::CameraActions& actions = camera.camera->Actions();
    if (!actions.Supports(Action::kPosition) || now - camera.readAt < kReadEvery) {
        return;
    }
    const std::vector<actions::SentFrame> frames = actions.LastFrames();
    // Searches from the newest frame backwards for the last one that was not a position read;
    // without that filter each poll would look like a command and keep the polling going.
    const auto command = std::find_if(frames.rbegin(), frames.rend(), [](const auto& frame) {
        return frame.function != kPositionRequest;
    });
    const bool recent = command != frames.rend() &&
                        std::chrono::system_clock::now() - command->time < kReadAfterCommand;
    // With no position yet it always reads. Otherwise, with the last command 12 seconds ago and
    // nothing moving, the stored reading stands; at 5 seconds, or while moving, it reads again.
    if (camera.position && !recent && !actions.PanTiltMoving() && !actions.ZoomMoving()) {
        return;
    }
    // Set before the read, so a failed attempt also has to wait kReadEvery before the next.
    camera.readAt = now;
    const std::chrono::system_clock::time_point asked = std::chrono::system_clock::now();
    const actions::Outcome<actions::Position> read = actions.ReadPosition();
    for (const actions::SentFrame& frame : FramesSince(actions, asked)) {
        camera.positionRequests += frame.function == kPositionRequest ? 1 : 0;
    }
    if (read) {
        camera.position = read.Value();
        camera.line = "ok";
    } else if (read.GetError().kind == ActionErrorKind::kNoReply) {
        // Only a missing reply changes the line text here; after any failure the last known
        // position is kept.
        camera.line = read.GetError().message;
    }
}

Json WebApi::StatusJson(WebCamera& camera, WebClock::time_point now) {
    actions::CameraActions& actions = camera.camera->Actions();
    // Held across the position read, so when several pages ask at once the later ones wait, then
    // find the reading fresh and send no request of their own.
    std::lock_guard<std::mutex> hold(camera.mutex);
    ReadPositionIfDue(camera, now);
    Json position = nullptr;
    // A position the camera reported goes before the last commanded target. The source field tells
    // the page which it got, and null means neither is known.
    if (camera.position) {
        const actions::Position& read = *camera.position;
        position = {{"source", "reply"},
                    {"pan", AxisJson("degrees", read.units.pan, read.pan)},
                    {"tilt", AxisJson("degrees", read.units.tilt, read.tilt)},
                    {"zoom", AxisJson("percent", read.units.zoom, read.zoom)}};
    } else if (const actions::AbsoluteTarget target = actions.LastTarget();
               target.pan || target.zoom) {
        position = {{"source", "target"},
                    {"pan", AxisJson("degrees", {}, target.pan)},
                    {"tilt", AxisJson("degrees", {}, target.tilt)},
                    {"zoom", AxisJson("percent", {}, target.zoom)}};
    }
    Json frames = Json::array();
    for (const actions::SentFrame& frame : camera.frames) {
        frames.push_back({{"function", frame.function},
                          {"parameter", frame.parameter},
                          {"bytes", common::HexText(frame.bytes)},
                          {"time", FormatDateTime(frame.time)}});
    }
    // A line known to be lost overrides the stored text, which may still say "ok" from an earlier
    // command.
    return {{"name", camera.camera->Config().name},
            {"moving", {{"panTilt", actions.PanTiltMoving()}, {"zoom", actions.ZoomMoving()}}},
            {"position", std::move(position)},
            {"line", actions.LineLost().value_or(camera.line)},
            {"frames", std::move(frames)},
            {"positionRequests", camera.positionRequests}};
}

WebResponse WebApi::Status(WebCamera& camera, const SessionView&, const JsonObject&,
                           const std::string&, WebClock::time_point now) {
    return JsonAnswer(200, StatusJson(camera, now));
}

std::optional<std::string> WebApi::StatusEvent(const SessionView& session,
                                               WebClock::time_point now) {
    // What the stream writes may lie unread in buffers: only the page's heartbeats say it is
    // there.
    if (!sessions_.IsLive(session.key, now)) {
        // Empty means the session is no longer live and there is nothing more to send for it.
        return std::nullopt;
    }
    Json statuses = Json::object();
    for (const std::string& name : session.cameras) {
        if (WebCamera* camera = Find(session, name)) {
            statuses[name] = StatusJson(*camera, now);
        }
    }
    return ApiJson(statuses);
}

void WebApi::StopMoves(const std::vector<AbandonedMove>& moves) {
    for (const AbandonedMove& move : moves) {
        for (const auto& entry : cameras_) {
            OnvifCamera& camera = *entry->camera;
            if (camera.Config().name != move.camera) {
                continue;
            }
            actions::CameraActions& actions = camera.Actions();
            // Halts only what is still moving, so a camera that has stopped in the meantime gets
            // no needless command. Focus and iris are not checked for movement here, so their stop
            // is sent whenever they are marked.
            const bool panTilt = move.axes.panTilt && actions.PanTiltMoving();
            const bool zoom = move.axes.zoom && actions.ZoomMoving();
            if (panTilt || zoom) {
                (void)camera.Halt(panTilt, zoom);
            }
            if (move.axes.focus) {
                (void)actions.Focus(0);
            }
            if (move.axes.iris) {
                (void)actions.Iris(0);
            }
            log_.Note(move.camera, "stopped: the page that moved it logged out or went silent");
        }
    }
}

// Together with Logout, the path by which moves without a page are ended; the time passed in
// decides which sessions count as silent.
void WebApi::StopAbandoned(WebClock::time_point now) {
    StopMoves(sessions_.TakeAbandoned(now));
}

}  // namespace velandrix::bridge
