// What the bridge's benchmarks share: a pseudo-terminal that stands for a camera line (the bridge
// opens its slave by path, the benchmark reads what arrives at the master), and the bridge
// started in-process without discovery.
#ifndef VELANDRIX_BENCH_BRIDGE_BENCH_SUPPORT_H
#define VELANDRIX_BENCH_BRIDGE_BENCH_SUPPORT_H

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "bridge/bridge.h"

struct Pty {
    Pty() {
        char name[64];
        openpty(&master, &slave, name, nullptr, nullptr);
        path = name;
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // Reads what has arrived; the count of bytes.
    std::size_t Drain() const {
        char bytes[256];
        std::size_t total = 0;
        pollfd ready{master, POLLIN, 0};
        ssize_t count = 0;
        while (poll(&ready, 1, 0) > 0 && (count = read(master, bytes, sizeof bytes)) > 0) {
            total += static_cast<std::size_t>(count);
        }
        return total;
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

// The bridge of `config`, its log to `log`; the program ends when it does not start.
inline std::unique_ptr<velandrix::bridge::Bridge> StartBridge(
    const velandrix::bridge::BridgeConfig& config, std::ostream& log) {
    velandrix::bridge::BridgeOptions options;
    options.discovery = false;
    auto started = velandrix::bridge::Bridge::Start(config, options, log);
    if (!started) {
        std::fprintf(stderr, "%s\n", started.GetError().message.c_str());
        std::exit(1);
    }
    return std::move(started).Value();
}

#endif
