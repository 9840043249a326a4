// An HTTP listener that peers cannot jam: cpp-httplib's server with its connections bounded.
//
// Each connection holds a worker thread of its own while it is open, so the listener admits at
// most `connections` at once (and `per_address` from one client address), with a worker for
// each and as many again for connections that are being closed (threads start as needed). A
// connection that would pass a cap closes the oldest connection that is not answering a
// request (an idle keep-alive connection, or one still sending its request) of the same
// address, or of any address for the total. Only when every connection is answering is the
// newcomer let in on one of a few reserve connections, which carry one request and only a stop
// (anything else there is answered 503); beyond those it is refused (503). A request's header
// and body must arrive whole within `request_time` of its first byte (not per byte), and a
// connection idle for `keep_alive` is closed. Across all listeners, connections leave a reserve
// of descriptors free for lines, files and logins.
//
// So a stop gets through: a peer that holds connections open without finishing requests only
// holds connections that the next client's connection closes, and one that keeps them all
// answering still leaves the reserve to stops.
#ifndef VELANDRIX_BRIDGE_HTTP_GUARD_H
#define VELANDRIX_BRIDGE_HTTP_GUARD_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "bridge/config.h"

namespace velandrix::bridge {

class GuardedServer : public httplib::Server {
  public:
    // Descriptors that connections leave free for everything else.
    static constexpr std::size_t kReservedDescriptors = 64;

    explicit GuardedServer(ListenerLimits limits);

    // Binds `host` and `port` (0: a free port) with a listen queue long enough for bursts of
    // connections; the port, or -1.
    int Bind(const std::string& host, uint16_t port);

    // Connections admitted beyond the cap when every other one is answering, for stops only.
    static constexpr std::size_t kReserveConnections = 4;

    // Marks the calling handler's connection as answering, so that no newcomer closes it;
    // false when the connection is a reserve one, where only a stop may be answered.
    static bool Answering();

    // Ends every open connection at once, for a listener that stops.
    void CloseConnections();

  private:
    struct Connection {
        socket_t socket;
        std::string address;
        bool answering = false;
        std::chrono::steady_clock::time_point waitingSince;
        bool reserve = false;
    };

    bool process_and_close_socket(socket_t sock) override;
    // Registers a connection, closing another where a cap is reached; 0 when refused.
    uint64_t Admit(socket_t sock, const std::string& address);
    void Forget(std::map<uint64_t, Connection>::iterator connection);
    bool CloseOldestWaiting(const std::string* address);
    void Leave(uint64_t id);
    // Whether the connection is an ordinary one (not a reserve one).
    bool SetAnswering(uint64_t id, bool answering);
    // Waits for the next request's first byte, at most the keep-alive time.
    bool WaitForRequest(socket_t sock) const;

    ListenerLimits limits_;
    std::mutex mutex_;
    std::map<uint64_t, Connection> connections_;
    std::map<std::string, std::size_t> perAddress_;
    std::size_t reserved_ = 0;  // reserve connections open
    uint64_t nextId_ = 1;
};

}  // namespace velandrix::bridge

#endif
