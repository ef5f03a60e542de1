/*
 * Tests JobQueue. post and sync add jobs and call the wake callback, and drain runs the queued
 * jobs on the caller's thread. sync blocks until its job has run there. A full queue and a slow
 * drain both end in errors after a bounded wait.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sharedview/JobQueue.h"
#include "support/Matchers.h"

namespace scribolta::sharedview {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;

TEST(JobQueueTest, AFullQueueDropsPostsAndRefusesSyncAfterASecond) {
    std::atomic<int> wakes = 0;
    JobQueue jobs([&] { ++wakes; });
    int ran = 0;
    for (std::size_t i = 0; i < JobQueue::capacity + 1; ++i) jobs.post([&] { ++ran; });
    // The post beyond capacity is dropped and does not wake.
    EXPECT_EQ(wakes, static_cast<int>(JobQueue::capacity));

    auto before = std::chrono::steady_clock::now();
    // The queue is still full, so sync waits about a second for room and then returns busyText.
    EXPECT_THAT(jobs.sync([] { return Result<void>{}; }), ErrorIs(std::string(busyText)));
    auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 2s);

    jobs.drain();
    // Only the first capacity jobs run. Neither the dropped post nor sync's refused job ever runs.
    EXPECT_EQ(ran, static_cast<int>(JobQueue::capacity));
}

TEST(JobQueueTest, SyncReturnsTheResultOfTheJobRunOnTheDrainingThread) {
    std::thread::id ranOn;
    std::atomic<bool> stop = false;
    JobQueue* queue = nullptr;
    std::atomic<int> wakes = 0;
    JobQueue jobs([&] { ++wakes; });
    queue = &jobs;
    std::thread::id uiID;
    std::thread ui([&] {
        while (!stop) {
            queue->drain();
            std::this_thread::sleep_for(1ms);
        }
    });
    // sync blocks until the ui thread's drain runs the job, and returns that job's failure as its
    // own result.
    auto result = jobs.sync([&]() -> Result<void> {
        ranOn = std::this_thread::get_id();
        return failure("Seleziona lo schermo da condividere");
    });
    uiID = ui.get_id();
    stop = true;
    ui.join();
    EXPECT_THAT(result, ErrorIs("Seleziona lo schermo da condividere"));
    EXPECT_EQ(ranOn, uiID);
    // There is one wake, because the sync job is the only one ever queued.
    EXPECT_EQ(wakes, 1);
}

TEST(JobQueueTest, AResultTooLateIsReportedAndTheJobStillRunsWithoutBlocking) {
    // Here sync waits at most 100 ms for the result, and nothing drains meanwhile, so it gives up
    // with noResultText while the job stays queued.
    JobQueue jobs([] {}, 1s, 100ms);
    bool ran = false;
    EXPECT_THAT(jobs.sync([&]() -> Result<void> {
        ran = true;
        return {};
    }),
                ErrorIs(std::string(noResultText)));
    jobs.drain();  // the late job runs, and its result goes nowhere
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace scribolta::sharedview
