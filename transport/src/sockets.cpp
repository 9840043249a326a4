/*
 * Opens TCP and UDP lines, both those that call out and those that listen. Each opener at the end
 * builds a line, lets it resolve its address and set up its socket, and hands it out only when
 * that worked. Three of the lines rest on ReceivingLine and its single pending receive; the TCP
 * server keeps an accept and a read per peer going and queues what arrives. Handlers run only
 * while a call such as Read or Write runs the line's loop, so one thread at a time must use a
 * line.
 */
#include "transport/sockets.h"

#include <deque>
#include <list>

#include "errors.h"
#include "receiving_line.h"
#include "transport/recent_peers.h"

namespace velandrix::transport {
namespace {

using asio::ip::tcp;
using asio::ip::udp;

// The largest datagram that UDP carries.
constexpr std::size_t kDatagramSize = 65536;

template <typename AsioEndpoint>
Endpoint ToEndpoint(const AsioEndpoint& endpoint) {
    return Endpoint{endpoint.address().to_string(), endpoint.port()};
}

template <typename AsioEndpoint>
std::string PeerName(const AsioEndpoint& endpoint) {
    return ToString(ToEndpoint(endpoint));
}

Error HostError(const std::string& host, const asio::error_code& error) {
    if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again ||
        error == asio::error::no_data) {
        return Error{ErrorKind::kHostNotFound, "host " + host + " not found"};
    }
    return Error{ErrorKind::kHostNotFound, "cannot find host " + host + ": " + Reason(error)};
}

// The addresses of `endpoint`; `passive` for an address to listen on.
template <typename Protocol>
Result<typename Protocol::resolver::results_type> Resolve(asio::io_context& io,
                                                          const Endpoint& endpoint, bool passive) {
    typename Protocol::resolver resolver(io);
    const auto flags = passive ? Protocol::resolver::passive | Protocol::resolver::numeric_service
                               : Protocol::resolver::numeric_service;
    asio::error_code error;
    // Blocks until the resolver answers, before the timeout of a TCP connect begins to count.
    // Success brings at least one address, which lets the listeners take the first without a
    // check.
    auto addresses = resolver.resolve(endpoint.host, std::to_string(endpoint.port), flags, error);
    if (error) {
        return HostError(endpoint.host, error);
    }
    return addresses;
}

Error NoPeerError(const std::string& listener, const std::string& peer) {
    if (peer.empty()) {
        return Error{ErrorKind::kNoPeer, "nobody has spoken to " + listener + " yet"};
    }
    return Error{ErrorKind::kNoPeer, "no peer " + peer + " on " + listener};
}

// Opens `socket` for `at` and binds it. A TCP listener reuses the address, so that it can
// start again while the connections of the one before wait out their end; a UDP socket does
// not, since two of them would then share the port.
template <typename Socket, typename AsioEndpoint>
Result<void> Bind(Socket& socket, const AsioEndpoint& at, bool reuseAddress) {
    // Each step runs only if those before it worked, so `error` keeps the first failure. The
    // option must come between open and bind: it needs an open socket, and bind is what looks at
    // it.
    asio::error_code error;
    socket.open(at.protocol(), error);
    if (!error && reuseAddress) {
        socket.set_option(typename Socket::reuse_address(true), error);
    }
    if (!error) {
        socket.bind(at, error);
    }
    if (error) {
        return SystemError("listen on " + PeerName(at), error);
    }
    return {};
}

class TcpClientLine final : public StreamLine<tcp::socket> {
  public:
    explicit TcpClientLine(std::string name) : StreamLine(std::move(name)) {}

    Result<void> Connect(const Endpoint& to, Duration timeout) {
        auto addresses = Resolve<tcp>(loop_.Context(), to, false);
        if (!addresses) {
            return addresses.GetError();
        }
        // A close, not a cancel: a cancelled connect would go on to the next address.
        const std::optional<asio::error_code> outcome = loop_.Complete(
            [this, &addresses](auto handler) {
                // Tries the addresses in turn until one connects; when none does, the error is
                // that of the last one tried.
                asio::async_connect(stream_, addresses.Value(), handler);
            },
            [this] { Close(); }, timeout);
        if (!outcome) {
            Close();
            return Error{ErrorKind::kTimeout, "cannot connect to " + Name() +
                                                  ": no answer within " + Milliseconds(timeout)};
        }
        if (*outcome == asio::error::connection_refused) {
            return Error{ErrorKind::kRefused,
                         "cannot connect to " + Name() + ": connection refused"};
        }
        if (*outcome) {
            return SystemError("connect to " + Name(), *outcome);
        }
        // Camera commands are a few bytes each: send them at once.
        asio::error_code ignored;
        stream_.set_option(tcp::no_delay(true), ignored);
        return {};
    }
};

class UdpClientLine final : public ReceivingLine {
  public:
    explicit UdpClientLine(std::string name)
        : ReceivingLine(std::move(name)), socket_(loop_.Context()) {}

