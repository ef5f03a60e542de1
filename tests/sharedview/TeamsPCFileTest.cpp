/*
 * Tests the file holding the linked PC's credential. saveTeamsPC seals a DeviceCredential with
 * ProtectionKeys and writes it; saving nullopt deletes the file. loadTeamsPC gives nullopt for a
 * missing, foreign, altered or unsealed file. Keys pair a per-user secret path with one shared
 * machine-id file, so two users' keys differ only in the secret.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "sharedview/TeamsPCFile.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::sharedview {
namespace {

using scribolta::testing::Succeeds;
using scribolta::testing::TempDir;
using teamsbridge::DeviceCredential;

// Rewrites the same machine-id on each call; only the secret path depends on user.
ProtectionKeys keysIn(const TempDir& dir, const std::string& user) {
    std::ofstream(dir.file("machine-id")) << "0123456789abcdef0123456789abcdef\n";
    return {.secretPath = dir.file(user + "-secret"), .machineIdPath = dir.file("machine-id")};
}

const DeviceCredential linked{.Origin = "https://relay.example/scribolta",
                              .ID = std::string(32, 'i'),
                              .Native = std::string(32, 'n'),
                              .Name = "PC di Paola"};

struct TeamsPCFileTest : ::testing::Test {
    TempDir dir;
    ProtectionKeys keys = keysIn(dir, "anna");
    std::string path = dir.file("teams-pc.bin");
};

TEST_F(TeamsPCFileTest, SavedSealedReadBackAndDeleted) {
    EXPECT_EQ(loadTeamsPC(path, keys), std::nullopt);
    ASSERT_THAT(saveTeamsPC(path, linked, keys), Succeeds());
    EXPECT_EQ(loadTeamsPC(path, keys), linked);

    // Reading is capped at 1 << 20 bytes (1 MiB). The Native secret must not appear in plain text,
    // and the file must be readable and writable by its owner alone (0600).
    auto bytes = *readFile(path, 1 << 20);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find(linked.Native), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_THAT(saveTeamsPC(path, std::nullopt, keys), Succeeds());
    EXPECT_FALSE(std::filesystem::exists(path));
    // Deleting when no file exists still succeeds.
    EXPECT_THAT(saveTeamsPC(path, std::nullopt, keys), Succeeds());
}

TEST_F(TeamsPCFileTest, AnUnreadableFileMeansNoLink) {
    ASSERT_THAT(saveTeamsPC(path, linked, keys), Succeeds());
    EXPECT_EQ(loadTeamsPC(path, keysIn(dir, "bruno")), std::nullopt);

    auto sealed = *readFile(path, 1 << 20);
    // Flipping one bit of the last byte must make unsealing fail rather than return altered data.
    sealed.back() ^= 1;
    ASSERT_THAT(replaceFile(path, sealed), Succeeds());
    EXPECT_EQ(loadTeamsPC(path, keys), std::nullopt);

    ASSERT_THAT(replaceFile(path, std::string_view("not sealed")), Succeeds());
    EXPECT_EQ(loadTeamsPC(path, keys), std::nullopt);
}

TEST_F(TeamsPCFileTest, AWriteCutShortKeepsThePreviousLink) {
    ASSERT_THAT(saveTeamsPC(path, linked, keys), Succeeds());
    // What a crash in the middle of a write leaves behind.
    std::ofstream(path + ".tmp") << "half a credent";
    EXPECT_EQ(loadTeamsPC(path, keys), linked);

    // A write that cannot finish leaves the old file in place.
    std::filesystem::remove(path + ".tmp");
    // A non-empty directory at the .tmp path makes the save fail. The earlier credential must
    // still load, so a failed save never touches the saved file.
    std::filesystem::create_directory(path + ".tmp");
    std::ofstream(path + ".tmp/x") << "";
    DeviceCredential other = linked;
    other.Name = "Altro PC";
    EXPECT_FALSE(saveTeamsPC(path, other, keys).has_value());
    EXPECT_EQ(loadTeamsPC(path, keys), linked);
}

}  // namespace
}  // namespace scribolta::sharedview
