/*
 * Turns endpoint text into a host and a port, and back again. Both public parsers go through
 * Parse, which cuts the text with SplitEndpoint, insists on a host, then takes the port from
 * ParsePort or, when the text names none, from the caller's default. They differ just in the
 * lowest port that the text may give. Bad text comes back as a kBadEndpoint error. No name is
 * looked up here, so a host that parses may still not exist.
 */
#include "transport/endpoint.h"

#include <algorithm>

namespace velandrix::transport {
namespace {

Error BadEndpoint(std::string message) {
    return Error{ErrorKind::kBadEndpoint, std::move(message)};
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The port digits, in range lowest-65535.
Result<uint16_t> ParsePort(std::string_view digits, std::string_view text, int lowest) {
    // std::stol skips leading blanks, takes a sign and throws when it finds no number, so nothing
    // but digits may reach it. The empty port of "cam:" fails here too.
    const bool allDigits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!allDigits) {
        return BadEndpoint("port " + Quoted(digits) + " of " + Quoted(text) + " is not a number");
    }
    // More than five digits is out of range whatever they are; fewer cannot overflow.
    const long value = digits.size() > 5 ? 100000 : std::stol(std::string(digits));
    if (value < lowest || value > 65535) {
        return BadEndpoint("port " + std::string(digits) + " is out of range " +
                           std::to_string(lowest) + "-65535");
    }
    return static_cast<uint16_t>(value);
}

// The host and, when there is one, the port text: "[v6]:port", "[v6]", "host:port", "host".
struct Parts {
    std::string_view host;
    // Absent and empty differ: "cam" may take the default port, "cam:" may not. Both views point
    // into the parsed text and must not outlive it.
    std::optional<std::string_view> port;
};

Result<Parts> SplitEndpoint(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return BadEndpoint(Quoted(text) + " has no closing bracket");
        }
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return BadEndpoint(Quoted(text) + " has text after the bracket that is not :PORT");
        }
        // For "[a::b]:80" the bracket closes at index 5, so the host is the 4 characters "a::b"
        // and the port is "80".
        return Parts{text.substr(1, close - 1),
                     rest.empty() ? std::nullopt : std::optional(rest.substr(1))};
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return Parts{text, std::nullopt};
    }
    // The tail of "a::b:80" could be a port or part of the address, so the text is refused, and
    // the error suggests "[a::b]:80".
    if (text.find(':', colon + 1) != std::string_view::npos) {
        const std::size_t last = text.rfind(':');
        return BadEndpoint(Quoted(text) + " is an IPv6 address without brackets: give [" +
                           std::string(text.substr(0, last)) + "]" +
                           std::string(text.substr(last)));
    }
    return Parts{text.substr(0, colon), text.substr(colon + 1)};
}

Result<Endpoint> Parse(std::string_view text, std::optional<uint16_t> defaultPort, int lowest) {
    Result<Parts> parts = SplitEndpoint(text);
    if (!parts) {
        return parts.GetError();
    }
    if (parts->host.empty()) {
        return BadEndpoint(Quoted(text) + " has no host");
    }
    if (!parts->port) {
        if (!defaultPort) {
            return BadEndpoint(Quoted(text) + " has no port: give HOST:PORT");
        }
        // The default is taken as given, without the check against `lowest`.
        return Endpoint{std::string(parts->host), *defaultPort};
    }
    Result<uint16_t> port = ParsePort(*parts->port, text, lowest);
    if (!port) {
        return port.GetError();
    }
    return Endpoint{std::string(parts->host), port.Value()};
}

}  // namespace

Result<Endpoint> ParseEndpoint(std::string_view text, std::optional<uint16_t> defaultPort) {
    return Parse(text, defaultPort, 1);
}

// Port 0 is accepted for a listener, since binding to it lets the system pick a free port.
Result<Endpoint> ParseListenEndpoint(std::string_view text, std::optional<uint16_t> defaultPort) {
    return Parse(text, defaultPort, 0);
}

std::string ToString(const Endpoint& endpoint) {
    // A colon occurs in an IPv6 host but not in a name, and without brackets SplitEndpoint would
    // refuse the result.
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

}  // namespace velandrix::transport
