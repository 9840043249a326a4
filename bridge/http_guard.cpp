/*
 * Serves each HTTP connection on a worker thread while keeping the number of connections under
 * caps. BoundedPool hands an accepted socket to process_and_close_socket, where Admit registers
 * it, a loop lets httplib process requests over a DeadlineStream, and Leave and CloseSocket end
 * it. At a cap, Admit shuts down the socket that has waited longest, and that connection's own
 * worker unwinds and closes it. The maps and reserved_ are guarded by mutex_; openConnections
 * counts across listeners.
 */
#include "http_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace velandrix::bridge {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kStopCheck{100};
// Workers beyond the connection cap, for connections that arrive while those they closed
// unwind (a burst of connections closes as many others).
constexpr std::size_t kSpareWorkers = 8;

// Set by process_and_close_socket around its request loop. Handlers run on that same thread, so
// the static Answering() finds its connection without an argument.
thread_local GuardedServer* currentServer = nullptr;
thread_local uint64_t currentConnection = 0;
// True only while BoundedPool::enqueue runs a task on its caller's thread;
// process_and_close_socket then refuses, since serving there would hold up accepting.
thread_local bool refusing = false;

// Connections open across every listener of the process.
std::atomic<std::size_t> openConnections{0};

// Computed at the first call and kept. A limit of 1024 gives 1024 - 64 = 960; a limit of 100, not
// above 128, gives half, 50, so that the subtraction cannot underflow or leave next to nothing.
std::size_t DescriptorBudget() {
    static const std::size_t budget = [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return std::size_t{1024} - GuardedServer::kReservedDescriptors;
        }
        // Use what the system allows this process.
        if (limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            getrlimit(RLIMIT_NOFILE, &limit);
        }
        const std::size_t total =
            static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
        return total > 2 * GuardedServer::kReservedDescriptors
                   ? total - GuardedServer::kReservedDescriptors
                   : total / 2;
    }();
    return budget;
}

// Never below zero, because poll takes a negative timeout as no limit. Part milliseconds are cut
// off: 2.7 ms becomes 2.
int Milliseconds(Clock::duration duration) {
    return static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
}

