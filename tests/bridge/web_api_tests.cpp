// The operator page's API in-process, over cameras on lines that record frames: what requests
// without a session or a CSRF token get, which cameras a login may drive, escaping, the stops
// at logout and after silence, the sessions' expiry, and the JSON reader and writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "recording_line.h"
#include "support/simulated_state.h"
#include "web_api.h"

namespace velandrix::bridge {
namespace {

using namespace std::chrono_literals;

// Put into JSON bodies without escaping, so it must hold no quote or backslash. The first test
// also searches the login answer and the log for it, so it should be text that would not turn up
// there by chance.
constexpr const char* kPassword = "Pw-of-the-yard";

// Two DynaColor cameras: "yard" for users a and b, "gate" for b alone.
class Page : public ::testing::Test {
  protected:
    // All cameras are added before the pointers are collected, because WebApi gets its list once,
    // here. It receives plain pointers; cameras_ keeps the ownership.
    Page() {
        AddCamera("yard", {{"a", kPassword}, {"b", "other"}});
        AddCamera("gate", {{"b", "other"}});
        std::vector<OnvifCamera*> pointers;
        for (const auto& camera : cameras_) {
            pointers.push_back(camera.get());
        }
        api_ = std::make_unique<WebApi>(pointers, log_);
    }
    ~Page() override {
        for (const auto& camera : cameras_) {
            std::remove(camera->Config().stateFile.c_str());
        }
    }

    void AddCamera(const std::string& name, std::vector<UserConfig> users) {
        CameraConfig config;
        config.name = name;
        config.definition = "DynaColor_DynaColor";
        // The process id keeps test processes that run side by side from sharing a preset file,
        // and the camera's name keeps the two cameras apart. The destructor removes the files.
        config.stateFile = ::testing::TempDir() + "velandrix_web_" + name + "_" +
                           std::to_string(getpid()) + ".presets";
        config.users = std::move(users);
        auto camera = std::make_unique<Camera>();
        EXPECT_TRUE(camera->LoadBuiltIn(config.definition, 1));
        actions::ActionOptions options;
        // RecordingLine returns no bytes, so an action that waits for a reply would wait in vain;
        // 5 ms keeps that short.
        options.replyTimeout = actions::Milliseconds(5);
        // The line keeps a reference to written_[name], which this creates on first use.
        // References into a std::map stay valid when other entries are added, so "gate" does not
        // disturb the one held for "yard".
        auto actions = std::make_unique<actions::CameraActions>(
            std::move(camera), 1,
            std::make_shared<actions::SharedLine>(std::make_unique<RecordingLine>(written_[name])),
            options);
        cameras_.push_back(std::make_unique<OnvifCamera>(config, std::move(actions), "model"));
    }

    // Sends a JSON request from a fixed address at `later` after start_. Tests pass the time as an
    // offset and so reach silence and expiry without sleeping. Without cookie and csrf the request
    // is one from a client that has not logged in.
    WebResponse Ask(const std::string& method, const std::string& path,
                    const std::string& body = "", const std::string& cookie = "",
                    const std::string& csrf = "", WebClock::duration later = 0s) {
        return api_->Handle(
            WebRequest{method, path, cookie, csrf, "application/json", "127.0.0.1", body},
            start_ + later);
    }

    // Logs in; the session's cookie and CSRF token.
    std::pair<std::string, std::string> LogIn(const std::string& user,
                                              const std::string& password) {
        const WebResponse response = Ask(
            "POST", "/api/login", "{\"user\":\"" + user + "\",\"password\":\"" + password + "\"}");
        EXPECT_EQ(response.status, 200) << response.body;
        // Relies on the cookie being the first header of the login answer.
        const std::string cookie = response.headers.at(0).second;
        // Keeps the name=value part before the first semicolon, which is what a browser sends
        // back; the attributes after it stay in the browser.
        const std::string token = cookie.substr(0, cookie.find(';'));
        // The 8 is the length of the searched text "csrf":" with its three quotes and the colon,
        // so the position is that of the token's first character, and the token runs to the next
        // quote.
        const std::size_t csrf = response.body.find("\"csrf\":\"") + 8;
        return {token, response.body.substr(csrf, response.body.find('"', csrf) - csrf)};
    }

