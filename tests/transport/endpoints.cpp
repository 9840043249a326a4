/*
 * Runs tables of texts through the endpoint parsers and compares host, port, error kind and
 * message with the expected ones. One table holds accepted texts, with and without a default port,
 * and another holds refused ones, parsed with no default. The remaining tests set the listener's
 * port range, which starts at 0, against the ordinary one, and send endpoints through ToString and
 * back, so that printing and parsing stay in step.
 */
#include "transport/endpoint.h"

#include <gtest/gtest.h>

#include <optional>

namespace velandrix::transport {
namespace {

struct Parsed {
    const char* text;
    std::optional<uint16_t> defaultPort;
    const char* host;
    uint16_t port;
};

TEST(Endpoint, HostAndPortAreSplitForEveryFormOfHost) {
    const Parsed cases[] = {
        {"127.0.0.90:52381", std::nullopt, "127.0.0.90", 52381},
        {"camera-3.local:4001", std::nullopt, "camera-3.local", 4001},
        {"[::1]:80", std::nullopt, "::1", 80},
        {"[fe80::1%eth0]:1", std::nullopt, "fe80::1%eth0", 1},
        {"127.0.0.1:65535", std::nullopt, "127.0.0.1", 65535},
        {"127.0.0.7", 52381, "127.0.0.7", 52381},
        {"[::1]", 52381, "::1", 52381},
        {"127.0.0.7:9000", 52381, "127.0.0.7", 9000},
    };
    for (const Parsed& each : cases) {
        const Result<Endpoint> endpoint = ParseEndpoint(each.text, each.defaultPort);
        ASSERT_TRUE(endpoint.Ok()) << each.text << ": " << endpoint.GetError().message;
        EXPECT_EQ(endpoint->host, each.host) << each.text;
        EXPECT_EQ(endpoint->port, each.port) << each.text;
    }
}

struct Refused {
    const char* text;
    const char* message;
};

TEST(Endpoint, EachWrongTextIsRefusedWithOneClearLine) {
    // Range messages repeat the digits of the text: 123456789012 does not fit 32 bits, yet must
    // come back unwrapped. A sign makes the port no number at all, so "-5" is not a range error.
    const Refused cases[] = {
        {"cam:99999", "port 99999 is out of range 1-65535"},
        {"cam:0", "port 0 is out of range 1-65535"},
        {"cam:123456789012", "port 123456789012 is out of range 1-65535"},
        {"cam:x1", "port \"x1\" of \"cam:x1\" is not a number"},
        {"cam:-5", "port \"-5\" of \"cam:-5\" is not a number"},
        {"cam:", "port \"\" of \"cam:\" is not a number"},
        {"cam", "\"cam\" has no port: give HOST:PORT"},
        {":80", "\":80\" has no host"},
        {"[]:80", "\"[]:80\" has no host"},
        {"", "\"\" has no host"},
        {"::1:80", "\"::1:80\" is an IPv6 address without brackets: give [::1]:80"},
        {"[::1:80", "\"[::1:80\" has no closing bracket"},
        {"[::1]80", "\"[::1]80\" has text after the bracket that is not :PORT"},
    };
    for (const Refused& each : cases) {
        const Result<Endpoint> endpoint = ParseEndpoint(each.text);
        ASSERT_FALSE(endpoint.Ok()) << each.text;
        EXPECT_EQ(endpoint.GetError().kind, ErrorKind::kBadEndpoint) << each.text;
        EXPECT_EQ(endpoint.GetError().message, each.message);
    }
}

TEST(Endpoint, OnlyAListenerTakesPortZero) {
    const Result<Endpoint> listen = ParseListenEndpoint("127.0.0.1:0");
    ASSERT_TRUE(listen.Ok()) << listen.GetError().message;
    EXPECT_EQ(listen->port, 0);
    // 65536 is the first value past 16 bits.
    const Result<Endpoint> tooHigh = ParseListenEndpoint("127.0.0.1:65536");
    ASSERT_FALSE(tooHigh.Ok());
    EXPECT_EQ(tooHigh.GetError().message, "port 65536 is out of range 0-65535");
}

TEST(Endpoint, PrintedFormParsesBackToTheSameEndpoint) {
    for (const Endpoint& endpoint :
         {Endpoint{"::1", 5000}, Endpoint{"127.0.0.1", 1}, Endpoint{"cam.example", 65535}}) {
        const Result<Endpoint> again = ParseEndpoint(ToString(endpoint));
        ASSERT_TRUE(again.Ok()) << ToString(endpoint) << ": " << again.GetError().message;
        EXPECT_EQ(again->host, endpoint.host);
        EXPECT_EQ(again->port, endpoint.port);
    }
    // The round trip would pass with any notation that the parser accepts, so the bracketed form
    // itself is pinned here.
    EXPECT_EQ(ToString({"::1", 52381}), "[::1]:52381");
}

}  // namespace
}  // namespace velandrix::transport
