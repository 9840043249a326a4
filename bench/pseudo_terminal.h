// A pseudo-terminal that stands for a camera line in the bridge's benchmarks: the bridge opens
// its slave by path, the benchmark reads what arrives at the master.
#ifndef VELANDRIX_BENCH_PSEUDO_TERMINAL_H
#define VELANDRIX_BENCH_PSEUDO_TERMINAL_H

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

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

#endif