    Result<void> Connect(const Endpoint& to) {
        auto addresses = Resolve<udp>(loop_.Context(), to, false);
        if (!addresses) {
            return addresses.GetError();
        }
        asio::error_code error;
        // For UDP this only fixes the peer and sends nothing: it needs no timeout, and success
        // does not mean that anybody listens there. A refusal can show up later, as the error of a
        // read or a write.
        asio::connect(socket_, addresses.Value(), error);
        if (error) {
            return SystemError("connect to " + Name(), error);
        }
        return {};
    }

    Result<void> Write(const Bytes& bytes, Duration timeout) override {
        // The buffer only points into `bytes`, which works because WriteWithin returns after the
        // handler has run, even on a timeout.
        return WriteWithin(
            [this, &bytes](auto handler) { socket_.async_send(asio::buffer(bytes), handler); },
            timeout);
    }
    void Close() override {
        asio::error_code ignored;
        socket_.close(ignored);
    }

  private:
    bool IsOpen() const override { return socket_.is_open(); }
    void StartReceive() override {
        socket_.async_receive(asio::buffer(buffer_),
                              [this](const asio::error_code& error, std::size_t size) {
                                  Received(error, buffer_.data(), size);
                              });
    }
    void CancelAll() override {
        asio::error_code ignored;
        socket_.cancel(ignored);
    }

    udp::socket socket_;
    std::array<uint8_t, kDatagramSize> buffer_{};
};

// Serves every peer through one unconnected socket. A peer is known only from a datagram it sent:
// its address is noted under its name on arrival, and WriteTo looks it up there.
class UdpListenerLine final : public ReceivingLine, public ListeningLine {
  public:
    UdpListenerLine() : ReceivingLine(std::string()), socket_(loop_.Context()) {}

    Result<void> Listen(const Endpoint& at) {
        auto addresses = Resolve<udp>(loop_.Context(), at, true);
        if (!addresses) {
            return addresses.GetError();
        }
        Result<void> bound = Bind(socket_, addresses->begin()->endpoint(), false);
        if (bound) {
            // The name is taken from the bound socket, since for port 0 the system picks the port
            // at bind.
            Rename(ToString(LocalEndpoint()));
        }
        return bound;
    }

    std::string LastPeer() const override { return PeerOfLastRead(); }
    Endpoint LocalEndpoint() const override {
        asio::error_code ignored;
        return ToEndpoint(socket_.local_endpoint(ignored));
    }

    Result<void> Write(const Bytes& bytes, Duration timeout) override {
        // Answers the peer whose bytes Read returned last, not the one heard last: if B's datagram
        // arrives after Read returned A's, the write still goes to A.
        return WriteTo(PeerOfLastRead(), bytes, timeout);
    }
    Result<void> WriteTo(const std::string& peer, const Bytes& bytes, Duration timeout) override {
        const udp::endpoint* found = peers_.Find(peer);
        if (found == nullptr) {
            return NoPeerError(Name(), peer);
        }
        // Copied, because a receive may finish while the write runs the loop, and its Note changes
        // peers_, which `found` points into.
        const udp::endpoint to = *found;
        return WriteWithin(
            [this, &bytes, &to](auto handler) {
                socket_.async_send_to(asio::buffer(bytes), to, handler);
            },
            timeout);
    }
    void Close() override {
        asio::error_code ignored;
        socket_.close(ignored);
    }

  private:
    bool IsOpen() const override { return socket_.is_open(); }
    void StartReceive() override {
        socket_.async_receive_from(asio::buffer(buffer_), sender_,
                                   [this](const asio::error_code& error, std::size_t size) {
                                       const std::string from = PeerName(sender_);
                                       // After an error sender_ may still hold an earlier sender,
                                       // so nothing is noted.
                                       if (!error) {
                                           peers_.Note(from, sender_);
                                       }
                                       Received(error, buffer_.data(), size, from);
                                   });
    }
    void CancelAll() override {
        asio::error_code ignored;
        socket_.cancel(ignored);
    }

