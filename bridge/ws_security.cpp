/*
 * Decides whether a UsernameToken proves its user's password, and supplies the date, Base64 and
 * SHA-1 helpers for it. Authenticator::Check runs from cheap tests of form and time to the login
 * guard, then the digest, and remembers the nonce last, so that only a token with a right digest
 * takes space in the NonceStore. By default the nonce store and the guard are single objects
 * shared by the authenticators of the process, while each has its own list of users. Refusals come
 * back as values with a reason.
 */
#include "ws_security.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace velandrix::bridge {
namespace {

constexpr std::string_view kDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest";

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end of the year. January and
    // February therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // For 1970-01-01 the year is now 1969, the era 4 and the year of the era 369. The day of the
    // year is (153 * 10 + 2) / 5 + 1 - 1 = 306, and the day of the era 135080. Then 4 * 146097 +
    // 135080 - 719468 = 0.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// Reads exactly `count` digits and moves `at` past them. After a failure `at` may stand in the
// middle of the number, so callers give up instead of trying another form.
bool ReadDigits(const std::string& text, std::size_t& at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9') {
            return false;
        }
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

bool Expect(const std::string& text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// The zone offset in seconds east of UTC at `at`: "Z", "+HH:MM", "-HH:MM" or nothing.
std::optional<int> ReadZone(const std::string& text, std::size_t& at) {
    if (at == text.size()) {
        return 0;
    }
    if (Expect(text, at, 'Z')) {
        return at == text.size() ? std::optional<int>(0) : std::nullopt;
    }
    // `at` is inside the text here, as its end was handled above. The sign is read before Expect
    // steps over it.
    const int sign = text[at] == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    if (!(Expect(text, at, '+') || Expect(text, at, '-')) || !ReadDigits(text, at, 2, hours) ||
        !Expect(text, at, ':') || !ReadDigits(text, at, 2, minutes) || at != text.size() ||
        hours > 14 || minutes > 59) {
        return std::nullopt;
    }
    // "+01:00" gives 3600 and "-05:30" gives -19800.
    return sign * (hours * 3600 + minutes * 60);
}

}  // namespace

std::optional<SystemTime> ParseDateTime(const std::string& text) {
    std::size_t at = 0;
    int year, month, day, hour, minute, second;
    if (!ReadDigits(text, at, 4, year) || !Expect(text, at, '-') ||
        !ReadDigits(text, at, 2, month) || !Expect(text, at, '-') ||
        !ReadDigits(text, at, 2, day) || !Expect(text, at, 'T') || !ReadDigits(text, at, 2, hour) ||
        !Expect(text, at, ':') || !ReadDigits(text, at, 2, minute) || !Expect(text, at, ':') ||
        !ReadDigits(text, at, 2, second)) {
        return std::nullopt;
    }
    // Later years would overflow the clock's nanoseconds.
    if (year < 1970 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::chrono::microseconds fraction{0};
    if (Expect(text, at, '.')) {
        // The first digit is worth 100000 microseconds: ".123" adds 100000, 20000 and 3000. After
        // six digits the scale is 0, so further ones are read but add nothing.
        int64_t scale = 100000;
        const std::size_t first = at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) {
            fraction += std::chrono::microseconds((text[at] - '0') * scale);
        }
        // A point must be followed by at least one digit.
        if (at == first) {
            return std::nullopt;
        }
    }
    const std::optional<int> zone = ReadZone(text, at);
    if (!zone) {
        return std::nullopt;
    }
    // The offset is subtracted because it runs east of UTC: 10:00:00+01:00 is 09:00:00 UTC.
    const int64_t seconds =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second - *zone;
    return SystemTime(std::chrono::seconds(seconds)) + fraction;
}

std::string FormatDateTime(SystemTime time) {
    // Fractions of a second are not written. gmtime_r fills the local `utc` instead of a buffer
    // shared between threads.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::string> DecodeBase64(const std::string& text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Four characters give three bytes, the most the decoder can write.
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    // The block decoder counts the padding as bytes.
    const std::size_t padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2
                                : !text.empty() && text.back() == '='            ? 1
                                                                                 : 0;
    // "QQ==" decodes to 3 bytes, of which 2 are padding, leaving the single byte "A".
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::string EncodeBase64(const std::string& bytes) {
    // Each started group of three bytes takes four characters, and EVP_EncodeBlock adds a
    // terminating zero, hence the 1. A 20-byte SHA-1 needs 28 + 1, and the resize below drops the
    // zero.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string Sha1(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    // The result is the 20 raw bytes, not hexadecimal, as PasswordDigest encodes them itself.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string PasswordDigest(const std::string& nonceBase64, const std::string& created,
                           const std::string& password) {
    // A nonce that is not Base64 counts as empty here; Check has refused such tokens before it
    // compares digests.
    return EncodeBase64(Sha1(DecodeBase64(nonceBase64).value_or("") + created + password));
}

std::shared_ptr<NonceStore> NonceStore::Shared() {
    static const std::shared_ptr<NonceStore> store = std::make_shared<NonceStore>();
    return store;
}

std::optional<std::string> NonceStore::Remember(const std::string& user, const std::string& nonce,
                                                SystemTime created, SystemTime now) {
    std::lock_guard<std::mutex> hold(mutex_);
    UserNonces& kept = users_[user];
    // A token is refused once its Created is older than the tolerance: forget its nonce then.
    while (!kept.byCreated.empty() &&
           kept.byCreated.begin()->first < now - Authenticator::kTolerance) {
        kept.nonces.erase(kept.byCreated.begin()->second);
        kept.byCreated.erase(kept.byCreated.begin());
    }
    // Equality is refused too, because the forgotten nonce had exactly this Created. The test
    // precedes the insert, so a refused nonce is not stored.
    if (kept.floor && created <= *kept.floor) {
        return "Created is older than the nonces the bridge still keeps for this user";
    }
    if (!kept.nonces.insert(nonce).second) {
        return "a Nonce used before";
    }
    // Both containers must hold the same nonces: the set finds repeats, the multimap finds the
    // oldest, and several nonces may share one Created.
    kept.byCreated.emplace(created, nonce);
    if (kept.nonces.size() > kMaxNoncesPerUser) {
        // The oldest may be the nonce just added. Its token is still accepted this once, and the
        // floor then refuses it if it comes again.
        const auto oldest = kept.byCreated.begin();
        kept.floor = oldest->first;
        kept.nonces.erase(oldest->second);
        kept.byCreated.erase(oldest);
    }
    return std::nullopt;
}

Authenticator::Authenticator(std::vector<UserConfig> users, std::shared_ptr<NonceStore> nonces,
                             std::shared_ptr<LoginGuard> guard)
    : users_(std::move(users)), nonces_(std::move(nonces)), guard_(std::move(guard)) {}

std::shared_ptr<LoginGuard> Authenticator::SharedDigestGuard() {
    static const std::shared_ptr<LoginGuard> guard = std::make_shared<LoginGuard>();
    return guard;
}

bool Authenticator::IsUser(const std::string& name) const {
    return std::any_of(users_.begin(), users_.end(),
                       [&name](const UserConfig& user) { return user.name == name; });
}

bool Authenticator::DigestMatches(const UsernameToken& token) const {
    const std::optional<std::string> sent = DecodeBase64(token.password);
    bool matches = false;
    for (const UserConfig& user : users_) {
        if (user.name != token.username) {
            continue;
        }
        const std::optional<std::string> expected =
            DecodeBase64(PasswordDigest(token.nonce, token.created, user.password));
        // The decoded bytes are compared, and sizes must agree first because CRYPTO_memcmp reads
        // the same count from both. A password that is not Base64 never matches.
        matches = sent && expected && sent->size() == expected->size() &&
                  CRYPTO_memcmp(sent->data(), expected->data(), sent->size()) == 0;
    }
    return matches;
}

actions::Outcome<std::string, AuthFailure> Authenticator::Check(
    const std::optional<UsernameToken>& token, SystemTime now, const std::string& client) {
    if (!token) {
        return AuthFailure{"no UsernameToken"};
    }
    if (token->passwordType != kDigestType) {
        return AuthFailure{"the password is not a PasswordDigest"};
    }
    // The nonce is remembered in decoded form, so another Base64 spelling of the same bytes is
    // still the same nonce.
    const std::optional<std::string> nonce = DecodeBase64(token->nonce);
    if (!nonce || nonce->empty()) {
        return AuthFailure{"no valid Nonce"};
    }
    const std::optional<SystemTime> created = ParseDateTime(token->created);
    // Both edges are accepted: a token created at 10:00:00 is good from 09:55:00 to 10:05:00 on
    // the bridge's clock.
    if (!created || *created < now - kTolerance || *created > now + kTolerance) {
        return AuthFailure{"Created is missing or more than 5 minutes from the bridge's clock"};
    }
    // Unknown names all reach the guard as the empty name, so invented ones do not each count as a
    // separate user.
    const std::string user = IsUser(token->username) ? token->username : "";
    const LoginGuard::Time at = now.time_since_epoch();
    // Asked before the digest is computed, so while the guard refuses, even a right password is
    // turned away.
    if (!guard_->Allowed(user, client, at)) {
        return AuthFailure{"too many wrong digests of this user or from this address: wait"};
    }
    if (!DigestMatches(*token)) {
        guard_->NoteFailure(user, client, at);
        return AuthFailure{"unknown user or wrong password"};
    }
    // Reached only with a right digest, so nobody without the password can fill a user's store or
    // raise its floor. A repeated nonce is noted as neither a failure nor a success.
    if (std::optional<std::string> refused = nonces_->Remember(user, *nonce, *created, now)) {
        return AuthFailure{*refused};
    }
    guard_->NoteSuccess(user, client, at);
    return token->username;
}

}  // namespace velandrix::bridge
