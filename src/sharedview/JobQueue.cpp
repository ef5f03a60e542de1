/*
 * A bounded queue that background threads fill and the UI thread empties. push() waits on
 * roomFreed_ under mu_ for space, then calls wake_ after releasing the lock. drain() pops one job
 * at a time and runs it unlocked. sync() wraps its job so the result lands in a shared slot that
 * the caller waits on.
 */
#include "sharedview/JobQueue.h"

#include <memory>
#include <optional>

namespace scribolta::sharedview {

JobQueue::JobQueue(std::function<void()> wake, std::chrono::milliseconds queueWait,
                   std::chrono::milliseconds resultWait)
    : wake_(std::move(wake)), queueWait_(queueWait), resultWait_(resultWait) {}

bool JobQueue::push(Job job, std::chrono::milliseconds wait) {
    {
        std::unique_lock lock(mu_);
        // With the zero wait that post() uses, a full queue returns false at once; otherwise the
        // predicate is rechecked each time drain() frees a place.
        if (!roomFreed_.wait_for(lock, wait, [&] { return jobs_.size() < capacity; })) return false;
        jobs_.push_back(std::move(job));
    }
    if (wake_) wake_();
    return true;
}

void JobQueue::post(Job job) {
    (void)push(std::move(job), std::chrono::milliseconds(0));
}

Result<void> JobQueue::sync(std::function<Result<void>()> job) {
    // Room for the one result, so that a job that finishes after the caller
    // gave up never waits for anybody.
    struct Slot {
        std::mutex mu;
        std::condition_variable ready;
        std::optional<Result<void>> result;
    };
    auto slot = std::make_shared<Slot>();
    auto wrapper = [slot, job = std::move(job)] {
        Result<void> result = job();
        std::lock_guard lock(slot->mu);
        slot->result = std::move(result);
        slot->ready.notify_one();
    };
    if (!push(std::move(wrapper), queueWait_)) return failure(std::string(busyText));
    std::unique_lock lock(slot->mu);
    // Both the wrapper and the caller own the slot, so after this times out a late job still
    // writes into live memory, and the last owner frees it.
    if (!slot->ready.wait_for(lock, resultWait_, [&] { return slot->result.has_value(); }))
        return failure(std::string(noResultText));
    return std::move(*slot->result);
}

void JobQueue::drain() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mu_);
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        roomFreed_.notify_one();
        // The job runs without mu_ held, so it may post further jobs; the loop picks those up too
        // and stops only when the queue is found empty.
        job();
    }
}

}  // namespace scribolta::sharedview
