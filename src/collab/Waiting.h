#pragma once
// The pause between two rounds of a panel loop.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace scribolta::collab {

// Sleeps for d; false when the stop came first.
inline bool waitFor(std::stop_token stop, std::chrono::milliseconds d) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace scribolta::collab
