#include "transport/signal_stop.h"

#include <asio.hpp>
#include <thread>

namespace velandrix::transport {

struct SignalStop::Watch {
    asio::io_context io{1};
    asio::signal_set signals{io};
    std::thread thread;
};

SignalStop::SignalStop(std::initializer_list<int> signals) : watch_(std::make_unique<Watch>()) {
    for (const int signal : signals) {
        asio::error_code ignored;  // a signal that cannot be caught keeps its handling
        watch_->signals.add(signal, ignored);
    }
    watch_->signals.async_wait([this](const asio::error_code& error, int signal) {
        if (!error) {
            signal_.store(signal);
            flag_.Raise();
            // A second Ctrl-C ends a program that does not stop.
            asio::error_code ignored;
            watch_->signals.clear(ignored);
        }
    });
    watch_->thread = std::thread([this] { watch_->io.run(); });
}

SignalStop::~SignalStop() {
    watch_->io.stop();
    watch_->thread.join();
}

}  // namespace velandrix::transport