// A signal restarts the wait with the full time. The result is also true for a hang-up or an
// error, which the recv or send that follows reports.
bool Poll(socket_t sock, short events, int milliseconds) {
    pollfd entry{sock, events, 0};
    int ready;
    do {
        ready = poll(&entry, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::string AddressText(const sockaddr_storage& address, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    return text;
}

std::string Endpoint(socket_t sock, bool peer, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                         : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    return got == 0 ? AddressText(address, port) : std::string();
}

void CloseSocket(socket_t sock) {
    shutdown(sock, SHUT_RDWR);
    close(sock);
}

// Runs on the accepting thread too, so the send must not block; MSG_NOSIGNAL keeps a peer that has
// closed from raising SIGPIPE.
void Refuse(socket_t sock) {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    CloseSocket(sock);
}

// A connection's socket for httplib's request reader and response writer: reads are buffered
// (the header reader asks for a byte at a time) and end at the request's deadline.
class DeadlineStream : public httplib::Stream {
  public:
    DeadlineStream(socket_t sock, std::chrono::microseconds readTimeout,
                   std::chrono::microseconds writeTimeout)
        : sock_(sock), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

    // Needed before the first read of each request: until then the deadline is the clock's epoch,
    // which counts as long past.
    void StartRequest(Clock::time_point deadline) { deadline_ = deadline; }

    bool is_readable() const override { return WaitReadable(); }
    bool is_writable() const override {
        if (!Poll(sock_, POLLOUT, Milliseconds(writeTimeout_))) {
            return false;
        }
        // A peer that has closed reads as an end of file.
        char byte;
        return !(Poll(sock_, POLLIN, 0) && recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0);
    }

    // Goes to the socket only once the buffer is used up, and may return less than `size`. -1 is a
    // timeout or an error, 0 the end of the stream.
    ssize_t read(char* ptr, size_t size) override {
        if (at_ == buffer_.size()) {
            if (!WaitReadable()) {
                return -1;
            }
            buffer_.resize(4096);
            const ssize_t got = recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (got <= 0) {
                buffer_.clear();
                at_ = 0;
                return got;
            }
            buffer_.resize(static_cast<std::size_t>(got));
            at_ = 0;
        }
        const std::size_t count = std::min(size, buffer_.size() - at_);
        std::memcpy(ptr, buffer_.data() + at_, count);
        at_ += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!Poll(sock_, POLLOUT, Milliseconds(writeTimeout_))) {
            return -1;
        }
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = Endpoint(sock_, true, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = Endpoint(sock_, false, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    // Buffered bytes count as readable even past the deadline. Otherwise the wait is the shorter
    // of the time left and the read timeout; the added millisecond makes up for the cut in
    // Milliseconds, so 0.4 ms left waits 1 ms, not zero.
    bool WaitReadable() const {
        if (at_ < buffer_.size()) {
            return true;
        }
        const Clock::duration left = deadline_ - Clock::now();
        return left > Clock::duration::zero() &&
               Poll(sock_, POLLIN, Milliseconds(std::min<Clock::duration>(left, readTimeout_)) + 1);
    }

    socket_t sock_;
    std::chrono::microseconds readTimeout_;
    std::chrono::microseconds writeTimeout_;
    Clock::time_point deadline_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
};

// Up to `workers` threads, started as connections come; a connection that finds none free waits
// in a queue as long, and beyond it is answered at once by the accepting thread (refused), so
// that accepted connections never pile up.
class BoundedPool : public httplib::TaskQueue {
  public:
    explicit BoundedPool(std::size_t workers) : limit_(workers) {}

    void enqueue(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // A worker that was notified but has not run yet still counts as idle, hence the
            // comparison with the queue: with one idle worker and one task queued, that worker is
            // spoken for and a new thread starts.
            if (tasks_.size() >= idle_ && threads_.size() < limit_) {
                tasks_.push_back(std::move(task));
                threads_.emplace_back([this] { Work(); });
                return;
            }
            // Waits for a worker whose connection a newcomer closed and that is unwinding: a
            // burst of connections closes as many others.
            if (tasks_.size() < idle_ + limit_) {
                tasks_.push_back(std::move(task));
                changed_.notify_one();
                return;
            }
        }
        refusing = true;
        task();
        refusing = false;
    }

    // Workers empty the queue before they end, so this returns only after the last connection is
    // done. The joins run without the lock, which the workers need to finish; enqueue must not run
    // at the same time, as it changes threads_.
    void shutdown() override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

  private:
    void Work() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            ++idle_;
            changed_.wait(hold, [this] { return !tasks_.empty() || ending_; });
            --idle_;
            if (tasks_.empty()) {
                return;
            }
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            hold.unlock();
            task();
            hold.lock();
        }
    }

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool ending_ = false;
};

}  // namespace

GuardedServer::GuardedServer(ListenerLimits limits) : limits_(limits) {
    // With a cap of 32 connections this makes 2 * 32 + 8 = 72 workers at most.
    const std::size_t workers = 2 * limits_.connections + kSpareWorkers;
    new_task_queue = [workers] { return new BoundedPool(workers); };
    set_keep_alive_max_count(1000);
}

int GuardedServer::Bind(const std::string& host, uint16_t port) {
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // httplib listens with a queue of 5: connections beyond it wait a second for their SYN to
    // be sent again. Listening again sets the queue's length.
    if (bound > 0) {
        ::listen(svr_sock_, SOMAXCONN);
    }
    return bound;
}

bool GuardedServer::Answering() {
    return currentServer == nullptr || currentServer->SetAnswering(currentConnection, true);
}

// Each worker sees its stream end, then leaves and closes the socket itself. Under the lock a
// listed socket is still open, because Leave removes it before the descriptor is closed.
void GuardedServer::CloseConnections() {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [id, connection] : connections_) {
        shutdown(connection.socket, SHUT_RDWR);
    }
}

// Needs mutex_ held and a connection that Admit counted, whose perAddress_ entry therefore exists.
// The iterator is invalid afterwards.
void GuardedServer::Forget(std::map<uint64_t, Connection>::iterator connection) {
    const auto address = perAddress_.find(connection->second.address);
    if (--address->second == 0) {
        perAddress_.erase(address);
    }
    reserved_ -= connection->second.reserve ? 1 : 0;
    openConnections.fetch_sub(1);
    connections_.erase(connection);
}

