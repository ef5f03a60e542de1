// A child saving a large project in a loop is killed at random moments:
// project.json must always hold one whole save, never go back, and the
// temporary files of interrupted saves must not pile up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include "CrashSaver.h"
#include "base/Files.h"
#include "studio/Store.h"
#include "support/TempDir.h"

namespace scribolta::studio {
namespace {

int saveFilesIn(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().starts_with(".save-");
    return n;
}

TEST(CrashSafetyTest, KilledSavesLeaveOldOrNewProject) {
    scribolta::testing::TempDir tmp;
    std::string id;
    {
        Store store(tmp.path());
        auto p = store.Create("Sotto carico");
        ASSERT_TRUE(p);
        id = p->ID;
    }
    const std::string folder = tmp.path() + "/" + id;
    std::mt19937 random(20261215);
    std::uint64_t lastRevision = 1;
    int kills = 0, interrupted = 0, maxLeftovers = 0;
    for (; kills < 200; ++kills) {
        int progress[2];
        ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
        auto spawned = std::chrono::steady_clock::now();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(progress[1], 1);
            ::execl(STUDIO_CRASH_SAVER, STUDIO_CRASH_SAVER, tmp.path().c_str(), id.c_str(),
                    nullptr);
            ::_exit(127);
        }
        ::close(progress[1]);
        // After its first save the child is in its second: the kill lands
        // somewhere within about one save's time.
        pollfd waitFor{progress[0], POLLIN, 0};
        char byte = 0;
        ASSERT_EQ(::poll(&waitFor, 1, 30'000), 1) << "no save within 30 s";
        ASSERT_EQ(::read(progress[0], &byte, 1), 1);
        auto oneSave = std::chrono::steady_clock::now() - spawned;
        std::uniform_int_distribution<long long> wait(
            0, std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count());
        std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;

        auto text = readFile(folder + "/project.json", maxProjectBytes);
        ASSERT_TRUE(text) << text.error().text();
        auto p = decodeProject(
            std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
        ASSERT_TRUE(p) << "kill " << kills << ": " << p.error().text();
        if (p->Revision > 1) {
            Project expected = *p;
            testing::fillForRevision(expected, p->Revision);
            ASSERT_EQ(p->Notes, expected.Notes) << "kill " << kills;
            ASSERT_TRUE(p->Pages == expected.Pages) << "kill " << kills;
        }
        ASSERT_GT(p->Revision, lastRevision) << "kill " << kills << ": the first save is lost";
        lastRevision = p->Revision;
        int leftovers = saveFilesIn(folder);
        interrupted += leftovers > 0;
        maxLeftovers = std::max(maxLeftovers, leftovers);
        ASSERT_LE(maxLeftovers, 1) << "kill " << kills;
    }
    // Some kills must have hit a write in progress, or nothing was tested.
    EXPECT_GT(interrupted, 0);
    std::printf("kills %d, interrupted writes %d, revision %llu\n", kills, interrupted,
                static_cast<unsigned long long>(lastRevision));
}

}  // namespace
}  // namespace scribolta::studio
