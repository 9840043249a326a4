/*
 * Serves the operator's page over HTTP: the embedded files, the JSON API and a stream of status
 * events. Start registers the routes, binds, then runs one thread that listens and one that keeps
 * stopping abandoned moves. Requests are turned into a WebRequest for the API object, whose answer
 * is copied back to the HTTP library. Streams and the watchdog both wait in Pause, so the ending
 * flag set by Stop wakes them together. One mutex guards that flag and the count of open streams
 * per session.
 */
#include "web_server.h"

#include "http_guard.h"

#include <string>
#include <string_view>

#include "web_assets.h"

namespace velandrix::bridge {
namespace {

// Inline scripts and styles are blocked by this policy, so the page must keep them in files of
// their own.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
constexpr std::chrono::milliseconds kEventEvery{1000};
constexpr std::chrono::milliseconds kWatchEvery{250};
// An events stream holds a connection and its worker while it is open.
constexpr int kStreamsPerSession = 3;

// index.html is served at /, every other file at /NAME.
std::string AssetPath(const WebAsset& asset) {
    const std::string name = asset.name;
    return name == "index.html" ? "/" : "/" + name;
}

// The size test comes first: "stop" is shorter than "/stop", and without it the subtraction would
// wrap and substr would throw.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Any other ending is served as JavaScript; since nosniff is set on answers, a new kind of file
// needs its own branch here.
const char* AssetType(const WebAsset& asset) {
    const std::string_view name = asset.name;
    if (EndsWith(name, ".html")) {
        return "text/html; charset=utf-8";
    }
    if (EndsWith(name, ".css")) {
        return "text/css; charset=utf-8";
    }
    if (EndsWith(name, ".svg")) {
        return "image/svg+xml";
    }
    return "text/javascript; charset=utf-8";
}

// The values are matched to WebRequest's members by position, and all are strings, so a changed
// order would still compile. A missing header gives an empty string.
WebRequest ApiRequest(const httplib::Request& request) {
    return WebRequest{request.method,
                      request.path,
                      request.get_header_value("Cookie"),
                      request.get_header_value(kCsrfHeader),
                      request.get_header_value("Content-Type"),
                      request.remote_addr,
                      request.body};
}

// Whether the request may be answered: on a reserve connection (every other one is answering),
// only a camera's stop is; the rest are answered 503.
bool MayAnswer(const httplib::Request& request, httplib::Response& response) {
    if (GuardedServer::Answering() ||
        (request.method == "POST" && EndsWith(request.path, "/stop"))) {
        return true;
    }
    response.status = 503;
    response.set_content(ErrorAnswer(503, "every connection is busy: only a stop is answered").body,
                         "application/json");
    return false;
}

void Send(const WebResponse& answer, httplib::Response& response) {
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
        response.set_header(name, value);
    }
    response.set_header("Cache-Control", "no-store");
    if (!answer.body.empty()) {
        response.set_content(answer.body, "application/json");
    }
}

}  // namespace

// The limits are read from config_, not from the moved-from parameter, so config_ must be declared
// before server_ in the class.
WebServer::WebServer(WebConfig config, std::vector<OnvifCamera*> cameras, RequestLog& log)
    : config_(std::move(config)),
      api_(std::move(cameras), log),
      server_(std::make_unique<GuardedServer>(config_.limits)) {}

WebServer::~WebServer() {
    Stop();
}