    // The members' order matters, since they are destroyed from last to first: api_ goes before
    // the cameras it points to, the cameras before the frames their lines write into, and log_
    // before the stream it writes to.
    std::map<std::string, std::vector<actions::Bytes>> written_;
    std::ostringstream logText_;
    RequestLog log_{logText_, true};
    std::vector<std::unique_ptr<OnvifCamera>> cameras_;
    std::unique_ptr<WebApi> api_;
    WebClock::time_point start_ = WebClock::now();
};

// The whole frame expected on the line when a pan to the left is stopped. The tests below compare
// recorded frames with it byte for byte.
const actions::Bytes kPanLeftStop = {0x01, 0x00, 0x18, 0x01, 0x00, 0x18};

TEST_F(Page, RequestsNeedTheSessionAndStateChangesItsCsrfToken) {
    for (const auto& [method, path] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "/api/cameras"},
                                                          {"GET", "/api/session"},
                                                          {"GET", "/api/cameras/yard/status"},
                                                          {"POST", "/api/cameras/yard/move"},
                                                          {"POST", "/api/logout"}}) {
        // The POSTs lack a CSRF token too, yet the answer is 401 and not 403: the session is
        // checked first.
        EXPECT_EQ(Ask(method, path, "{}").status, 401) << path;
        // A made-up token with the right cookie name and the 64 characters of a real one, so it is
        // refused for being unknown and not for its form.
        EXPECT_EQ(Ask(method, path, "{}", std::string(kSessionCookie) + "=" + std::string(64, 'a'))
                      .status,
                  401)
            << path;
    }
    // A wrong password, an unknown user with a password that is valid for someone else, and an
    // empty password all get the same status, which does not tell which part was wrong.
    const struct {
        const char* user;
        const char* password;
        int status;
    } logins[] = {{"a", "wrong", 401}, {"nobody", kPassword, 401}, {"a", "", 401}};
    for (const auto& login : logins) {
        EXPECT_EQ(Ask("POST", "/api/login",
                      std::string("{\"user\":\"") + login.user + "\",\"password\":\"" +
                          login.password + "\"}")
                      .status,
                  login.status);
    }

    const WebResponse login = Ask(
        "POST", "/api/login", std::string("{\"user\":\"a\",\"password\":\"") + kPassword + "\"}");
    ASSERT_EQ(login.status, 200);
    const std::string setCookie = login.headers.at(0).second;
    // 43200 seconds are 12 hours, the age at which the session store drops a session however busy
    // it is.
    for (const char* attribute : {"HttpOnly", "SameSite=Strict", "Max-Age=43200", "Path=/"}) {
        EXPECT_NE(setCookie.find(attribute), std::string::npos) << attribute;
    }
    const std::string token = setCookie.substr(0, setCookie.find(';'));
    // The extra 1 is the equals sign between the cookie's name and the 64 hex digits.
    EXPECT_EQ(token.size(), std::string(kSessionCookie).size() + 1 + 64);  // 256 bits in hex
    const auto [cookie, csrf] = LogIn("a", kPassword);
    EXPECT_NE(cookie, token);  // every login its own token
    EXPECT_EQ(login.body.find(kPassword), std::string::npos);

