// The page's logins: a session per login, named by a random 256-bit token (OpenSSL RAND_bytes)
// that only the browser's HttpOnly cookie holds, with a CSRF token of its own that the page
// sends as a header with every state-changing request. The store keeps the SHA-256 of each
// token, so that looking one up reveals nothing through timing; the CSRF token is compared in
// constant time. A session ends at logout, 30 minutes after its last request, or 12 hours
// after its login.
//
// Each session remembers the axes it set moving on each camera. They are to be stopped when
// the session ends, and when it has given no sign of life (a heartbeat, POST /api/heartbeat,
// which the page sends twice a second, or a move) for more than 2 seconds: a page that closed,
// lost its network or stopped running must not leave a camera turning. What an events stream
// writes is no sign: it may lie unread in the kernel's buffers. Failed logins slow down and then
// refuse further tries per user and per client address (login_guard.h). A user has at most
// kSessionsPerUser sessions: a further login ends that user's oldest.
#ifndef VELANDRIX_BRIDGE_WEB_SESSIONS_H
#define VELANDRIX_BRIDGE_WEB_SESSIONS_H

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "login_guard.h"

namespace velandrix::bridge {

using WebClock = std::chrono::steady_clock;

// The axes a session moves on one camera.
struct WebAxes {
    bool panTilt = false;
    bool zoom = false;
    bool focus = false;
    bool iris = false;
    bool Any() const { return panTilt || zoom || focus || iris; }
};

// A camera's axes that no session holds any more.
struct AbandonedMove {
    std::string camera;
    WebAxes axes;
};

// What a request's session gives: its user and the cameras that user may drive.
struct SessionView {
    std::string key;  // the store's name for it (not the token)
    std::string user;
    std::vector<std::string> cameras;
    std::string csrf;
};

struct NewSession {
    std::string token;
    std::string csrf;
};

class SessionStore {
  public:
    static constexpr std::chrono::minutes kIdle{30};
    static constexpr std::chrono::hours kLifetime{12};
    static constexpr std::chrono::seconds kSilence{2};
    static constexpr std::size_t kMaxSessions = 1000;
    static constexpr std::size_t kSessionsPerUser = 16;

    NewSession Create(const std::string& user, std::vector<std::string> cameras,
                      WebClock::time_point now);
    // The live session of `token`, its last use now.
    std::optional<SessionView> Find(const std::string& token, WebClock::time_point now);
    // Ends the session; its moves are returned to be stopped.
    std::vector<AbandonedMove> End(const std::string& key);

    void NoteMove(const std::string& key, const std::string& camera, const WebAxes& axes,
                  WebClock::time_point now);
    void NoteStop(const std::string& key, const std::string& camera, const WebAxes& axes);
    // The page has sent a heartbeat.
    void NoteSign(const std::string& key, WebClock::time_point now);
    bool IsLive(const std::string& key, WebClock::time_point now);
    // The moves of sessions that have ended by time or gone silent, forgotten once returned.
    std::vector<AbandonedMove> TakeAbandoned(WebClock::time_point now);

    // `user` is empty for a name no camera lists.
    bool LoginAllowed(const std::string& user, const std::string& address,
                      WebClock::time_point now);
    void NoteFailedLogin(const std::string& user, const std::string& address,
                         WebClock::time_point now);
    void NoteLogin(const std::string& user, const std::string& address, WebClock::time_point now);

  private:
    struct Session {
        SessionView view;
        WebClock::time_point created;
        WebClock::time_point lastUse;
        WebClock::time_point lastSign;
        std::map<std::string, WebAxes> moving;
    };
    static bool Expired(const Session& session, WebClock::time_point now);
    static void Collect(Session& session, std::vector<AbandonedMove>& moves);
    // Ends the oldest of `sessions` (by login); a session that moves is left to TakeAbandoned,
    // which stops its moves.
    void EndOldest(const std::vector<std::map<std::string, Session>::iterator>& sessions,
                   WebClock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Session> sessions_;  // by the SHA-256 of the token, hexadecimal
    LoginGuard logins_;
};

// `count` random bytes from OpenSSL, hexadecimal.
std::string RandomHex(std::size_t count);
std::string Sha256Hex(const std::string& bytes);
// Compares in a time that depends on the lengths only.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace velandrix::bridge

#endif
