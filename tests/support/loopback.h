// The IPv4 loopback address 127.0.0.1 with a port, for the sockets of the tests and the
// benchmarks; header-only and free of GoogleTest, so that a benchmark may include it.
#ifndef VELANDRIX_TESTS_SUPPORT_LOOPBACK_H
#define VELANDRIX_TESTS_SUPPORT_LOOPBACK_H

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace velandrix::test {

inline sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace velandrix::test

#endif
