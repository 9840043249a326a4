#include "receiving_line.h"

namespace velandrix::transport {

Result<Bytes> ReceivingLine::Read(Duration timeout, const StopFlag* stop) {
    if (!IsOpen()) {
        return ClosedError(name_);
    }
    if (!receiving_ && !received_ && !failure_) {
        receiving_ = true;
        StartReceive();
    }
    const Wait wait = loop_.RunUntil([this] { return received_ || failure_; }, timeout, stop);
    if (wait != Wait::kDone) {
        return WaitError(wait, name_, timeout);
    }
    if (failure_) {
        // Reported once: a refused datagram does not end a UDP line, and a closed stream says so
        // again on the next read.
        const Error error = ReadError(name_, *failure_);
        failure_.reset();
        return error;
    }
    Bytes bytes = std::move(*received_);
    received_.reset();
    lastPeer_ = std::move(receivedFrom_);
    return bytes;
}

void ReceivingLine::Received(const asio::error_code& error, const uint8_t* data, std::size_t size,
                             std::string from) {
    receiving_ = false;
    // A receive cancelled under a write that timed out: the next read starts another one, or
    // finds the line closed.
    if (error == asio::error::operation_aborted) {
        return;
    }
    if (error) {
        failure_ = error;
    } else {
        received_ = Bytes(data, data + size);
        receivedFrom_ = std::move(from);
    }
}

}  // namespace velandrix::transport