    const std::string move = "{\"pan\":-1}";
    // The cookie alone is not enough to change anything: without the CSRF token, or with a wrong
    // one of the right length, the answer is 403.
    EXPECT_EQ(Ask("POST", "/api/cameras/yard/move", move, cookie).status, 403);
    EXPECT_EQ(Ask("POST", "/api/cameras/yard/move", move, cookie, std::string(64, 'f')).status,
              403);
    // Calls Handle directly because Ask always sends application/json. With cookie and CSRF token
    // both right, the content type is the one reason left to refuse.
    EXPECT_EQ(api_->Handle(WebRequest{"POST", "/api/cameras/yard/move", cookie, csrf, "text/plain",
                                      "127.0.0.1", move},
                           start_)
                  .status,
              415);
    // None of the three refused moves may have reached the camera; the accepted one that follows
    // writes exactly one frame.
    EXPECT_TRUE(written_["yard"].empty());
    EXPECT_EQ(Ask("POST", "/api/cameras/yard/move", move, cookie, csrf).status, 204);
    EXPECT_EQ(written_["yard"].size(), 1u);
    // Session and token are valid in these two, so the body itself is refused: first a speed of 2,
    // where -1 was accepted, then JSON that breaks off.
    EXPECT_EQ(Ask("POST", "/api/cameras/yard/move", "{\"pan\":2}", cookie, csrf).status, 400);
    EXPECT_EQ(Ask("POST", "/api/cameras/yard/move", "{\"pan\":", cookie, csrf).status, 400);
    // The log is flushed before its text is read, otherwise entries still waiting to be written
    // would escape the search for the password.
    ASSERT_TRUE(log_.Flush());
    EXPECT_EQ(logText_.str().find(kPassword), std::string::npos);
}

TEST_F(Page, ALoginDrivesTheCamerasThatListItsUserAndPassword) {
    const auto [cookie, csrf] = LogIn("a", kPassword);
    const WebResponse cameras = Ask("GET", "/api/cameras", "", cookie);
    EXPECT_NE(cameras.body.find("\"name\":\"yard\""), std::string::npos);
    EXPECT_EQ(cameras.body.find("gate"), std::string::npos);
    // 404 and not 403: to this login a camera it may not drive looks like one that does not exist.
    EXPECT_EQ(Ask("GET", "/api/cameras/gate/status", "", cookie).status, 404);
    EXPECT_EQ(Ask("POST", "/api/cameras/gate/move", "{\"pan\":1}", cookie, csrf).status, 404);
    EXPECT_TRUE(written_["gate"].empty());
    // Both cameras list b with the same password, so a single login covers the two.
    const auto [both, bothCsrf] = LogIn("b", "other");
    EXPECT_NE(Ask("GET", "/api/cameras", "", both).body.find("gate"), std::string::npos);
}

TEST_F(Page, NamesAreEscapedInEveryAnswer) {
    const auto [cookie, csrf] = LogIn("a", kPassword);
    // Once C++ and JSON have removed their escapes, the stored name is </script><img src=x
    // onerror=alert(1)> "q", with plain quotes.
    ASSERT_EQ(Ask("POST", "/api/cameras/yard/presets/3/store",
                  "{\"name\":\"</script><img src=x onerror=alert(1)> \\\"q\\\"\"}", cookie, csrf)
                  .status,
              204);
    const WebResponse presets = Ask("GET", "/api/cameras/yard/presets", "", cookie);
    EXPECT_EQ(presets.body,
              "[{\"number\":3,\"name\":\"\\u003c/script\\u003e\\u003cimg src=x "
              "onerror=alert(1)\\u003e \\\"q\\\"\"}]");
    EXPECT_EQ(Ask("POST", "/api/cameras/yard/presets/999/store", "{}", cookie, csrf).status, 404);
}

TEST_F(Page, PresetNamesAreUtf8Text) {
    const auto [cookie, csrf] = LogIn("a", kPassword);
    // Three ways to be invalid UTF-8: bytes that cannot occur in it, a two-byte character cut off
    // after its first byte, and a surrogate, U+D800, encoded as if it were a character.
    for (const char* name : {"\xFF\xFE", "caf\xC3", "\xED\xA0\x80"}) {
        EXPECT_EQ(Ask("POST", "/api/cameras/yard/presets/3/store",
                      std::string("{\"name\":\"") + name + "\"}", cookie, csrf)
                      .status,
                  400)
            << name;
    }
    // A refused name must not leave a half-made preset behind.
    EXPECT_EQ(Ask("GET", "/api/cameras/yard/presets", "", cookie).body, "[]");
}

