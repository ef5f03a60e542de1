/*
 * Tests resolving the user data folder and creating it owner-only. Also tests replacing files
 * through a ".tmp" neighbour and a rename, and atomic replacement that can set a large old version
 * aside. Finally it tests bounded reading that refuses anything but regular files. Each test works
 * inside a TempDir, and ScopedEnv changes environment variables for that test only.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Only the permission bits are returned. A failed stat is reported, and the zeroed struct then
// gives 0.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// With no password entry this is empty, and the expected path then begins with "/.local".
std::string passwordDatabaseHome() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_dir : "";
}

TEST(UserDir, FollowsTheEnvironmentButNeverASharedFolder) {
    struct Case {
        const char* data;
        const char* home;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME wins. An empty or relative one falls back to HOME, and a missing
    // or relative HOME falls back to the password database.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/ScriboltaBeta"},
        {"", "/home/u", "/home/u/.local/share/ScriboltaBeta"},
        // Relative paths in these variables are ignored.
        {"data", "/home/u", "/home/u/.local/share/ScriboltaBeta"},
        // Without either, the home folder the password database gives; never
        // the temporary folder, which every user can write into.
        {nullptr, nullptr, passwordDatabaseHome() + "/.local/share/ScriboltaBeta"},
        {nullptr, "home", passwordDatabaseHome() + "/.local/share/ScriboltaBeta"},
    };
    for (const auto& c : cases) {
        ScopedEnv data("XDG_DATA_HOME", c.data);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(userDir().value(), c.expected) << (c.data ? c.data : "(unset)");
    }
}

// userDir only computes the path. ensureUserDir creates it and its missing parents with mode 0700.
TEST(UserDir, CreatedOwnerOnlyOnDemand) {
    TempDir tmp;
    ScopedEnv data("XDG_DATA_HOME", (tmp.path() + "/deep/share").c_str());
    EXPECT_FALSE(std::filesystem::exists(userDir().value()));
    auto dir = ensureUserDir();
    ASSERT_TRUE(dir.has_value()) << dir.error().text();
    EXPECT_EQ(modeOf(*dir), 0700u);
    EXPECT_EQ(modeOf(tmp.path() + "/deep"), 0700u);
    EXPECT_TRUE(ensureUserDir().has_value());  // again: nothing to do
}

// An existing folder open to everyone is tightened to 0700 rather than refused.
TEST(UserDir, AFolderOthersCanWriteIntoIsMadeOwnerOnly) {
    TempDir tmp;
    ScopedEnv data("XDG_DATA_HOME", tmp.path().c_str());
    std::string dir = tmp.path() + "/ScriboltaBeta";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_THAT(ensureUserDir(), testing::Succeeds());
    EXPECT_EQ(modeOf(dir), 0700u);
}

// Both functions refuse with the same message, and neither changes the folder's mode.
TEST(UserDir, AFolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TempDir tmp;
    ScopedEnv data("XDG_DATA_HOME", tmp.path().c_str());
    std::string dir = tmp.path() + "/ScriboltaBeta";
    // As another user would leave it for us: open to all, with a link
    // planted where a temporary file will be made.
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    std::string refused = "cartella non sicura: " + dir + " appartiene a un altro utente";
    EXPECT_THAT(userDir(), testing::ErrorIs(refused));
    EXPECT_THAT(ensureUserDir(), testing::ErrorIs(refused));
    EXPECT_EQ(modeOf(dir), 0777u);
}

// A second call replaces an existing file. The result is mode 0600 and no temporary file is left.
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
    // The stray temporary is longer than the new content, so leftover bytes would show if it were
    // not truncated.
    std::ofstream(path + ".tmp") << "half-written garbage that is longer";
    EXPECT_EQ(contentOf(path), "good");
    ASSERT_TRUE(replaceFile(path, "next").has_value());
    EXPECT_EQ(contentOf(path), "next");
}

// A symbolic link at the temporary name is replaced, not followed, so its target keeps its
// content.
TEST(ReplaceFile, NeverWritesThroughALinkPlantedAsTheTemporaryFile) {
    TempDir tmp;
    auto path = tmp.file("settings.json");
    auto victim = tmp.file("victim");
    std::ofstream(victim) << "precious";
    std::filesystem::create_symlink(victim, path + ".tmp");
    ASSERT_THAT(replaceFile(path, "new settings"), testing::Succeeds());
    EXPECT_EQ(contentOf(victim), "precious");
    EXPECT_EQ(contentOf(path), "new settings");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// The rename fails on a non-empty folder. The error names the temporary file, the temporary is
// removed and the folder stays.
TEST(ReplaceFile, AFolderInPlaceOfTheFileLeavesNoTemporaryFile) {
    TempDir tmp;
    auto path = tmp.file("settings.json");
    std::filesystem::create_directory(path);
    std::ofstream(path + "/inside") << "x";
    EXPECT_THAT(replaceFile(path, "lost"), testing::ErrorStartsWith("rename " + path + ".tmp: "));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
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
    // The temporary name is not assumed: counting entries shows that only the target remains.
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
    // A missing parent folder fails at the open step.
    EXPECT_THAT(atomicFile(tmp.file("missing/dir/file"), "x"), testing::ErrorStartsWith("open "));
}

TEST(AtomicFile, SetsALargeReplacedVersionAside) {
    TempDir tmp;
    auto path = tmp.file("project.json");
    auto entries = [&] {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tmp.path())) ++n;
        return n;
    };
    // value_or("failed") turns a failure into a string that no expectation below accepts.
    auto replace = [&](std::string_view content) {
        auto aside = atomicFileSettingAside(path, asBytes(content), 4);
        EXPECT_TRUE(aside.has_value());
        return aside.value_or("failed");
    };
    // Nothing to set aside yet, then a version below the size.
    EXPECT_EQ(replace("one"), "");
    EXPECT_EQ(replace("four"), "");
    EXPECT_EQ(entries(), 1);
    // From the size on, the old version stays under a ".save-" name.
    auto aside = replace("five!");
    EXPECT_EQ(std::filesystem::path(aside).parent_path(), tmp.path());
    EXPECT_TRUE(std::filesystem::path(aside).filename().string().starts_with(".save-"));
    EXPECT_EQ(contentOf(aside), "four");
    EXPECT_EQ(contentOf(path), "five!");
    EXPECT_EQ(entries(), 2);
}

TEST(ReadFile, ReadsRegularFilesUpToTheLimit) {
    TempDir tmp;
    auto path = tmp.file("settings.json");
    std::ofstream(path) << "0123456789";
    // The limit is inclusive: 10 bytes read with a limit of 10 and fail with a limit of 9.
    EXPECT_EQ(readFile(path, 10).value().size(), 10u);
    EXPECT_THAT(readFile(path, 9), testing::ErrorIs("read " + path + ": più di 9 byte"));
    EXPECT_THAT(readFile(tmp.file("missing"), 10),
                testing::ErrorStartsWith("open " + tmp.file("missing") + ": "));
    EXPECT_THAT(readFile(tmp.path(), 10),
                testing::ErrorIs("read " + tmp.path() + ": is a directory"));
}

TEST(ReadFile, ALinkToADeviceOrAPipeIsRefusedAtOnce) {
    TempDir tmp;
    // A settings file that never ends, and one that would block its reader.
    std::filesystem::create_symlink("/dev/zero", tmp.file("endless"));
    ASSERT_EQ(::mkfifo(tmp.file("pipe").c_str(), 0600), 0);
    for (const auto& name : {"endless", "pipe"})
        EXPECT_THAT(readFile(tmp.file(name), 1 << 20),
                    testing::ErrorIs("read " + tmp.file(name) + ": non è un file normale"));
}

}  // namespace
}  // namespace scribolta
