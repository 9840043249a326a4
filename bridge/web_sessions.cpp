/*
 * Keeps login sessions in a map under the hash of their token, so the token itself goes out once,
 * to the caller of Create, and later calls find the session by hashing it again or by the key in
 * its view. The code sends nothing to a camera: it notes which axes a session has moving and hands
 * them back from End or TakeAbandoned, whose caller must stop them. TakeAbandoned has to be called
 * regularly, since it is what removes sessions that ended by time. One mutex guards the map and
 * its sessions.
 */
#include "web_sessions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "common/bytes.h"

namespace velandrix::bridge {
namespace {

constexpr std::size_t kTokenBytes = 32;

}  // namespace

std::string RandomHex(std::size_t count) {
    common::Bytes bytes(count);
    // A failure throws, so no token is ever made from a buffer that was not filled with random
    // bytes.
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the system's random source failed");
    }
    return common::HexDigits(bytes);
}

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return common::HexDigits(common::Bytes(digest, digest + length));
}

bool SameSecret(const std::string& a, const std::string& b) {
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both strings.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

NewSession SessionStore::Create(const std::string& user, std::vector<std::string> cameras,
                                WebClock::time_point now) {
    // Both are drawn before the lock is taken and before the store changes, so a throw from
    // RandomHex leaves the sessions as they were.
    NewSession created{RandomHex(kTokenBytes), RandomHex(kTokenBytes)};
    Session session;
    session.view = SessionView{Sha256Hex(created.token), user, std::move(cameras), created.csrf};
    session.created = session.lastUse = session.lastSign = now;
    std::lock_guard<std::mutex> hold(mutex_);
    // Beyond the bounds the oldest login goes, of that user first: a flood of logins cannot grow
    // the store, nor one user's logins end the sessions of others.
    std::vector<std::map<std::string, Session>::iterator> all;
    std::vector<std::map<std::string, Session>::iterator> users;
    for (auto at = sessions_.begin(); at != sessions_.end(); ++at) {
        // Sessions past their lifetime only wait for TakeAbandoned and take up no place, including
        // those EndOldest has aged. Idle ones still count until they are removed.
        if (now - at->second.created < kLifetime) {
            all.push_back(at);
            if (at->second.view.user == user) {
                users.push_back(at);
            }
        }
    }
    // One removal is enough, as each call adds one session: with 16 of this user, the oldest goes
    // and the new one makes 16 again.
    if (users.size() >= kSessionsPerUser) {
        EndOldest(users, now);
    } else if (all.size() >= kMaxSessions) {
        EndOldest(all, now);
    }
    // std::move is only a cast here: the key is read before the assignment empties `session`.
    sessions_[session.view.key] = std::move(session);
    return created;
}

bool SessionStore::Expired(const Session& session, WebClock::time_point now) {
    // A session idle for exactly 30 minutes still lives, but one exactly 12 hours old has ended.
    // EndOldest relies on that second bound including its limit.
    return now - session.lastUse > kIdle || now - session.created >= kLifetime;
}

std::optional<SessionView> SessionStore::Find(const std::string& token, WebClock::time_point now) {
    // A token is 64 hexadecimal digits, so any other length is refused without hashing or locking.
    if (token.size() != 2 * kTokenBytes) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = sessions_.find(Sha256Hex(token));
    // An expired session is refused but not erased, because its moves must still reach
    // TakeAbandoned.
    if (found == sessions_.end() || Expired(found->second, now)) {
        return std::nullopt;
    }
    found->second.lastUse = now;
    return found->second.view;
}

void SessionStore::Collect(Session& session, std::vector<AbandonedMove>& moves) {
    for (const auto& [camera, axes] : session.moving) {
        moves.push_back(AbandonedMove{camera, axes});
    }
    // Clearing makes sure that a move is handed out once, even when the session itself lives on.
    session.moving.clear();
}

std::vector<AbandonedMove> SessionStore::End(const std::string& key) {
    std::vector<AbandonedMove> moves;
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = sessions_.find(key);
    if (found != sessions_.end()) {
        Collect(found->second, moves);
        sessions_.erase(found);
    }
    return moves;
}

void SessionStore::NoteMove(const std::string& key, const std::string& camera, const WebAxes& axes,
                            WebClock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = sessions_.find(key);
    if (found == sessions_.end()) {
        return;
    }
    // Creates the camera's entry with no axis set if there is none. Axes are added to those
    // already moving: a zoom during a pan leaves both noted.
    WebAxes& moving = found->second.moving[camera];
    moving.panTilt = moving.panTilt || axes.panTilt;
    moving.zoom = moving.zoom || axes.zoom;
    moving.focus = moving.focus || axes.focus;
    moving.iris = moving.iris || axes.iris;
    // Callers read the clock before they get the lock, so a late one may bring an older time,
    // which must not set the sign back.
    found->second.lastSign = std::max(found->second.lastSign, now);
}

void SessionStore::NoteStop(const std::string& key, const std::string& camera,
                            const WebAxes& axes) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = sessions_.find(key);
    if (found == sessions_.end()) {
        return;
    }
    const auto moving = found->second.moving.find(camera);
    if (moving == found->second.moving.end()) {
        return;
    }
    // Only the stopped axes are cleared: with pan/tilt and zoom moving, a stop of zoom leaves
    // pan/tilt noted.
    WebAxes& left = moving->second;
    left.panTilt = left.panTilt && !axes.panTilt;
    left.zoom = left.zoom && !axes.zoom;
    left.focus = left.focus && !axes.focus;
    left.iris = left.iris && !axes.iris;
    // An entry without axes must go, since EndOldest takes a non-empty `moving` to mean that
    // something still moves.
    if (!left.Any()) {
        found->second.moving.erase(moving);
    }
}

