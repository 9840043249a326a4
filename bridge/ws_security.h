// WS-Security UsernameToken checking, the ONVIF way: PasswordDigest =
// Base64(SHA-1(nonce + created + password)), with the nonce Base64-decoded first. A token is
// valid when the user is known, the digest matches (compared in constant time), Created lies
// within the tolerance of the bridge's clock, and the nonce has not been seen within it. Failed
// digests slow down and then refuse further tries per user and per client address
// (login_guard.h).
// Plain-text passwords are refused: they would cross the network in the clear.
#ifndef VELANDRIX_BRIDGE_WS_SECURITY_H
#define VELANDRIX_BRIDGE_WS_SECURITY_H

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/config.h"
#include "login_guard.h"
#include "soap.h"

namespace velandrix::bridge {

using SystemTime = std::chrono::system_clock::time_point;

// An xs:dateTime ("2026-12-24T10:00:00Z", "...T10:00:00.123+01:00") of the years 1970 to 2200;
// a time without a zone is taken as UTC.
std::optional<SystemTime> ParseDateTime(const std::string& text);
std::string FormatDateTime(SystemTime time);  // "2026-12-24T10:00:00Z"

std::optional<std::string> DecodeBase64(const std::string& text);
std::string EncodeBase64(const std::string& bytes);
std::string Sha1(const std::string& bytes);
// The digest a client sends for `password` with this nonce (Base64) and created time.
std::string PasswordDigest(const std::string& nonceBase64, const std::string& created,
                           const std::string& password);

// Why a token was refused, for the log only: the client always gets the same fault.
struct AuthFailure {
    std::string reason;
};

// The nonces of accepted tokens, one store for every camera of the process (a nonce used at one
// camera is refused at every other), kept per user until the token's Created leaves the
// tolerance. A user's store holds at most kMaxNoncesPerUser: beyond, the oldest is forgotten
// and that user's tokens must then be created after it, so that a flood of one user never
// refuses a fresh token, of that user or another, and never lets an old nonce be replayed.
class NonceStore {
  public:
    static constexpr std::size_t kMaxNoncesPerUser = 50000;

    // The process's store.
    static std::shared_ptr<NonceStore> Shared();

    // Why the nonce is refused, or nothing when it is new (and now remembered).
    std::optional<std::string> Remember(const std::string& user, const std::string& nonce,
                                        SystemTime created, SystemTime now);

  private:
    struct UserNonces {
        std::set<std::string> nonces;
        std::multimap<SystemTime, std::string> byCreated;
        std::optional<SystemTime> floor;  // Created must be later than this
    };
    std::mutex mutex_;
    std::map<std::string, UserNonces> users_;
};

class Authenticator {
  public:
    static constexpr std::chrono::seconds kTolerance{300};

    explicit Authenticator(std::vector<UserConfig> users,
                           std::shared_ptr<NonceStore> nonces = NonceStore::Shared(),
                           std::shared_ptr<LoginGuard> guard = SharedDigestGuard());

    // The user's name when the token is valid at `now`, sent from the client address `client`.
    actions::Outcome<std::string, AuthFailure> Check(const std::optional<UsernameToken>& token,
                                                     SystemTime now,
                                                     const std::string& client = "-");

    // The guard of failed digests for every camera of the process.
    static std::shared_ptr<LoginGuard> SharedDigestGuard();

  private:
    bool IsUser(const std::string& name) const;
    bool DigestMatches(const UsernameToken& token) const;

    std::vector<UserConfig> users_;
    std::shared_ptr<NonceStore> nonces_;
    std::shared_ptr<LoginGuard> guard_;
};

}  // namespace velandrix::bridge

#endif
