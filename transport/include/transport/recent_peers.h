// What a listener keeps of each peer that has spoken to it (a UDP sender's address, a VISCA over
// IP controller's sequence number), by the peer's name: at most kRecentPeers of them, the one
// heard from longest ago forgotten first, so that any number of senders takes bounded memory.
#ifndef VELANDRIX_TRANSPORT_RECENT_PEERS_H
#define VELANDRIX_TRANSPORT_RECENT_PEERS_H

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace velandrix::transport {

constexpr std::size_t kRecentPeers = 1024;

template <class Value>
class RecentPeers {
  public:
    explicit RecentPeers(std::size_t capacity = kRecentPeers) : capacity_(capacity) {}

    // Keeps `value` for `peer`, now the most recent.
    void Note(const std::string& peer, Value value) {
        const auto found = index_.find(peer);
        if (found != index_.end()) {
            order_.erase(found->second);
            index_.erase(found);
        }
        order_.emplace_front(peer, std::move(value));
        index_.emplace(peer, order_.begin());
        if (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }
    // What is kept for `peer`, or nullptr when it never spoke or was forgotten.
    const Value* Find(const std::string& peer) const {
        const auto found = index_.find(peer);
        return found == index_.end() ? nullptr : &found->second->second;
    }
    std::size_t Size() const { return order_.size(); }

  private:
    using Entries = std::list<std::pair<std::string, Value>>;

    std::size_t capacity_;
    Entries order_;  // the most recent first
    std::unordered_map<std::string, typename Entries::iterator> index_;
};

}  // namespace velandrix::transport

#endif
