#include "net/RequestGate.h"

namespace scribolta::net {

bool isBrowserOriginated(const Request& request) {
    return !request.headers.get("Origin").empty() || !request.headers.get("Sec-Fetch-Site").empty();
}

bool RequestCounter::allow(const std::string& address, std::int64_t unixSecond) {
    std::lock_guard lock(mu_);
    auto& c = counts_[address];
    // Saturates instead of wrapping: an address that keeps sending within
    // one second must stay refused.
    c.N = c.At == unixSecond ? (c.N < limitPerSecond + 1 ? c.N + 1 : c.N) : 1;
    c.At = unixSecond;
    std::uint32_t n = c.N;
    if (counts_.size() > pruneAbove)
        std::erase_if(counts_,
                      [&](const auto& e) { return unixSecond - e.second.At > pruneAfterSeconds; });
    return n <= limitPerSecond;
}

std::size_t RequestCounter::size() const {
    std::lock_guard lock(mu_);
    return counts_.size();
}

}  // namespace scribolta::net