TEST_F(Page, MovesStopAtLogoutAndWhenTheSessionFallsSilent) {
    const auto [cookie, csrf] = LogIn("a", kPassword);
    ASSERT_EQ(Ask("POST", "/api/cameras/yard/move", "{\"pan\":-1}", cookie, csrf).status, 204);
    api_->StopAbandoned(start_ + 1s);
    EXPECT_EQ(written_["yard"].size(), 1u);  // within 2 s: still moving
    // The last request was at 0 s, so by 3 s the session has been silent for longer than the 2 s
    // allowed, and the move is stopped.
    api_->StopAbandoned(start_ + 3s);
    ASSERT_EQ(written_["yard"].size(), 2u);
    EXPECT_EQ(written_["yard"].back(), kPanLeftStop);

    // Heartbeats keep the move, an events stream that writes does not; logout stops it.
    ASSERT_EQ(Ask("POST", "/api/cameras/yard/move", "{\"pan\":-1}", cookie, csrf, 3s).status, 204);
    // Gets the view of the session that the events stream works with, for the StatusEvent calls
    // below.
    const std::optional<SessionView> session = api_->Session(
        WebRequest{"GET", "/api/events", cookie, "", "", "127.0.0.1", ""}, start_ + 3s);
    ASSERT_TRUE(session);
    // At 6 s the move is 3 s old and would have been stopped by now, but the latest heartbeat is
    // never more than a second back. The count of stops stays at the 1 from the first half.
    for (const auto at : {4s, 5s, 6s}) {
        ASSERT_EQ(Ask("POST", "/api/heartbeat", "{}", cookie, csrf, at).status, 204);
        api_->StopAbandoned(start_ + at);
    }
    EXPECT_EQ(std::count(written_["yard"].begin(), written_["yard"].end(), kPanLeftStop), 1);
    // The last heartbeat was at 6 s. The stream goes on producing events, yet that is no sign that
    // someone is still at the page, so by 9 s the move is stopped. The count of 2 also shows that
    // the stop is sent once and not at every check.
    for (const auto at : {7s, 8s, 9s}) {
        ASSERT_TRUE(api_->StatusEvent(*session, start_ + at));
        api_->StopAbandoned(start_ + at);
    }
    EXPECT_EQ(std::count(written_["yard"].begin(), written_["yard"].end(), kPanLeftStop), 2);
    // Silence ended the move but not the session: the same cookie starts another one.
    ASSERT_EQ(Ask("POST", "/api/cameras/yard/move", "{\"pan\":-1}", cookie, csrf, 9s).status, 204);
    EXPECT_EQ(Ask("POST", "/api/logout", "{}", cookie, csrf, 9s).status, 204);
    // The logout itself wrote the stop; StopAbandoned was not called again.
    EXPECT_EQ(written_["yard"].back(), kPanLeftStop);
    // A view taken before the logout yields no more events, which lets an open stream find out
    // that its session has ended.
    EXPECT_FALSE(api_->StatusEvent(*session, start_ + 9s));
    EXPECT_EQ(Ask("GET", "/api/cameras", "", cookie, "", 9s).status, 401);
}

