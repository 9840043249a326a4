// The lines that read one thing at a time: a stream (serial port, pseudo-terminal, TCP
// connection) or a UDP socket. A receive, once started, stays pending across reads that time
// out, so that no byte is lost between them; it ends in what the next read returns.
#ifndef VELANDRIX_TRANSPORT_RECEIVING_LINE_H
#define VELANDRIX_TRANSPORT_RECEIVING_LINE_H

#include <array>
#include <asio.hpp>
#include <optional>
#include <string>

#include "errors.h"
#include "event_loop.h"
#include "transport/line.h"

namespace velandrix::transport {

class ReceivingLine : public virtual Line {
  public:
    Result<Bytes> Read(Duration timeout, const StopFlag* stop) override;
    std::string Name() const override { return name_; }
    std::string LastPeer() const override { return lastPeer_.empty() ? name_ : lastPeer_; }

  protected:
    explicit ReceivingLine(std::string name) : name_(std::move(name)) {}

    // For a listener, whose name is known once it is bound.
    void Rename(std::string name) { name_ = std::move(name); }
    // The peer of the bytes that the last read returned; empty when none had one.
    const std::string& PeerOfLastRead() const { return lastPeer_; }

    virtual bool IsOpen() const = 0;
    // Starts one receive whose handler calls Received.
    virtual void StartReceive() = 0;
    // Cancels every operation of the line, which stays open.
    virtual void CancelAll() = 0;

    // Ends a receive; `from` names the peer the bytes came from, for a listener.
    void Received(const asio::error_code& error, const uint8_t* data, std::size_t size,
                  std::string from = {});

    // Runs a write started by start(handler) within `timeout`; closes the line when it times
    // out, since part of the bytes may have gone.
    template <typename Start>
    Result<void> WriteWithin(Start start, Duration timeout) {
        if (!IsOpen()) {
            return ClosedError(name_);
        }
        const std::optional<asio::error_code> outcome = loop_.Complete(
            start, [this] { CancelAll(); }, timeout);
        if (!outcome) {
            Close();
            return WriteTimeoutError(name_, timeout);
        }
        if (*outcome) {
            return WriteError(name_, *outcome);
        }
        return {};
    }

    EventLoop loop_;

  private:
    std::string name_;
    bool receiving_ = false;
    std::optional<Bytes> received_;
    std::string receivedFrom_;
    std::string lastPeer_;  // the peer of the bytes that the last read returned
    std::optional<asio::error_code> failure_;
};

// A stream: serial port, pseudo-terminal master, TCP socket.
template <typename Stream>
class StreamLine : public ReceivingLine {
  public:
    Result<void> Write(const Bytes& bytes, Duration timeout) override {
        return WriteWithin(
            [this, &bytes](auto handler) {
                asio::async_write(stream_, asio::buffer(bytes), handler);
            },
            timeout);
    }
    void Close() override {
        asio::error_code ignored;
        stream_.close(ignored);
    }

  protected:
    explicit StreamLine(std::string name)
        : ReceivingLine(std::move(name)), stream_(loop_.Context()) {}

    bool IsOpen() const override { return stream_.is_open(); }
    void StartReceive() override {
        stream_.async_read_some(asio::buffer(buffer_),
                                [this](const asio::error_code& error, std::size_t size) {
                                    Received(error, buffer_.data(), size);
                                });
    }
    void CancelAll() override {
        asio::error_code ignored;
        stream_.cancel(ignored);
    }

    Stream stream_;

  private:
    std::array<uint8_t, 4096> buffer_{};
};

}  // namespace velandrix::transport

#endif
