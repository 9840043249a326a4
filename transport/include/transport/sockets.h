// TCP and UDP lines: a client connected to one HOST:PORT, or a listener that serves the peers
// that come to it (a camera simulator, a monitor).
//
// Errors, one line each:
//   host nosuch.invalid not found                                   (kHostNotFound)
//   cannot connect to 127.0.0.1:9: connection refused               (kRefused)
//   cannot connect to 127.0.0.1:9: no answer within 2000 ms         (kTimeout)
//   cannot listen on 127.0.0.1:80: permission denied                (kSystem)
//   127.0.0.1:9 refused the datagram: nothing listens there         (kRefused, a UDP read)
//   127.0.0.1:9 closed the connection                               (kClosed, a TCP read)
//   nobody has spoken to 127.0.0.1:5000 yet                         (kNoPeer, a listener's write)
// Host names are looked up by the system's resolver before the timeouts start; that lookup is
// bounded by the resolver's own time limits, not by the line's.
#ifndef VELANDRIX_TRANSPORT_SOCKETS_H
#define VELANDRIX_TRANSPORT_SOCKETS_H

#include <memory>
#include <string>

#include "transport/endpoint.h"
#include "transport/line.h"

namespace velandrix::transport {

// A line that listens: a read returns what any peer sent (LastPeer() says who; it is empty
// until a read has returned bytes) and a write goes to the peer of the last read.
class ListeningLine : public virtual Line {
  public:
    // Where it listens, with the port that the system picked when port 0 was asked for.
    virtual Endpoint LocalEndpoint() const = 0;

    // Writes to `peer`, named as LastPeer() named it after a read; for a simulator that answers
    // one controller while another speaks. kNoPeer when no such peer has spoken (or it left).
    virtual Result<void> WriteTo(const std::string& peer, const Bytes& bytes, Duration timeout) = 0;
};

// A TCP connection, made within `timeout`.
Result<std::unique_ptr<Line>> ConnectTcp(const Endpoint& to, Duration timeout);

// Listens on `at` and accepts every peer that connects, while the line reads or writes. A read
// returns the bytes of one peer; a peer that closes its connection is dropped without a word,
// and a write to a peer that takes too long drops that peer, not the listener.
Result<std::unique_ptr<ListeningLine>> ListenTcp(const Endpoint& at);

// A UDP socket connected to `to`: reads return the datagrams that `to` sends, one at a time.
Result<std::unique_ptr<Line>> ConnectUdp(const Endpoint& to);

// A UDP socket bound to `at`: reads return the datagrams of any peer, one at a time.
Result<std::unique_ptr<ListeningLine>> ListenUdp(const Endpoint& at);

}  // namespace velandrix::transport

#endif