// A zoom, focus or iris left held is stopped as a pan is, at logout and after silence, and a
// simulated camera that reads what the bridge wrote is still.
TEST_F(Page, LensMovesLeftHeldStopAsAPanDoes) {
    const struct {
        const char* path;
        const char* body;
    } moves[] = {
        {"move", "{\"zoom\":1}"}, {"focus", "{\"velocity\":1}"}, {"iris", "{\"velocity\":-1}"}};
    // Three moves with two ways of being left give six rounds, and SCOPED_TRACE names the round in
    // a failure.
    for (const bool logout : {false, true}) {
        for (const auto& move : moves) {
            SCOPED_TRACE(std::string(move.path) + (logout ? " then logout" : " then silence"));
            // Empties the vector in place, so the reference held by the camera's line stays valid
            // and the counts below start from zero.
            written_["yard"].clear();
            // A new login in each round, since a round that ends in a logout leaves its cookie
            // useless.
            const auto [cookie, csrf] = LogIn("a", kPassword);
            ASSERT_EQ(
                Ask("POST", std::string("/api/cameras/yard/") + move.path, move.body, cookie, csrf)
                    .status,
                204);
            ASSERT_EQ(written_["yard"].size(), 1u);
            if (logout) {
                EXPECT_EQ(Ask("POST", "/api/logout", "{}", cookie, csrf).status, 204);
            } else {
                api_->StopAbandoned(start_ + 3s);
            }
            ASSERT_EQ(written_["yard"].size(), 2u);
            // Plays both frames into a simulated camera and looks at the state it ends in, so the
            // test judges what the stop does and not which bytes it has.
            const simulator::CameraState state =
                velandrix::testing::SimulatedAfter("DYNACOLOR_DYNACOLOR", written_["yard"]);
            // All three are checked in every round, so a stop that halts one lens motion but sets
            // off another fails as well.
            EXPECT_FALSE(state.moving[2]);
            EXPECT_EQ(state.focus, simulator::LensMotion::kStopped);
            EXPECT_EQ(state.iris, simulator::LensMotion::kStopped);
        }
    }
}

// The status lists what the page's actions wrote, with their times; its own position requests
// are counted apart (the page test shows that many of them push nothing out).
TEST_F(Page, TheFramesListHoldsThePagesActionsAndCountsThePositionRequestsApart) {
    const auto [cookie, csrf] = LogIn("a", kPassword);
    ASSERT_EQ(Ask("POST", "/api/cameras/yard/move", "{\"pan\":-1}", cookie, csrf).status, 204);
    ASSERT_EQ(Ask("POST", "/api/cameras/yard/stop", "{}", cookie, csrf).status, 204);
    const std::optional<SessionView> session =
        api_->Session(WebRequest{"GET", "/api/events", cookie, "", "", "127.0.0.1", ""}, start_);
    ASSERT_TRUE(session);
    std::string status;
    // Five events a second apart give the page reason to ask for the position; the last one is
    // kept because it carries the final count.
    for (int second = 1; second <= 5; ++second) {
        const std::optional<std::string> event =
            api_->StatusEvent(*session, start_ + std::chrono::seconds(second));
        ASSERT_TRUE(event);
        status = *event;
    }
    // Counts the requests on the line itself, by their third byte. The size is tested first, so a
    // shorter frame is not read past its end.
    const std::size_t requests = std::count_if(
        written_["yard"].begin(), written_["yard"].end(),
        [](const actions::Bytes& frame) { return frame.size() > 2 && frame[2] == 0xC3; });
    // At least one is needed, or the next check would merely compare zero with zero.
    EXPECT_GE(requests, 1u);
    EXPECT_NE(status.find("\"positionRequests\":" + std::to_string(requests)), std::string::npos)
        << status;
    EXPECT_NE(status.find("\"function\":\"PANLEFT\",\"parameter\":"), std::string::npos) << status;
    // The requests appear as a number and must not show up by name among the listed frames.
    EXPECT_EQ(status.find("REQUESTABSOLUTEPTZ"), std::string::npos) << status;
    EXPECT_NE(status.find("\"time\":\""), std::string::npos) << status;
}