    udp::socket socket_;
    udp::endpoint sender_;
    RecentPeers<udp::endpoint> peers_;  // who has spoken, by name
    std::array<uint8_t, kDatagramSize> buffer_{};
};

// Accepts peers and reads from all of them whenever the line runs; what they send waits in
// arrival order for the reads. Each peer is shared with its pending handlers, so that it may
// leave the list at any time.
class TcpServerLine final : public ListeningLine {
  public:
    TcpServerLine() : acceptor_(loop_.Context()) {}

    Result<void> Listen(const Endpoint& at) {
        auto addresses = Resolve<tcp>(loop_.Context(), at, true);
        if (!addresses) {
            return addresses.GetError();
        }
        Result<void> bound = Bind(acceptor_, addresses->begin()->endpoint(), true);
        if (!bound) {
            return bound;
        }
        asio::error_code error;
        // Peers that connect while no call runs the loop wait in the system's queue, made as long
        // as it allows.
        acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error) {
            return SystemError("listen on " + ToString(at), error);
        }
        name_ = ToString(LocalEndpoint());
        StartAccept();
        return {};
    }

    Result<Bytes> Read(Duration timeout, const StopFlag* stop) override {
        if (!acceptor_.is_open()) {
            return ClosedError(name_);
        }
        // Accepts and reads of all peers go on during this wait. A peer that leaves does not end
        // it: unlike a ReceivingLine, the server reports no failure of a single peer here.
        const Wait wait = loop_.RunUntil([this] { return !arrivals_.empty(); }, timeout, stop);
        if (wait != Wait::kDone) {
            return WaitError(wait, name_, timeout);
        }
        Arrival arrival = std::move(arrivals_.front());
        arrivals_.pop_front();
        // Bytes of a peer that has left are still returned, but a Write after them then gives
        // kNoPeer.
        lastPeer_ = std::move(arrival.peer);
        return std::move(arrival.bytes);
    }

    Result<void> Write(const Bytes& bytes, Duration timeout) override {
        return WriteTo(lastPeer_, bytes, timeout);
    }

    Result<void> WriteTo(const std::string& name, const Bytes& bytes, Duration timeout) override {
        if (!acceptor_.is_open()) {
            return ClosedError(name_);
        }
        // An owning pointer, since a handler run during the write may drop the peer from the list
        // while its socket and name are still in use.
        const std::shared_ptr<Peer> peer = FindPeer(name);
        if (!peer) {
            return NoPeerError(name_, name);
        }
        const std::optional<asio::error_code> outcome = loop_.Complete(
            [&peer, &bytes](auto handler) {
                asio::async_write(peer->socket, asio::buffer(bytes), handler);
            },
            [&peer] {
                asio::error_code ignored;
                peer->socket.cancel(ignored);
            },
            timeout);
        if (!outcome) {
            // Part of the bytes may have gone, and whatever followed would be read as their rest,
            // so the connection is given up. The listener and its other peers go on.
            Drop(*peer);
            return Error{ErrorKind::kTimeout, "cannot write to " + peer->name + " within " +
                                                  Milliseconds(timeout) + "; it is dropped"};
        }
        if (*outcome) {
            Drop(*peer);
            return WriteError(peer->name, *outcome);
        }
        return {};
    }

    // Discards the bytes not yet read, too. Pending handlers keep their peers alive until they
    // have run or are destroyed with the loop.
    void Close() override {
        asio::error_code ignored;
        acceptor_.close(ignored);
        for (const std::shared_ptr<Peer>& peer : peers_) {
            peer->socket.close(ignored);
        }
        peers_.clear();
        arrivals_.clear();
    }

    std::string Name() const override { return name_; }
    std::string LastPeer() const override { return lastPeer_; }
    Endpoint LocalEndpoint() const override {
        asio::error_code ignored;
        return ToEndpoint(acceptor_.local_endpoint(ignored));
    }