void SessionStore::NoteSign(const std::string& key, WebClock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = sessions_.find(key);
    if (found != sessions_.end()) {
        found->second.lastSign = std::max(found->second.lastSign, now);
        // A heartbeat also counts as use, so an open page does not become idle. The 12-hour
        // lifetime is not extended.
        found->second.lastUse = std::max(found->second.lastUse, now);
    }
}

bool SessionStore::IsLive(const std::string& key, WebClock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = sessions_.find(key);
    return found != sessions_.end() && !Expired(found->second, now);
}

std::vector<AbandonedMove> SessionStore::TakeAbandoned(WebClock::time_point now) {
    std::vector<AbandonedMove> moves;
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto at = sessions_.begin(); at != sessions_.end();) {
        Session& session = at->second;
        if (Expired(session, now)) {
            // The moves are taken before the erase, which destroys the only record of them.
            Collect(session, moves);
            at = sessions_.erase(at);
            continue;
        }
        // A silent session loses its moves but stays logged in, and later moves are noted afresh.
        if (now - session.lastSign > kSilence) {
            Collect(session, moves);
        }
        ++at;
    }
    return moves;
}

void SessionStore::EndOldest(const std::vector<std::map<std::string, Session>::iterator>& sessions,
                             WebClock::time_point now) {
    // `sessions` must not be empty, as the result is dereferenced at once, and the caller must
    // hold mutex_.
    const auto oldest = *std::min_element(
        sessions.begin(), sessions.end(),
        [](const auto& a, const auto& b) { return a->second.created < b->second.created; });
    if (oldest->second.moving.empty()) {
        sessions_.erase(oldest);
    } else {
        // An age of exactly kLifetime makes Expired true at once, so the session is unusable from
        // here on while its moves are kept.
        oldest->second.created = now - kLifetime;  // TakeAbandoned stops its moves
    }
}

bool SessionStore::LoginAllowed(const std::string& user, const std::string& address,
                                WebClock::time_point now) {
    // The guard gets steady-clock times here and in the two methods below; they must share one
    // clock to be comparable.
    return logins_.Allowed(user, address, now.time_since_epoch());
}

void SessionStore::NoteFailedLogin(const std::string& user, const std::string& address,
                                   WebClock::time_point now) {
    logins_.NoteFailure(user, address, now.time_since_epoch());
}

void SessionStore::NoteLogin(const std::string& user, const std::string& address,
                             WebClock::time_point now) {
    logins_.NoteSuccess(user, address, now.time_since_epoch());
}

}  // namespace velandrix::bridge