void WebServer::Route() {
    for (std::size_t i = 0; i < kWebAssetCount; ++i) {
        const WebAsset& asset = kWebAssets[i];
        // The handler keeps a reference, which stays valid because the asset table has static
        // storage.
        server_->Get(AssetPath(asset),
                     [&asset](const httplib::Request& request, httplib::Response& response) {
                         if (!MayAnswer(request, response)) {
                             return;
                         }
                         response.set_header("Cache-Control", "no-cache");
                         response.set_content(reinterpret_cast<const char*>(asset.data), asset.size,
                                              AssetType(asset));
                     });
    }
    // Registered before the /api/ pattern below, which also matches this path: the library takes
    // the first handler that fits.
    server_->Get(
        "/api/events", [this](const httplib::Request& request, httplib::Response& response) {
            if (!MayAnswer(request, response)) {
                return;
            }
            const std::optional<SessionView> session =
                api_.Session(ApiRequest(request), WebClock::now());
            if (!session) {
                Send(ErrorAnswer(401, "log in first"), response);
                return;
            }
            // Takes a place that the last callback below gives back, however the stream ends. A
            // return added between the two would lose that place.
            if (!OpenStream(session->key)) {
                Send(ErrorAnswer(429, "too many events streams for this session"), response);
                return;
            }
            response.set_header("Cache-Control", "no-store");
            // The library calls the provider again and again after this handler has returned, so
            // the session is captured by value.
            response.set_chunked_content_provider(
                "text/event-stream",
                [this, session](std::size_t, httplib::DataSink& sink) {
                    const std::optional<std::string> status =
                        api_.StatusEvent(*session, WebClock::now());
                    if (!status) {
                        sink.done();
                        return true;
                    }
                    // The blank line ends the event, so the status must hold no raw line break.
                    const std::string event = "event: status\ndata: " + *status + "\n\n";
                    if (!sink.is_writable() || !sink.write(event.data(), event.size())) {
                        return false;
                    }
                    // False here means the server is ending, so the stream finishes at once
                    // instead of after the full second.
                    if (!Pause(kEventEvery)) {
                        sink.done();
                    }
                    return true;
                },
                [this, key = session->key](bool) { CloseStream(key); });
        });
    const auto api = [this](const httplib::Request& request, httplib::Response& response) {
        if (!MayAnswer(request, response)) {
            return;
        }
        Send(api_.Handle(ApiRequest(request), WebClock::now()), response);
    };
    server_->Get(R"(/api/.*)", api);
    server_->Post(R"(/api/.*)", api);
    server_->set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Security-Policy", kPolicy);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Referrer-Policy", "no-referrer");
    });
    // Runs for error statuses; the test for an empty body keeps messages already written, such as
    // the 401 above.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            response.set_content(
                ErrorAnswer(response.status, response.status == 413 ? "the request is too large"
                                                                    : "no such resource")
                    .body,
                "application/json");
        }
    });
}

Checked<uint16_t> WebServer::Start() {
    server_->set_payload_max_length(kMaxApiBody);
    server_->set_read_timeout(std::chrono::seconds(5));
    server_->set_write_timeout(std::chrono::seconds(5));
    Route();
    // Binding before the threads start lets a failure go back to the caller with nothing to join.
    const int port = server_->Bind(config_.listen, config_.port);
    if (port <= 0) {
        return "[web]: cannot listen on " + config_.listen + ":" + std::to_string(config_.port);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    watchdog_ = std::thread([this] { Watch(); });
    return static_cast<uint16_t>(port);
}

bool WebServer::OpenStream(const std::string& session) {
    std::lock_guard<std::mutex> hold(mutex_);
    // A session not seen before starts at 0; with three streams open, the fourth is refused and
    // the count stays 3.
    int& open = streams_[session];
    if (open >= kStreamsPerSession) {
        return false;
    }
    ++open;
    return true;
}

void WebServer::CloseStream(const std::string& session) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = streams_.find(session);
    // The entry goes with its last stream (1 to 0), so ended sessions do not pile up in the map.
    if (found != streams_.end() && --found->second <= 0) {
        streams_.erase(found);
    }
}

// True once the whole period has passed, false as soon as the server is ending. The mutex is
// released during the wait, so streams can open and close meanwhile.
bool WebServer::Pause(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> hold(mutex_);
    return !changed_.wait_for(hold, period, [this] { return ending_; });
}

void WebServer::Watch() {
    while (Pause(kWatchEvery)) {
        api_.StopAbandoned(WebClock::now());
    }
}

void WebServer::Stop() {
    {
        // Set under the lock, so that a Pause between its test and its sleep cannot miss the
        // wake-up.
        std::lock_guard<std::mutex> hold(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (watchdog_.joinable()) {
        watchdog_.join();
    }
    // Joinable only if Start got as far as listening and no earlier Stop has joined it, so a
    // repeated call, as from the destructor, does nothing here.
    if (thread_.joinable()) {
        server_->stop();
        server_->CloseConnections();  // a slow client does not hold the end up
        thread_.join();
    }
}

}  // namespace velandrix::bridge
