// Failed logins, counted per client address, per user and per user at an address, so that
// guessing slows down and then stops. After `kFreeFailures` failures of a key the next attempt
// must wait 1 s, then 2 s, 4 s and so on up to 10 minutes; failures are forgotten 15 minutes
// after the last. A user's right password is not locked out by guesses from elsewhere: an
// address where the user logged in within the last day is trusted for that user, and the locks
// of the address and of the user do not apply there (that pair's own count still does).
//
// Times are durations since the epoch of the caller's clock; one guard is used with one clock.
#ifndef VELANDRIX_BRIDGE_LOGIN_GUARD_H
#define VELANDRIX_BRIDGE_LOGIN_GUARD_H

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace velandrix::bridge {

class LoginGuard {
  public:
    using Time = std::chrono::nanoseconds;
    static constexpr int kFreeFailures = 5;       // of an address, or of a user at an address
    static constexpr int kFreeUserFailures = 20;  // of a user, from every address
    static constexpr std::chrono::seconds kFirstWait{1};
    static constexpr std::chrono::minutes kLongestWait{10};
    static constexpr std::chrono::minutes kForget{15};
    static constexpr std::chrono::hours kTrust{24};
    static constexpr std::size_t kMaxKept = 10000;  // counts and trusted pairs, each

    // Whether `user` (empty for a user nobody configured) may try a password from `address`.
    bool Allowed(const std::string& user, const std::string& address, Time now);
    void NoteFailure(const std::string& user, const std::string& address, Time now);
    void NoteSuccess(const std::string& user, const std::string& address, Time now);

  private:
    struct Count {
        int failures = 0;
        Time last{};
    };
    bool Waiting(const std::string& key, int free, Time now) const;
    void Add(const std::string& key, Time now);
    void Forget(Time now);

    std::mutex mutex_;
    std::map<std::string, Count> counts_;  // by "a ADDRESS", "u USER" and "p USER ADDRESS"
    std::map<std::string, Time> trusted_;  // by "USER ADDRESS": the last login there
};

}  // namespace velandrix::bridge

#endif
