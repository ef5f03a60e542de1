// The UI loop: jobs from other threads, timers, quitting.
#include <gmock/gmock.h>

#include <QThread>
#include <thread>

#include "platform/qt/QtUiLoop.h"
#include "platform_qt/Support.h"

namespace scribolta::platform::qt {
namespace {

using testing::processEventsUntil;
using testing::Recorder;

TEST(QtUiLoopTest, JobPostedFromAnotherThreadRunsOnTheUiThread) {
    EventHub hub;
    QtUiLoop loop(hub);
    QThread* ranOn = nullptr;
    // The worker posts and is joined before run starts, so the job can only run once run processes
    // the queue; the job recording the worker's thread would fail the second check.
    std::thread worker([&] {
        loop.post([&] {
            ranOn = QThread::currentThread();
            loop.quit(7);
        });
    });
    worker.join();
    // run returns the code given to quit from inside the job.
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(QtUiLoopTest, JobsRunInTheOrderPosted) {
    EventHub hub;
    QtUiLoop loop(hub);
    std::string order;
    // Each job captures its own letter by value and the string by reference.
    for (char c : std::string("abc")) loop.post([&, c] { order += c; });
    // Posted last, so quitting follows the three appends only if jobs run in posting order.
    loop.post([&] { loop.quit(0); });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(order, "abc");
}

TEST(QtUiLoopTest, QuitBeforeRunEndsTheNextRunAtOnce) {
    EventHub hub;
    QtUiLoop loop(hub);
    loop.quit(3);
    // A quit pending before run must end run at once; otherwise the test would block.
    EXPECT_EQ(loop.run(), 3);
}

TEST(QtUiLoopTest, TimersTickThroughTheHubUntilStopped) {
    EventHub hub;
    Recorder recorder;
    hub.attach(&recorder);
    QtUiLoop loop(hub);
    int fast = loop.startTimer(std::chrono::milliseconds(5));
    // An hour-long timer never ticks during the test, so every recorded tick must carry the fast
    // id.
    int slow = loop.startTimer(std::chrono::hours(1));
    EXPECT_NE(fast, slow);
    ASSERT_TRUE(processEventsUntil([&] { return recorder.ticks.size() >= 3; }));
    EXPECT_THAT(recorder.ticks, ::testing::Each(fast));
    // Stopping from inside its own tick is allowed.
    struct StopOnTick : Recorder {
        QtUiLoop* loop = nullptr;
        void timerTick(int id) override {
            ticks.push_back(id);
            loop->stopTimer(id);
        }
    } stopper;
    stopper.loop = &loop;
    hub.attach(&stopper);
    ASSERT_TRUE(processEventsUntil([&] { return !stopper.ticks.empty(); }));
    // A predicate that never holds spends the whole allotted time handling events, so a tick after
    // the stop would be recorded.
    processEventsUntil([] { return false; }, 50);
    // Exactly one tick proves stopTimer called from within its own tick took effect.
    EXPECT_EQ(stopper.ticks.size(), 1u);
    loop.stopTimer(slow);
    // Stopping a timer that never ticked, and an arbitrary id, must both be tolerated.
    loop.stopTimer(12345);
}

}  // namespace
}  // namespace scribolta::platform::qt
