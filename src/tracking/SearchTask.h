#pragma once
// The background half of the tracking loop: locating each view's remembered
// content in its fresh frame. It touches no view; it only reads the jobs,
// whose frames and anchors nobody changes any more.

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "tracking/TrackedView.h"

namespace scribolta::tracking {

inline constexpr std::chrono::milliseconds kWideBudget{100};

enum class Pass : bool { Narrow, Wide };

// Narrow searches of every job in order; on a wide pass, the jobs not found
// narrowly are searched again across the whole frame, starting at
// `wideCursor`, for as long as the budget lasts.
std::vector<trackResult> runSearches(const std::vector<job>& jobs, Pass pass,
                                     std::size_t wideCursor);

// Starts one background search at a time.
class SearchLauncher {
  public:
    virtual ~SearchLauncher() = default;
    virtual void launch(std::function<void(std::stop_token)> task) = 0;
};

// A thread per search; the previous one has already handed over its results
// when the next starts, so joining it waits for nothing.
class ThreadLauncher final : public SearchLauncher {
  public:
    void launch(std::function<void(std::stop_token)> task) override {
        worker_ = std::jthread(std::move(task));
    }

  private:
    std::jthread worker_;
};

}  // namespace scribolta::tracking
