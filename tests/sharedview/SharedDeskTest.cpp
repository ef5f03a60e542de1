/*
 * Tests how panel callbacks reach the desktop. wireDeskCallbacks fills collab::Options so that
 * each OnTool, OnNotebook and OnTheme posts a job, and each job asks for the lent SharedDesk only
 * when it runs. deskToolNamed and sessionToolName map between panel tool names and desktop tools.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sharedview/SharedDesk.h"
#include "sharedview/SharedView.h"

namespace scribolta::sharedview {
namespace {

// Records each call as text so the test can check their order; a tool shows as its enum number.
struct RecordingDesk : SharedDesk {
    void selectTool(ink::Tool tool) override {
        calls.push_back("tool " + std::to_string(static_cast<int>(tool)));
    }
    void toggleNotebook() override { calls.push_back("notebook"); }
    void applyLook(Look look) override {
        calls.push_back(look == Look::Classic ? "classic" : "case");
    }
    std::vector<std::string> calls;
};

TEST(SharedDeskTest, PanelCallbacksReachTheDeskOnlyWhenTheQueueDrains) {
    int wakes = 0;
    JobQueue jobs([&] { ++wakes; });
    RecordingDesk desk;
    SharedDesk* lent = nullptr;
    collab::Options o;
    // The second argument posts into the queue. The third is asked for the desk at the moment a
    // job runs.
    wireDeskCallbacks(
        o, [&](JobQueue::Job job) { jobs.post(std::move(job)); }, [&] { return lent; });

    // Before the shell lends its desk, the jobs run and change nothing.
    o.OnNotebook();
    jobs.drain();
    // The desk is lent only after the first drain, so the early notebook job found no desk and
    // recorded nothing.
    lent = &desk;

    o.OnTool("pointer");
    o.OnTool("pen");
    o.OnTool("highlight");
    o.OnTool("laser");  // unknown: Chalk
    o.OnNotebook();
    o.OnTheme("classic");
    o.OnTheme("case");
    EXPECT_TRUE(desk.calls.empty());
    // There are eight wakes: the early notebook post and the seven since.
    EXPECT_EQ(wakes, 8);

    jobs.drain();
    // Mouse is 0, Chalk 1 and Highlighter 2, so the unknown "laser" shows as 1, like "pen".
    EXPECT_THAT(desk.calls, ::testing::ElementsAre("tool 0", "tool 1", "tool 2", "tool 1",
                                                   "notebook", "classic", "case"));
}

TEST(SharedDeskTest, EveryPanelToolNameHasItsDesktopTool) {
    const std::pair<const char*, ink::Tool> table[] = {
        {"pointer", ink::Tool::Mouse},
        {"pen", ink::Tool::Chalk},
        {"highlight", ink::Tool::Highlighter},
        {"arrow", ink::Tool::Arrow},
        {"pencil", ink::Tool::Pencil},
        {"marker", ink::Tool::Marker},
        {"brush", ink::Tool::Brush},
        {"eraser", ink::Tool::Eraser},
        {"text", ink::Tool::Text},
    };
    for (const auto& [name, tool] : table) {
        EXPECT_EQ(deskToolNamed(name), tool) << name;
        // Naming the tool back gives the same name, Pen aside.
        EXPECT_EQ(deskToolNamed(sessionToolName(tool)), tool) << name;
    }
    // Names must match exactly. Capitals, a trailing space, or the desktop's own tool names all
    // fall back to Chalk.
    for (const char* unknown : {"", "Pen", "chalk", "mouse", "pen "})
        EXPECT_EQ(deskToolNamed(unknown), ink::Tool::Chalk) << '"' << unknown << '"';
}

}  // namespace
}  // namespace scribolta::sharedview
