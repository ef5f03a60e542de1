/*
 * Tests the two calls of OwnProgram. ownExecutablePath must name the running test binary.
 * startDetached must launch a program with the given arguments and return at once, or report a
 * start that fails.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sharedview/OwnProgram.h"
#include "support/TempDir.h"

namespace scribolta::sharedview {
namespace {

TEST(OwnProgramTest, FindsThisExecutable) {
    const std::string path = ownExecutablePath().value();
    EXPECT_EQ(std::filesystem::path(path).filename(), "sharedview_tests");
}

TEST(OwnProgramTest, StartsWithTheArgumentsAndDoesNotWait) {
    scribolta::testing::TempDir dir;
    const std::string marker = dir.file("ran");
    const auto started = std::chrono::steady_clock::now();
    // The script sleeps 0.3 s, then writes its first argument ("$1", since "sh" fills $0) to the
    // file named by the second. Returning within 250 ms shows that startDetached did not wait for
    // it.
    ASSERT_TRUE(startDetached("/bin/sh",
                              {"-c", "sleep 0.3; echo \"$1\" > \"$2\"", "sh", "--install", marker})
                    .has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    // Polls up to 100 times at 50 ms, 5 s in all, for the file to appear.
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the write ends
    std::ifstream in(marker);
    std::string argument;
    std::getline(in, argument);
    EXPECT_EQ(argument, "--install");
}

TEST(OwnProgramTest, AMissingProgramIsAnErrorNotASuccess) {
    auto started = startDetached("/nonexistent/scribolta", {"--install"});
    // A program that cannot be found must fail here rather than seem started.
    ASSERT_FALSE(started.has_value());
    EXPECT_TRUE(started.error().text().starts_with("Installazione non avviata: "));
}

}  // namespace
}  // namespace scribolta::sharedview
