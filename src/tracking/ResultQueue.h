#pragma once
// Hands one list of search results from the background task to the UI
// thread. Holding one list at most keeps a slow UI thread from piling up
// stale answers: the task waits until the last list was taken.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "tracking/TrackedView.h"

namespace scribolta::tracking {

class ResultQueue {
  public:
    // Waits while a list is held; false when stopped first.
    bool push(std::vector<trackResult> results, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        if (!room_.wait(lock, stop, [&] { return !held_.has_value(); })) return false;
        held_ = std::move(results);
        return true;
    }
    std::optional<std::vector<trackResult>> tryPop() {
        std::scoped_lock lock(mutex_);
        auto out = std::move(held_);
        held_.reset();
        room_.notify_all();
        return out;
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any room_;
    std::optional<std::vector<trackResult>> held_;
};

}  // namespace scribolta::tracking
