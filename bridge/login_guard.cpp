/*
 * Decides whether a login may be tried, from the failures counted lately. A caller asks Allowed
 * before a password is checked and reports the outcome with NoteFailure or NoteSuccess; one mutex
 * guards both maps, and the private helpers expect it to be held. A failure counts under up to
 * three keys, while a success clears only the pair's count and marks that pair as trusted.
 */
#include "login_guard.h"

#include <algorithm>

namespace velandrix::bridge {
namespace {

// The leading letter keeps the kinds of key apart in one map, so a user named like an address does
// not share its count.
std::string AddressKey(const std::string& address) {
    return "a " + address;
}
std::string UserKey(const std::string& user) {
    return "u " + user;
}
std::string PairKey(const std::string& user, const std::string& address) {
    return "p " + user + " " + address;
}

// Drops the entry used longest ago when `entries` is over its bound.
template <typename Map, typename When>
void Bound(Map& entries, When when) {
    if (entries.size() <= LoginGuard::kMaxKept) {
        return;
    }
    // One erase is enough, because Bound runs after each insertion.
    entries.erase(std::min_element(
        entries.begin(), entries.end(),
        [&](const auto& a, const auto& b) { return when(a.second) < when(b.second); }));
}

}  // namespace

bool LoginGuard::Waiting(const std::string& key, int free, Time now) const {
    const auto found = counts_.find(key);
    if (found == counts_.end() || found->second.failures < free) {
        return false;
    }
    // With 5 free failures, 5 give 1 s, 7 give 4 s, and 15 would give 1024 s but are held to 600
    // s. The bound of 20 keeps the shift and the product within 64 bits.
    const int doublings = std::min(found->second.failures - free, 20);
    const Time wait = std::min<Time>(kFirstWait * (int64_t{1} << doublings), kLongestWait);
    return now < found->second.last + wait;
}

void LoginGuard::Forget(Time now) {
    for (auto at = counts_.begin(); at != counts_.end();) {
        at = now - at->second.last > kForget ? counts_.erase(at) : std::next(at);
    }
    for (auto at = trusted_.begin(); at != trusted_.end();) {
        at = now - at->second > kTrust ? trusted_.erase(at) : std::next(at);
    }
}

bool LoginGuard::Allowed(const std::string& user, const std::string& address, Time now) {
    std::lock_guard<std::mutex> hold(mutex_);
    Forget(now);
    const bool trusted = !user.empty() && trusted_.count(user + " " + address) != 0;
    // Tested before trust, so a trusted pair still waits after its own failures.
    if (Waiting(PairKey(user, address), kFreeFailures, now)) {
        return false;
    }
    return trusted || (!Waiting(AddressKey(address), kFreeFailures, now) &&
                       (user.empty() || !Waiting(UserKey(user), kFreeUserFailures, now)));
}

void LoginGuard::Add(const std::string& key, Time now) {
    Count& count = counts_[key];
    ++count.failures;
    count.last = now;
    Bound(counts_, [](const Count& entry) { return entry.last; });
}

void LoginGuard::NoteFailure(const std::string& user, const std::string& address, Time now) {
    std::lock_guard<std::mutex> hold(mutex_);
    Add(AddressKey(address), now);
    Add(PairKey(user, address), now);
    if (!user.empty()) {
        Add(UserKey(user), now);
    }
}

void LoginGuard::NoteSuccess(const std::string& user, const std::string& address, Time now) {
    std::lock_guard<std::mutex> hold(mutex_);
    counts_.erase(PairKey(user, address));
    trusted_[user + " " + address] = now;
    Bound(trusted_, [](const Time& last) { return last; });
}

}  // namespace velandrix::bridge
