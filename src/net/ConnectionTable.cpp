/*
 * Counts a server's connections under one mutex. admit hands out a slot when both limits allow it,
 * attach later ties the slot to its connection by weak pointer, and release drops the slot and its
 * address count. The peak of open connections is tracked so that a large drop triggers afterBurst
 * once.
 */
#include "net/ConnectionTable.h"

#include <algorithm>

namespace scribolta::net::detail {

ConnectionTable::ConnectionTable(Limits limits, std::size_t burst, std::function<void()> afterBurst)
    : limits_(limits), burst_(burst), afterBurst_(std::move(afterBurst)) {}

std::optional<std::uint64_t> ConnectionTable::admit(const std::string& address) {
    std::lock_guard lock(mu_);
    if (entries_.size() >= limits_.total) return std::nullopt;
    auto& fromAddress = perAddress_[address];
    if (fromAddress >= limits_.perAddress) {
        // operator[] has just added a zero count, and it is removed so that a per-address limit of
        // 0 leaves no empty entries.
        if (fromAddress == 0) perAddress_.erase(address);
        return std::nullopt;
    }
    ++fromAddress;
    // Slots come from a counter that only grows, so a released slot is not handed out again.
    auto slot = next_++;
    entries_.emplace(slot, Entry{address, {}});
    peak_ = std::max(peak_, entries_.size());
    return slot;
}

void ConnectionTable::attach(std::uint64_t slot, std::weak_ptr<Closable> connection) {
    std::lock_guard lock(mu_);
    if (auto it = entries_.find(slot); it != entries_.end())
        it->second.connection = std::move(connection);
}

void ConnectionTable::release(std::uint64_t slot) {
    bool burstOver = false;
    {
        std::lock_guard lock(mu_);
        auto it = entries_.find(slot);
        if (it == entries_.end()) return;
        auto count = perAddress_.find(it->second.address);
        if (count != perAddress_.end() && --count->second == 0) perAddress_.erase(count);
        entries_.erase(it);
        const auto open = entries_.size();
        // With burst 100 and a peak of 300, closing down to 150 gives 300 >= 250 and 150 <= 150,
        // so the peak resets to 150 and the callback runs once.
        if (peak_ >= open + burst_ && open <= peak_ / 2) {
            peak_ = open;
            burstOver = true;
        }
    }
    // The callback runs after the lock is dropped, so it may call back into the table.
    if (burstOver && afterBurst_) afterBurst_();
}

std::vector<std::shared_ptr<Closable>> ConnectionTable::open() const {
    std::vector<std::shared_ptr<Closable>> out;
    std::lock_guard lock(mu_);
    // Expired connections are skipped; the shared pointers let callers close each one without
    // holding the lock.
    for (const auto& [slot, entry] : entries_)
        if (auto c = entry.connection.lock()) out.push_back(std::move(c));
    return out;
}

std::size_t ConnectionTable::size() const {
    std::lock_guard lock(mu_);
    return entries_.size();
}

}  // namespace scribolta::net::detail
