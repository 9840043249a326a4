// WS-Security UsernameToken checking, the ONVIF way: PasswordDigest =
// Base64(SHA-1(nonce + created + password)), with the nonce Base64-decoded first. A token is
// valid when the user is known, the digest matches (compared in constant time), Created lies
// within the tolerance of the bridge's clock, and the nonce has not been seen within it.
// Plain-text passwords are refused: they would cross the network in the clear.
#ifndef VELANDRIX_BRIDGE_WS_SECURITY_H
#define VELANDRIX_BRIDGE_WS_SECURITY_H

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "soap.h"

namespace velandrix::bridge {

using SystemTime = std::chrono::system_clock::time_point;

// An xs:dateTime ("2026-12-24T10:00:00Z", "...T10:00:00.123+01:00"); a time without a zone is
// taken as UTC.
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

class Authenticator {
  public:
    static constexpr std::chrono::seconds kTolerance{300};
    // Nonces kept at most; beyond, tokens are refused until old ones expire, so that a flood
    // cannot push out the nonces that replays would reuse.
    static constexpr std::size_t kMaxNonces = 100000;

    explicit Authenticator(std::vector<UserConfig> users) : users_(std::move(users)) {}

    // The user's name when the token is valid at `now`.
    actions::Outcome<std::string, AuthFailure> Check(const std::optional<UsernameToken>& token,
                                                     SystemTime now);

  private:
    bool DigestMatches(const UsernameToken& token) const;
    bool RememberNonce(const std::string& nonce, SystemTime now);

    std::vector<UserConfig> users_;
    std::mutex mutex_;
    std::set<std::string> nonces_;
    std::deque<std::pair<SystemTime, std::string>> expiries_;  // when each may be forgotten
};

}  // namespace velandrix::bridge

#endif