TEST(Sessions, ExpireWhenIdleOrOld) {
    SessionStore store;
    const WebClock::time_point now = WebClock::now();
    const NewSession idle = store.Create("u", {"yard"}, now);
    EXPECT_TRUE(store.Find(idle.token, now + 29min));
    // This is 29 minutes after the last use but 58 after the login, so it passes because the
    // earlier Find renewed the session.
    EXPECT_TRUE(store.Find(idle.token, now + 58min));  // each use renews the idle time
    // 31 minutes after the last use is too long, which puts the idle limit between 29 and 31
    // minutes.
    EXPECT_FALSE(store.Find(idle.token, now + 89min));
    const NewSession old = store.Create("u", {"yard"}, now);
    // A use every 20 minutes, the last at 11 h 40 min, keeps the idle limit out of play, so the
    // refusal at exactly 12 hours is due to age alone.
    for (auto at = 20min; at < 12h; at += 20min) {
        ASSERT_TRUE(store.Find(old.token, now + at));
    }
    EXPECT_FALSE(store.Find(old.token, now + 12h));
    EXPECT_FALSE(store.Find(old.token.substr(1), now));
}

TEST(Sessions, AUserHoldsAtMostItsShareAndEndsOnlyItsOwnOldest) {
    SessionStore store;
    const WebClock::time_point now = WebClock::now();
    // Created first, so it is the oldest session in the store. If room were made by dropping the
    // oldest of all users, this one would go first.
    const NewSession other = store.Create("other", {"gate"}, now);
    std::vector<NewSession> own;
    // Goes 1000 past the share, with sessions 1 ms apart so that their order of age is clear.
    for (std::size_t i = 0; i < SessionStore::kSessionsPerUser + 1000; ++i) {
        own.push_back(store.Create("u", {"yard"}, now + std::chrono::milliseconds(i)));
    }
    EXPECT_TRUE(store.Find(other.token, now + 1s));
    EXPECT_FALSE(store.Find(own.front().token, now + 1s));
    EXPECT_TRUE(store.Find(own.back().token, now + 1s));
    // Counts what Find still accepts. It must be exactly the share: fewer would mean that more
    // were ended than needed.
    const auto live = std::count_if(own.begin(), own.end(), [&](const NewSession& session) {
        return store.Find(session.token, now + 1s).has_value();
    });
    EXPECT_EQ(live, static_cast<long>(SessionStore::kSessionsPerUser));
}

TEST(Json, ReadsFlatObjectsAndRefusesTheRest) {
    const std::optional<JsonObject> object = JsonObject::Parse(
        " { \"pan\" : -0.5, \"name\": \"a\\\"\\u00e9\\ud83d\\ude00\", \"on\": true, \"x\": null "
        "} ");
    ASSERT_TRUE(object);
    EXPECT_EQ(*object->Number("pan"), -0.5);
    EXPECT_EQ(*object->String("name"), "a\"\xC3\xA9\xF0\x9F\x98\x80");
    // A value of another type is reported as absent and not converted.
    EXPECT_FALSE(object->Number("name"));
    // A key whose value is null still counts as present.
    EXPECT_TRUE(object->Has("x"));
    // An empty body is read as an object without fields and not as an error.
    EXPECT_TRUE(JsonObject::Parse(""));
    // Among these are a nested object, a trailing comma, text after the end, a repeated key, half
    // a surrogate pair, a number too large for a double, a raw control character, a byte that is
    // not UTF-8 and a leading plus sign.
    for (const char* bad : {"[]", "{\"a\":{}}", "{\"a\":1,}", "{\"a\":1}x", "{\"a\":1,\"a\":2}",
                            "{\"a\":\"\\ud800\"}", "{\"a\":1e999}", "{\"a\":\"\x01\"}", "{a:1}",
                            "{\"a\":\"\xE9\"}", "{\"a\":+1}"}) {
        EXPECT_FALSE(JsonObject::Parse(bad)) << bad;
    }
    EXPECT_EQ(ApiJson("<a href='x'>&\"\\\n"),
              "\"\\u003ca href=\\u0027x\\u0027\\u003e\\u0026\\\"\\\\\\u000a\"");
}

}  // namespace
}  // namespace velandrix::bridge