// Needs mutex_ held; a null `address` matches any. It looks only at this listener's connections,
// even when the process-wide budget has run out. waitingSince is not renewed by arriving bytes, so
// a request sent slowly keeps its age.
bool GuardedServer::CloseOldestWaiting(const std::string* address) {
    auto oldest = connections_.end();
    for (auto at = connections_.begin(); at != connections_.end(); ++at) {
        const Connection& connection = at->second;
        if (connection.answering || connection.reserve ||
            (address != nullptr && connection.address != *address)) {
            continue;
        }
        if (oldest == connections_.end() || connection.waitingSince < oldest->second.waitingSince) {
            oldest = at;
        }
    }
    if (oldest == connections_.end()) {
        return false;
    }
    // Its worker sees the end of the stream and closes the socket; it is no longer counted.
    shutdown(oldest->second.socket, SHUT_RDWR);
    Forget(oldest);
    return true;
}

uint64_t GuardedServer::Admit(socket_t sock, const std::string& address) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto fromAddress = perAddress_.find(address);
    // With a cap of 32 and 32 open, a newcomer closes the oldest waiting one and becomes the 32nd.
    // If all are answering, it is a reserve connection: 33 are open, and the next test is against
    // 32 + 1, so reserve connections use up no ordinary places. A newcomer that replaced one of
    // its own address has already made room in the listener's total.
    const bool full =
        (fromAddress != perAddress_.end() && fromAddress->second >= limits_.perAddress &&
         !CloseOldestWaiting(&address)) ||
        ((connections_.size() >= limits_.connections + reserved_ ||
          openConnections >= DescriptorBudget()) &&
         !CloseOldestWaiting(nullptr));
    if (full && reserved_ >= kReserveConnections) {
        return 0;
    }
    reserved_ += full ? 1 : 0;
    const uint64_t id = nextId_++;
    connections_[id] = Connection{sock, address, false, Clock::now(), full};
    ++perAddress_[address];
    openConnections.fetch_add(1);
    return id;
}

void GuardedServer::Leave(uint64_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = connections_.find(id);
    if (found != connections_.end()) {  // else closed for a newcomer, and no longer counted
        Forget(found);
    }
}

// Restarts the waiting time, so after an answer a connection is the youngest again. An id no
// longer listed gives true, like an ordinary connection.
bool GuardedServer::SetAnswering(uint64_t id, bool answering) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return true;
    }
    found->second.answering = answering;
    found->second.waitingSince = Clock::now();
    return !found->second.reserve;
}

// The end of the stream also polls as readable and gives true; process_request then finds it when
// it reads.
bool GuardedServer::WaitForRequest(socket_t sock) const {
    const Clock::time_point end = Clock::now() + limits_.keepAlive;
    while (is_running()) {
        const Clock::duration left = end - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        if (Poll(sock, POLLIN, Milliseconds(std::min<Clock::duration>(left, kStopCheck)))) {
            return true;
        }
    }
    return false;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    if (refusing) {
        Refuse(sock);
        return false;
    }
    int port = 0;
    const uint64_t id = Admit(sock, Endpoint(sock, true, port));
    if (id == 0) {
        Refuse(sock);
        return false;
    }
    // Answers leave at once: headers and body are separate writes.
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    currentServer = this;
    currentConnection = id;
    DeadlineStream stream(
        sock,
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
        std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
    bool served = true;
    // On the last round `left == 1` tells httplib that the connection is to close. The deadline is
    // set after the wait, so idle time does not count against requestTime.
    for (std::size_t left = keep_alive_max_count_; served && left > 0 && WaitForRequest(sock);
         --left) {
        stream.StartRequest(Clock::now() + limits_.requestTime);
        bool closed = false;
        served = process_request(stream, left == 1, closed, nullptr);
        // A reserve connection carries one request.
        if (!SetAnswering(id, false) || closed) {
            break;
        }
    }
    currentServer = nullptr;
    currentConnection = 0;
    // Leave must come before CloseSocket: a closed descriptor's number can go to a new connection,
    // and an entry still listed would let CloseOldestWaiting or CloseConnections shut that one
    // down.
    Leave(id);
    CloseSocket(sock);
    return served;
}

}  // namespace velandrix::bridge
