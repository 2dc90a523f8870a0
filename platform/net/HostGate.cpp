/*
 * Keeps a count and a waiting line per host: Enter counts a transfer in or queues it, Leave passes
 * the place on or frees it, and Withdraw touches the line but not the count.
 */
#include "platform/net/HostGate.h"

#include <algorithm>
#include <utility>

namespace platform {

bool HostGate::Enter(const QString& host, const void* who, Admit admitLater) {
    Host& entry = hosts_[host];
    if (limit_ > 0 && entry.inside >= limit_) {
        entry.waiting.push_back({who, std::move(admitLater)});
        return false;
    }
    ++entry.inside;
    return true;
}

void HostGate::Leave(const QString& host) {
    const auto found = hosts_.find(host);
    if (found == hosts_.end()) {
        return;
    }
    Host& entry = *found;
    // The place goes straight to the next in line, so a newcomer cannot take it first.
    if (!entry.waiting.empty() && (limit_ <= 0 || entry.inside <= limit_)) {
        // The count stays: with limit 2 and both places taken, inside remains 2 as the waiter
        // replaces the leaver. The callback runs last, as it may use the gate again.
        Admit admit = std::move(entry.waiting.front().admit);
        entry.waiting.pop_front();
        admit();
        return;
    }
    if (--entry.inside <= 0 && entry.waiting.empty()) {
        hosts_.erase(found);
    }
}

void HostGate::Withdraw(const void* who) {
    for (Host& entry : hosts_) {
        std::erase_if(entry.waiting, [who](const Waiter& waiter) { return waiter.who == who; });
    }
}

}  // namespace platform
