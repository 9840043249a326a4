// WS-Security checks and the SOAP reader: what a client sends, and every way a request can be
// refused.
#include <gtest/gtest.h>

#include "soap.h"
#include "ws_security.h"

namespace velandrix::bridge {
namespace {

// The one password type the cases expect to pass. Token() stamps it on every token it builds, so
// the plain text case further down has to fill in its UsernameToken by hand to carry a different
// type.
const char* const kDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest";

// Dereferences the parse result without a check, so give it text that ParseDateTime accepts.
// Strings that should be refused go to ParseDateTime directly, as the loop in the next test does.
SystemTime At(const char* text) {
    return *ParseDateTime(text);
}

// Builds what a client would send: the digest is computed from the same nonce and created text
// that travel in the token, so it is consistent for whatever password is given. A wrong password
// shows up when the Authenticator compares it with its own users. PasswordDigest takes nonce,
// created, password, an order unlike this function's, and since all are strings a swap would still
// compile.
UsernameToken Token(const std::string& user, const std::string& password, const std::string& nonce,
                    const std::string& created) {
    return UsernameToken{user, PasswordDigest(nonce, created, password), kDigestType, nonce,
                         created};
}

TEST(DateTime, ZonesFractionsAndRefusals) {
    // 11:00 at one hour ahead of UTC is 10:00 UTC, so both texts name the same instant.
    EXPECT_EQ(At("2026-12-24T10:00:00Z"), At("2026-12-24T11:00:00+01:00"));
    EXPECT_EQ(At("2026-12-24T10:00:00.250Z") - At("2026-12-24T10:00:00Z"),
              std::chrono::milliseconds(250));
    // A time without a zone is read as UTC, not as local time, so the result does not depend on
    // the machine's zone.
    EXPECT_EQ(At("2026-12-24T10:00:00"), At("2026-12-24T10:00:00Z"));
    // Formatting cuts the fraction off and does not round: 23:59:59.9 stays on 29 February, where
    // rounding up would give 1 March.
    EXPECT_EQ(FormatDateTime(At("2024-02-29T23:59:59.9Z")), "2024-02-29T23:59:59Z");
    // The last second that is accepted at the upper end; one second later, 2201-01-01T00:00:00Z,
    // is in the refused list below.
    EXPECT_EQ(FormatDateTime(At("2200-12-31T23:59:59Z")), "2200-12-31T23:59:59Z");
    // Among the causes are a missing time, month 13, an unknown zone letter, hour 25, a decimal
    // point with no digits after it, a letter in the year, and dates on either side of the
    // supported range.
    for (const char* bad :
         {"", "2026-12-24", "2026-13-01T00:00:00Z", "2026-12-24T10:00:00Q", "2026-12-24T25:00:00Z",
          "2026-12-24T10:00:00.Z", "x026-12-24T10:00", "9999-12-31T23:59:59Z",
          "2201-01-01T00:00:00Z", "1969-12-31T23:59:59Z"}) {
        EXPECT_FALSE(ParseDateTime(bad)) << bad;
    }
}

// A fixed vector rather than a round trip, because a round trip would not notice a wrong order of
// the parts or a nonce hashed as Base64 text instead of as its decoded bytes.
TEST(Digest, MatchesTheUsernameTokenProfileFormula) {
    // Base64(SHA-1(nonce bytes + created + password)), computed apart with another tool.
    EXPECT_EQ(PasswordDigest("LKcI3S/PgrHPNiW2alOIhk==", "2010-09-16T07:50:45Z", "userpassword"),
              "tuOSpGlFlIXsozq4HFNeeGeFLEI=");
    // The length 3 must be given: the first byte is zero, and a string built from the bare literal
    // would stop there and be empty.
    EXPECT_EQ(*DecodeBase64(EncodeBase64(std::string("\x00\x01\xFF", 3))),
              std::string("\x00\x01\xFF", 3));
    // Three characters without padding are not a whole Base64 group of four.
    EXPECT_FALSE(DecodeBase64("abc"));
}

// Each token that carries a valid nonce has its own, so no row is refused for repeating another's.
// One Authenticator serves all rows and its LoginGuard remembers failures, so the two accepted
// rows stand first, before any failure could make them wait. Put new accepted rows there too.
TEST(Authenticator, AcceptsOnlyValidFreshUnusedTokens) {
    const SystemTime now = At("2026-12-24T10:00:00Z");
    const struct {
        const char* what;
        // Optional, because a request may carry no token at all; the "no token" row expects that
        // to be refused as well.
        std::optional<UsernameToken> token;
        bool accepted;
    } cases[] = {
        {"valid", Token("operator", "pw-1", "AAAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T10:00:00Z"),
         true},
        {"clock 4 minutes behind",
         Token("operator", "pw-1", "AQAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T09:56:00.5Z"), true},
        {"wrong password",
         Token("operator", "pw-2", "AgAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T10:00:00Z"), false},
        {"unknown user", Token("guest", "pw-1", "AwAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T10:00:00Z"),
         false},
        {"created 6 minutes ago",
         Token("operator", "pw-1", "BAAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T09:54:00Z"), false},
        {"created 6 minutes ahead",
         Token("operator", "pw-1", "BQAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T10:06:00Z"), false},
        {"no token", std::nullopt, false},
        {"plain text password",
         UsernameToken{"operator", "pw-1",
                       "http://docs.oasis-open.org/wss/2004/01/"
                       "oasis-200401-wss-username-token-profile-1.0#PasswordText",
                       "BgAAAAAAAAAAAAAAAAAAAA==", "2026-12-24T10:00:00Z"},
         false},
        {"nonce not Base64", Token("operator", "pw-1", "not base64!", "2026-12-24T10:00:00Z"),
         false},
    };
    // The time is handed to Check, so the rows do not depend on the real clock. Created 3 minutes
    // 59.5 seconds before `now` passes, 6 minutes before or after fails: the tolerance lies
    // between those and holds in both directions.
    Authenticator authenticator({{"operator", "pw-1"}, {"viewer", "pw-9"}},
                                std::make_shared<NonceStore>(), std::make_shared<LoginGuard>());
    for (const auto& c : cases) {
        EXPECT_EQ(authenticator.Check(c.token, now).Ok(), c.accepted) << c.what;
    }
}

TEST(Authenticator, ANonceIsRefusedTheSecondTimeEvenWithAFreshDigest) {
    const SystemTime now = At("2026-12-24T10:00:00Z");
    Authenticator authenticator(std::vector<UserConfig>{{"operator", "pw-1"}},
                                std::make_shared<NonceStore>(), std::make_shared<LoginGuard>());
    const std::string nonce = "c2FtZS1ub25jZS0xMjM0NQ==";
    ASSERT_TRUE(authenticator.Check(Token("operator", "pw-1", nonce, "2026-12-24T10:00:00Z"), now));
    // The created time is one second later, so the digest differs from the first one and is
    // correct. The repeated nonce is the one thing left to refuse, which shows that nonces are
    // remembered by themselves and not together with their digest.
    const auto replayed = authenticator.Check(
        Token("operator", "pw-1", nonce, "2026-12-24T10:00:01Z"), now + std::chrono::seconds(1));
    ASSERT_FALSE(replayed);
    // Checks the reason too, so a refusal for some other cause, such as a bad digest, cannot pass
    // for this one.
    EXPECT_NE(replayed.GetError().reason.find("used before"), std::string::npos);
    // A refused token does not spend its nonce.
    const std::string other = "b3RoZXItbm9uY2UtMTIzNA==";
    // The digest has to be judged before the nonce is recorded. In the other order this failure
    // would use the nonce up and the correct token on the next line would be refused.
    EXPECT_FALSE(authenticator.Check(Token("operator", "bad", other, "2026-12-24T10:00:00Z"), now));
    EXPECT_TRUE(authenticator.Check(Token("operator", "pw-1", other, "2026-12-24T10:00:00Z"), now));
}

// A fresh token of `user` at `now`, with a nonce of its own.
UsernameToken FreshToken(const std::string& user, const std::string& password, SystemTime now,
                         int number) {
    // The nonce depends on the number alone, so the same number gives the same nonce for any user
    // and time. FormatDateTime drops fractions: tokens made 1 ms and 2 ms after 10:00:00 both say
    // 10:00:00Z and differ by their nonce.
    return Token(user, password, EncodeBase64("nonce-" + std::to_string(number)),
                 FormatDateTime(now));
}

TEST(Authenticator, OneStoreOfNoncesForEveryCameraBoundedPerUser) {
    const SystemTime now = At("2026-12-24T10:00:00Z");
    const auto nonces = std::make_shared<NonceStore>();
    const std::vector<UserConfig> users = {{"nvr", "pw-1"}, {"operator", "pw-2"}};
    // The two cameras share the nonce store but have a login guard each, so what `gate` refuses
    // after a login at `yard` is due to the shared nonces.
    Authenticator yard(users, nonces, std::make_shared<LoginGuard>());
    Authenticator gate(users, nonces, std::make_shared<LoginGuard>());
    const UsernameToken once = FreshToken("operator", "pw-2", now, 0);
    ASSERT_TRUE(yard.Check(once, now, "127.0.0.1"));
    EXPECT_FALSE(gate.Check(once, now, "127.0.0.1"));  // used at the other camera

    // One user's flood, far beyond its bound, refuses no fresh token of its own or another's.
    const std::size_t flood = NonceStore::kMaxNoncesPerUser + 100;
    for (std::size_t i = 1; i <= flood; ++i) {
        // Each token comes 1 ms after the one before, so the nonces have a clear age order.
        const SystemTime at = now + std::chrono::milliseconds(i);
        ASSERT_TRUE(yard.Check(FreshToken("nvr", "pw-1", at, static_cast<int>(i)), at, "127.0.0.9"))
            << i;
    }
    const SystemTime later = now + std::chrono::milliseconds(flood + 10);
    EXPECT_TRUE(gate.Check(FreshToken("operator", "pw-2", later, 1), later, "127.0.0.1"));
    // An early nonce the store had to forget is not accepted again.
    const SystemTime early = now + std::chrono::milliseconds(1);
    // Rebuilds the token sent at i = 1 exactly: same nonce, same created second, same digest.
    // Dropping a nonce to keep the bound must not make its token usable again.
    EXPECT_FALSE(yard.Check(Token("nvr", "pw-1", EncodeBase64("nonce-1"), FormatDateTime(early)),
                            later, "127.0.0.9"));
    // Once the tolerance has passed, nonces are forgotten with their tokens.
    const SystemTime much = now + std::chrono::minutes(6);
    // Number 0 repeats the nonce of `once`, spent at 10:00:00. It passes now with a created time
    // of 10:06:00, since the old token is itself too old to be accepted.
    EXPECT_TRUE(yard.Check(FreshToken("operator", "pw-2", much, 0), much, "127.0.0.1"));
}

TEST(Authenticator, WrongDigestsSlowDownAndThenRefuse) {
    const SystemTime now = At("2026-12-24T10:00:00Z");
    Authenticator authenticator({{"operator", "pw-1"}}, std::make_shared<NonceStore>(),
                                std::make_shared<LoginGuard>());
    int number = 0;
    // Every try takes the next number and so a new nonce; a refusal here comes from the digest or
    // from the wait, not from a repeat.
    const auto tryAt = [&](const char* password, const char* address, SystemTime at) {
        return authenticator.Check(FreshToken("operator", password, at, ++number), at, address)
            .Ok();
    };
    // All these failures happen at the same instant, and the last of them starts the first wait.
    for (int i = 0; i < LoginGuard::kFreeFailures; ++i) {
        EXPECT_FALSE(tryAt("guess", "127.0.0.2", now));
    }
    // The address waits 1 s, then 2 s after the next failure; the right password too.
    EXPECT_FALSE(tryAt("pw-1", "127.0.0.2", now));
    // The 1 s wait has just ended, so this guess is judged again. Its failure starts a wait of 2
    // s, which runs until 3 s.
    EXPECT_FALSE(tryAt("guess", "127.0.0.2", now + std::chrono::seconds(1)));
    EXPECT_FALSE(tryAt("pw-1", "127.0.0.2", now + std::chrono::milliseconds(2500)));
    // The wait ended at 3 s. Had the try refused at 2.5 s begun another 2 s, it would run until
    // 4.5 s and this login would fail, so tries made during a wait do not extend it.
    EXPECT_TRUE(tryAt("pw-1", "127.0.0.2", now + std::chrono::seconds(4)));
}

TEST(LoginGuard, GuessesFromManyAddressesLockTheUserButNotWhereItLoggedIn) {
    using std::chrono::seconds;
    LoginGuard guard;
    // The guard's time can be set from a plain duration, so the test moves the clock by adding
    // seconds and never sleeps.
    const LoginGuard::Time now = std::chrono::hours(1000);
    guard.NoteSuccess("operator", "127.0.0.7", now);
    for (int i = 0; i < LoginGuard::kFreeUserFailures; ++i) {
        // A different address for each guess, so each address has one failure and the count that
        // grows is the user's.
        const std::string address = "127.0.1." + std::to_string(i);
        // Asked before each failure is noted, which shows that the lock does not begin until the
        // full number of free failures has been reached.
        ASSERT_TRUE(guard.Allowed("operator", address, now));
        guard.NoteFailure("operator", address, now);
    }
    EXPECT_FALSE(guard.Allowed("operator", "127.0.2.1", now));  // a new address for that user
    EXPECT_TRUE(guard.Allowed("operator", "127.0.0.7", now));   // where it logged in
    EXPECT_TRUE(guard.Allowed("viewer", "127.0.2.1", now));     // another user
    EXPECT_TRUE(guard.Allowed("operator", "127.0.2.1", now + seconds(2)));
    // Failures are forgotten in time.
    EXPECT_TRUE(guard.Allowed("operator", "127.0.2.1", now + LoginGuard::kForget + seconds(1)));
}

// Namespaces are bound in two ways here, by the prefixes `e` and `p` and by a default xmlns on
// Security, and the reader must see through both. The operation's name comes back without its
// prefix.
TEST(SoapReader, ResolvesPrefixesAndReadsTheToken) {
    const auto request = ReadSoapRequest(
        "<e:Envelope xmlns:e='http://www.w3.org/2003/05/soap-envelope'"
        " xmlns:p='http://www.onvif.org/ver20/ptz/wsdl'><e:Header>"
        "<Security xmlns='http://docs.oasis-open.org/wss/2004/01/"
        "oasis-200401-wss-wssecurity-secext-1.0.xsd'><UsernameToken><Username> op </Username>"
        "<Password Type='T'>d</Password><Nonce>n</Nonce><Created>c</Created></UsernameToken>"
        "</Security></e:Header><e:Body><p:Stop><p:ProfileToken>x</p:ProfileToken></p:Stop>"
        "</e:Body></e:Envelope>");
    ASSERT_TRUE(request) << request.GetError().reason;
    EXPECT_EQ(request.Value().operationName, "Stop");
    EXPECT_EQ(request.Value().operationNamespace, "http://www.onvif.org/ver20/ptz/wsdl");
    // The child is looked up by its local name; the request writes it as p:ProfileToken.
    EXPECT_EQ(ChildText(request.Value().operation, "ProfileToken"), "x");
    ASSERT_TRUE(request.Value().token);
    // The request has spaces around the name, and the reader trims them.
    EXPECT_EQ(request.Value().token->username, "op");
    // The reader passes the type on as it stands, even a made-up one; judging it is left to the
    // Authenticator.
    EXPECT_EQ(request.Value().token->passwordType, "T");
}

TEST(SoapReader, RefusesWhatIsNoSoap12Request) {
    // A request that cannot be parsed, or whose envelope has no namespace, is refused as not well
    // formed; a proper envelope without an operation, or one that is too long, is refused for its
    // arguments. The oversized row is valid XML, so its length is what refuses it.
    const struct {
        const char* what;
        std::string body;
        const char* code;
        const char* subcode;
    } cases[] = {
        {"malformed", "<Envelope><Body>", "env:Sender", "ter:WellFormed"},
        {"empty", "", "env:Sender", "ter:WellFormed"},
        {"SOAP 1.1",
         "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><A/></s:Body>"
         "</s:Envelope>",
         "env:VersionMismatch", ""},
        {"no namespace", "<Envelope><Body><A/></Body></Envelope>", "env:Sender", "ter:WellFormed"},
        {"no operation",
         "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body> </s:Body>"
         "</s:Envelope>",
         "env:Sender", "ter:InvalidArgs"},
        {"oversized",
         "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body><A>" +
             std::string(kMaxRequestBytes, 'x') + "</A></s:Body></s:Envelope>",
         "env:Sender", "ter:InvalidArgs"},
        {"entity declaration",
         "<!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><s:Envelope "
         "xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body><A>&x;</A></s:Body>"
         "</s:Envelope>",
         "", ""},
    };
    for (const auto& c : cases) {
        const auto request = ReadSoapRequest(c.body);
        // An empty code marks a row whose request is expected to be read, so there is no fault to
        // compare.
        if (std::string(c.code).empty()) {
            // An external entity is never read: it stays an unexpanded reference.
            ASSERT_TRUE(request) << c.what;
            EXPECT_EQ(std::string(request.Value().operation.text().get()).find("root:"),
                      std::string::npos);
            continue;
        }
        ASSERT_FALSE(request) << c.what;
        EXPECT_EQ(request.GetError().code, c.code) << c.what;
        // A fault may have no subcode, as in the SOAP 1.1 row, and calling front() on an empty
        // list is undefined. Where there are several, the first, outermost one is compared.
        EXPECT_EQ(request.GetError().subcodes.empty() ? "" : request.GetError().subcodes.front(),
                  c.subcode)
            << c.what;
    }
}

// Header blocks with mustUnderstand: WS-Security's and WS-Addressing's are understood, any
// other is a MustUnderstand fault that names it.
TEST(SoapReader, RefusesHeadersThatMustBeUnderstoodAndAreNot) {
    const struct {
        const char* what;
        // A fragment placed in the header of the envelope built below, which binds the prefixes
        // `s`, `x` and `a` it uses. Both spellings of true, "true" and "1", count, but the
        // attribute must be in the SOAP namespace: x:mustUnderstand is ignored.
        const char* header;
        bool refused;
    } cases[] = {
        {"an unknown block that must be understood", "<x:Routing s:mustUnderstand='true'/>", true},
        {"mustUnderstand 1", "<x:Routing s:mustUnderstand='1'/>", true},
        {"an unknown block that may be ignored", "<x:Routing s:mustUnderstand='false'/>", false},
        {"mustUnderstand of another namespace", "<x:Routing x:mustUnderstand='true'/>", false},
        {"WS-Addressing", "<a:Action s:mustUnderstand='1'>urn:x</a:Action>", false},
        {"WS-Security",
         "<Security s:mustUnderstand='true' xmlns='http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-secext-1.0.xsd'/>",
         false},
    };
    for (const auto& c : cases) {
        // The first part is made a std::string because a literal and the pointer c.header cannot
        // be joined with +.
        const auto request = ReadSoapRequest(
            std::string("<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'"
                        " xmlns:x='urn:example' xmlns:a='http://www.w3.org/2005/08/addressing'>"
                        "<s:Header>") +
            c.header + "</s:Header><s:Body><A/></s:Body></s:Envelope>");
        ASSERT_EQ(!request, c.refused) << c.what;
        if (c.refused) {
            EXPECT_EQ(request.GetError().code, "env:MustUnderstand");
            // 500 here, although the client caused it; a Sender fault gets 400.
            EXPECT_EQ(request.GetError().HttpStatus(), 500);
            const std::string fault = FaultEnvelope(request.GetError());
            // The fault binds the block's namespace to a prefix of its own, `h`, instead of
            // reusing the client's `x`. The comparison is on text, so spacing and attribute order
            // count.
            EXPECT_NE(fault.find("<env:Header><env:NotUnderstood qname=\"h:Routing\" "
                                 "xmlns:h=\"urn:example\"/></env:Header>"),
                      std::string::npos)
                << fault;
        }
    }
}

// A SOAP 1.1 client gets its fault in its own envelope, with the version the bridge speaks.
TEST(SoapWriter, VersionMismatchIsASoap11FaultWithAnUpgradeHeader) {
    const auto request = ReadSoapRequest(
        "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><A/></s:Body>"
        "</s:Envelope>");
    ASSERT_FALSE(request);
    const std::string fault = FaultEnvelope(request.GetError());
    pugi::xml_document document;
    // Parsing the fault again proves it well formed and lets the checks follow its structure.
    // pugixml does not resolve namespaces, so declarations are looked up as plain attributes such
    // as "xmlns:s".
    ASSERT_TRUE(document.load_string(fault.c_str()));
    const pugi::xml_node envelope = document.document_element();
    EXPECT_STREQ(envelope.attribute("xmlns:s").value(),
                 "http://schemas.xmlsoap.org/soap/envelope/");
    const pugi::xml_node upgrade = Child(Child(envelope, "Header"), "Upgrade");
    EXPECT_STREQ(upgrade.attribute("xmlns:env").value(), "http://www.w3.org/2003/05/soap-envelope");
    EXPECT_STREQ(Child(upgrade, "SupportedEnvelope").attribute("qname").value(), "v:Envelope");
    // The reader reports this fault as env:VersionMismatch; in a SOAP 1.1 envelope the writer must
    // put the code in a faultcode element and under the prefix `s`.
    EXPECT_EQ(ChildText(Child(Child(envelope, "Body"), "Fault"), "faultcode"), "s:VersionMismatch");
    EXPECT_EQ(request.GetError().HttpStatus(), 500);
}

TEST(SoapWriter, FaultsCarryNestedSubcodesAndEscapedReasons) {
    const std::string fault =
        FaultEnvelope(SenderFault({"ter:InvalidArgVal", "ter:NoProfile"}, "a <b> & \"c\""));
    // The list's order is the nesting: the first subcode goes directly under the code, the next
    // one inside it.
    EXPECT_NE(fault.find("<env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:"
                         "InvalidArgVal</env:Value><env:Subcode><env:Value>ter:NoProfile"),
              std::string::npos);
    EXPECT_NE(fault.find("a &lt;b&gt; &amp; &quot;c&quot;"), std::string::npos);
    // The HTTP status follows from who is at fault, with or without subcodes.
    EXPECT_EQ(SenderFault({}, "").HttpStatus(), 400);
    EXPECT_EQ(ReceiverFault({}, "").HttpStatus(), 500);
}

}  // namespace
}  // namespace velandrix::bridge
