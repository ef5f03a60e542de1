#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "studio/AppDesktop.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;

Result<CaptureShot> shot() {
    return CaptureShot{"png", "testo"};
}

TEST(AppDesktopTest, CaptureWaitsForTheJobAtMostItsTime) {
    // The job runs at once on another thread.
    std::jthread worker;
    auto direct =
        captureThroughQueue([&](Job job) { worker = std::jthread(std::move(job)); }, shot, 5s);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->text, "testo");

    // The job's error is the answer.
    auto failing = captureThroughQueue([](Job job) { job(); },
                                       [] -> Result<CaptureShot> { return failure("schermo"); });
    EXPECT_THAT(failing, ErrorIs("schermo"));

    // A job that is dropped, or runs too late: the wait ends, and the late
    // job finishes without anyone waiting for it.
    EXPECT_THAT(captureThroughQueue([](Job) {}, shot, 50ms), ErrorIs(captureTooSlowText));
    Job late;
    EXPECT_THAT(captureThroughQueue([&](Job job) { late = std::move(job); }, shot, 50ms),
                ErrorIs(captureTooSlowText));
    late();
}

TEST(AppDesktopTest, ServiceStartsWithTheHooksItWasLent) {
    scribolta::testing::TempDir tmp;
    StudioService none({});
    EXPECT_FALSE(none.startURL(false));
    ASSERT_TRUE(none.start(tmp.path() + "/projects"));
    auto url = none.startURL(true);
    ASSERT_TRUE(url);
    EXPECT_THAT(*url, ::testing::MatchesRegex(
                          "http://127\\.0\\.0\\.1:[0-9]+/start\\?token=[a-f0-9]{32}&ai=1"));
    none.stop();
}

}  // namespace
}  // namespace scribolta::studio