  private:
    // Lives behind a shared_ptr and stays in place, because a pending read writes into its buffer.
    // The buffer is per peer since reads of several peers are pending at once.
    struct Peer {
        Peer(tcp::socket connected, std::string peerName)
            : socket(std::move(connected)), name(std::move(peerName)) {}
        tcp::socket socket;
        std::string name;
        std::array<uint8_t, 4096> buffer{};
    };
    // Carries the peer's name rather than a pointer, so that it can wait on after the peer is
    // dropped.
    struct Arrival {
        std::string peer;
        Bytes bytes;
    };

    void StartAccept() {
        // The handler starts the next accept itself, which keeps one pending. This is no
        // recursion: async_accept returns at once and the loop calls the handler later.
        acceptor_.async_accept([this](const asio::error_code& error, tcp::socket socket) {
            // An accept may have succeeded just before Close with its handler still queued, hence
            // the look at the acceptor besides the error; the new socket then closes as it goes
            // out of scope.
            if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
                return;
            }
            if (!error) {
                asio::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                // Asked before the socket moves into the Peer, since a moved-from socket has no
                // remote end.
                const std::string name = PeerName(socket.remote_endpoint(ignored));
                peers_.push_back(std::make_shared<Peer>(std::move(socket), name));
                StartReading(peers_.back());
            }
            StartAccept();
        });
    }

    void StartReading(const std::shared_ptr<Peer>& peer) {
        peer->socket.async_read_some(
            asio::buffer(peer->buffer),
            [this, peer](const asio::error_code& error, std::size_t size) {
                // The peer closing its end comes here too, as an end-of-file error. What it sent
                // before stays in arrivals_.
                if (error) {
                    Drop(*peer);
                    return;
                }
                // Copied before the next read reuses the buffer. TCP keeps no message bounds:
                // 10000 bytes sent at once make at least three arrivals, as the buffer holds 4096.
                arrivals_.push_back(
                    {peer->name, Bytes(peer->buffer.data(), peer->buffer.data() + size)});
                StartReading(peer);
            });
    }

    std::shared_ptr<Peer> FindPeer(const std::string& name) const {
        for (const std::shared_ptr<Peer>& peer : peers_) {
            if (peer->name == name) {
                return peer;
            }
        }
        return nullptr;
    }

    // The caller must hold a shared_ptr of its own, since removal from the list may release the
    // last other one while `peer` is in use. Closing also ends the peer's pending read, whose
    // handler comes here again and finds nothing listed.
    void Drop(Peer& peer) {
        asio::error_code ignored;
        peer.socket.close(ignored);
        peers_.remove_if(
            [&peer](const std::shared_ptr<Peer>& listed) { return listed.get() == &peer; });
    }

    EventLoop loop_;  // first, so that it is destroyed last, with the handlers it holds
    tcp::acceptor acceptor_;
    std::string name_;
    std::list<std::shared_ptr<Peer>> peers_;
    std::deque<Arrival> arrivals_;
    std::string lastPeer_;
};

// The line once `opened` says it is open; otherwise why it is not.
template <class Base, class LineType>
Result<std::unique_ptr<Base>> OpenedLine(std::unique_ptr<LineType> line, Result<void> opened) {
    // A line that failed to open is destroyed on return, which closes its socket.
    if (!opened) {
        return opened.GetError();
    }
    return std::unique_ptr<Base>(std::move(line));
}

}  // namespace

Result<std::unique_ptr<Line>> ConnectTcp(const Endpoint& to, Duration timeout) {
    auto line = std::make_unique<TcpClientLine>(ToString(to));
    Result<void> connected = line->Connect(to, timeout);
    return OpenedLine<Line>(std::move(line), std::move(connected));
}

Result<std::unique_ptr<ListeningLine>> ListenTcp(const Endpoint& at) {
    auto line = std::make_unique<TcpServerLine>();
    Result<void> listening = line->Listen(at);
    return OpenedLine<ListeningLine>(std::move(line), std::move(listening));
}

Result<std::unique_ptr<Line>> ConnectUdp(const Endpoint& to) {
    auto line = std::make_unique<UdpClientLine>(ToString(to));
    Result<void> connected = line->Connect(to);
    return OpenedLine<Line>(std::move(line), std::move(connected));
}

Result<std::unique_ptr<ListeningLine>> ListenUdp(const Endpoint& at) {
    auto line = std::make_unique<UdpListenerLine>();
    Result<void> listening = line->Listen(at);
    return OpenedLine<ListeningLine>(std::move(line), std::move(listening));
}

}  // namespace velandrix::transport
