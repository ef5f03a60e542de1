#pragma once
// Work that background tasks hand to the UI thread: a queue of at most 128
// jobs, drained by the UI thread when it is woken. post() never waits;
// sync() waits at most a second to queue its job and five for the result.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

#include "base/Error.h"

namespace scribolta::sharedview {

inline constexpr std::string_view noInterfaceText = "Interfaccia non disponibile";
inline constexpr std::string_view busyText = "Scribolta è occupato";
inline constexpr std::string_view noResultText = "Interfaccia occupata; riprova";

class JobQueue {
  public:
    using Job = std::function<void()>;
    static constexpr std::size_t capacity = 128;

    // wake asks the UI thread to call drain() soon; any thread calls it.
    explicit JobQueue(std::function<void()> wake,
                      std::chrono::milliseconds queueWait = std::chrono::seconds(1),
                      std::chrono::milliseconds resultWait = std::chrono::seconds(5));

    // Queues the job and wakes the UI thread; a full queue drops the job.
    void post(Job job);
    // Runs the job on the UI thread and returns its result. Never from the
    // UI thread, which would wait for itself. A job whose result came too
    // late stays queued and still runs; it never blocks the UI thread.
    Result<void> sync(std::function<Result<void>()> job);
    // The UI thread: runs every queued job, until the queue is empty.
    void drain();

  private:
    bool push(Job job, std::chrono::milliseconds wait);

    std::function<void()> wake_;
    const std::chrono::milliseconds queueWait_;
    const std::chrono::milliseconds resultWait_;
    std::mutex mu_;
    std::condition_variable roomFreed_;
    std::deque<Job> jobs_;
};

}  // namespace scribolta::sharedview
