#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

unsigned modeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(UserDir, FollowsTheEnvironment) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(userDir(), "/x/data/ScriboltaBeta");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(userDir(), "/home/u/.local/share/ScriboltaBeta");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(userDir(), (std::filesystem::temp_directory_path() / "ScriboltaBeta").string());
    }
}

TEST(UserDir, CreatedOwnerOnlyOnDemand) {
    TempDir tmp;
    ScopedEnv data("XDG_DATA_HOME", (tmp.path() + "/deep/share").c_str());
    EXPECT_FALSE(std::filesystem::exists(userDir()));
    auto dir = ensureUserDir();
    ASSERT_TRUE(dir.has_value()) << dir.error().text();
    EXPECT_EQ(modeOf(*dir), 0700u);
    EXPECT_EQ(modeOf(tmp.path() + "/deep"), 0700u);
    EXPECT_TRUE(ensureUserDir().has_value());  // again: nothing to do
}

TEST(ReplaceFile, WritesThroughTemporaryAndRenames) {
    TempDir tmp;
    auto path = tmp.file("settings.json");
    ASSERT_TRUE(replaceFile(path, "first").has_value());
    ASSERT_TRUE(replaceFile(path, "second").has_value());
    EXPECT_EQ(contentOf(path), "second");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ReplaceFile, StrayTemporaryFromACrashIsOverwritten) {
    TempDir tmp;
    auto path = tmp.file("notebook.json");
    ASSERT_TRUE(replaceFile(path, "good").has_value());
    std::ofstream(path + ".tmp") << "half-written garbage that is longer";
    EXPECT_EQ(contentOf(path), "good");
    ASSERT_TRUE(replaceFile(path, "next").has_value());
    EXPECT_EQ(contentOf(path), "next");
}

TEST(ReplaceFile, FailedWriteLeavesTheFileUntouched) {
    TempDir tmp;
    auto path = tmp.file("settings.json");
    ASSERT_TRUE(replaceFile(path, "kept").has_value());
    // The temporary name is taken by a folder, so it cannot be opened.
    std::filesystem::create_directory(path + ".tmp");
    auto r = replaceFile(path, "lost");
    EXPECT_THAT(r, testing::ErrorStartsWith("open " + path + ".tmp: "));
    EXPECT_EQ(contentOf(path), "kept");
}

TEST(AtomicFile, ReplacesDurablyAndLeavesNoTemporary) {
    TempDir tmp;
    auto path = tmp.file("project.json");
    ASSERT_TRUE(atomicFile(path, "one").has_value());
    ASSERT_TRUE(atomicFile(path, "two").has_value());
    EXPECT_EQ(contentOf(path), "two");
    EXPECT_EQ(modeOf(path), 0600u);
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailedRenameRemovesTheTemporary) {
    TempDir tmp;
    auto path = tmp.file("target");
    std::filesystem::create_directory(path);
    std::ofstream(path + "/inside") << "x";  // a non-empty folder cannot be replaced
    EXPECT_THAT(atomicFile(path, "data"), testing::ErrorStartsWith("rename "));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp.path())) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_THAT(atomicFile(tmp.file("missing/dir/file"), "x"), testing::ErrorStartsWith("open "));
}

}  // namespace
}  // namespace scribolta
