// HOST:PORT texts, parsed before any name is looked up: an IPv4 address, a host name, or an
// IPv6 address in brackets ("[::1]:52381"). Errors (kind kBadEndpoint), one line each:
//   port 99999 is out of range 1-65535
//   port "x1" of "cam:x1" is not a number
//   "cam" has no port: give HOST:PORT
//   "::1:80" is an IPv6 address without brackets: give [::1]:80
//   ":80" has no host
// Host names are looked up when a line is opened ("host cam.example not found").
#ifndef VELANDRIX_TRANSPORT_ENDPOINT_H
#define VELANDRIX_TRANSPORT_ENDPOINT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transport/result.h"

namespace velandrix::transport {

struct Endpoint {
    std::string host;  // without brackets
    uint16_t port = 0;
};

// An endpoint to connect to: the port is 1-65535. Text without a port takes `defaultPort`
// when there is one (52381 for VISCA over IP).
Result<Endpoint> ParseEndpoint(std::string_view text,
                               std::optional<uint16_t> defaultPort = std::nullopt);

// An endpoint to listen on: port 0 asks the system to pick a free port.
Result<Endpoint> ParseListenEndpoint(std::string_view text,
                                     std::optional<uint16_t> defaultPort = std::nullopt);

// HOST:PORT, an IPv6 host in brackets.
std::string ToString(const Endpoint& endpoint);

}  // namespace velandrix::transport

#endif
