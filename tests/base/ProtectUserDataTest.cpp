/*
 * Exercises protectUserData, which seals bytes when its last argument is false and unseals them
 * when it is true; the tests check that sealed data opens only with the same secret file,
 * machine-id file and purpose. The fixture writes two different machine-id files into a temporary
 * directory and points ProtectionKeys at a secret path that does not exist yet, so the first seal
 * creates it. Later tests vary the purpose, the machine id, the secret path and the sealed bytes
 * one at a time and expect unsealing to fail. Error texts are checked by prefix, and the modes of
 * the created secret and its folder are checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "base/ProtectUserData.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta {
namespace {

using testing::ErrorIs;
using testing::ErrorStartsWith;
using testing::TempDir;

constexpr std::string_view kDevicePurpose = "ScriboltaBeta.Device";    // 20 characters
// A second purpose, used only to check that data sealed for kDevicePurpose does not unseal under
// it.
constexpr std::string_view kLinkPurpose = "ScriboltaBeta.TeamsPC";     // 21 characters

class ProtectUserDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir.file("machine-id")) << "0123456789abcdef0123456789abcdef\n";
        std::ofstream(dir.file("other-machine-id")) << "fedcba9876543210fedcba9876543210\n";
        // The secret path lies under folders that do not exist yet, so the first seal has to
        // create them.
        keys = {dir.file("config/scribolta/user-secret"), dir.file("machine-id")};
    }
    TempDir dir;
    ProtectionKeys keys;
    // The embedded zero byte checks that the round trip keeps the full length and does not stop at
    // a terminator.
    Bytes secret = {'k', 'e', 'y', 0, 1, 2, 3};

    // An ASSERT in a void helper returns only from the helper, so the test goes on after a failed
    // seal.
    void sealOnce() {
        ASSERT_TRUE(protectUserData(keys, secret, kDevicePurpose, false).has_value());
    }
};

TEST_F(ProtectUserDataTest, SealsAndUnseals) {
    auto sealed = protectUserData(keys, secret, kDevicePurpose, false);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().text();
    EXPECT_NE(*sealed, secret);
    EXPECT_EQ(protectUserData(keys, *sealed, kDevicePurpose, true).value(), secret);
    // Two seals of the same data differ: fresh salt and nonce each time.
    EXPECT_NE(protectUserData(keys, secret, kDevicePurpose, false).value(), *sealed);

    struct stat st{};
    ASSERT_EQ(::stat(keys.secretPath.c_str(), &st), 0);
    // The seal creates the secret readable and writable by its owner only, and its folder with
    // mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.file("config/scribolta").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProtectUserDataTest, EmptyInputsFailBeforeAnythingHappens) {
    EXPECT_THAT(protectUserData(keys, Bytes{}, kDevicePurpose, false), ErrorIs("nessun dato da proteggere"));
    EXPECT_THAT(protectUserData(keys, Bytes{}, kDevicePurpose, true), ErrorIs("nessun dato da proteggere"));
    EXPECT_THAT(protectUserData(keys, secret, "", false), ErrorIs("scopo della protezione mancante"));
    // Input checks run before any file work, so none of these calls creates the secret.
    EXPECT_FALSE(std::filesystem::exists(keys.secretPath));  // no secret was created
}

TEST_F(ProtectUserDataTest, AnythingElseFailsToUnseal) {
    Bytes sealed = protectUserData(keys, secret, kDevicePurpose, false).value();

    EXPECT_THAT(protectUserData(keys, sealed, kLinkPurpose, true),
                ErrorStartsWith("impossibile leggere i dati protetti: "));

    ProtectionKeys otherMachine = keys;
    otherMachine.machineIdPath = dir.file("other-machine-id");
    EXPECT_THAT(protectUserData(otherMachine, sealed, kDevicePurpose, true),
                ErrorStartsWith("impossibile leggere i dati protetti: "));

    ProtectionKeys otherUser = keys;
    otherUser.secretPath = dir.file("other-user/secret");
    EXPECT_THAT(protectUserData(otherUser, sealed, kDevicePurpose, true),
                ErrorStartsWith("impossibile leggere i dati protetti: "));

    // Flipping the low bit of each position in turn covers every byte of the sealed output.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes changed = sealed;
        changed[i] ^= 0x01;
        EXPECT_THAT(protectUserData(keys, changed, kDevicePurpose, true),
                    ErrorStartsWith("impossibile leggere i dati protetti: "))
            << "byte " << i;
    }
    Bytes truncated(sealed.begin(), sealed.end() - 1);
    // Only failure is required for a shortened blob and for one far too short; the message is not
    // checked.
    EXPECT_FALSE(protectUserData(keys, truncated, kDevicePurpose, true).has_value());
    EXPECT_FALSE(protectUserData(keys, Bytes{1, 2, 3}, kDevicePurpose, true).has_value());
}

TEST_F(ProtectUserDataTest, MissingMachineIdIsAnError) {
    // A missing machine-id file fails the seal itself, with the open error in the text.
    keys.machineIdPath = dir.file("absent");
    EXPECT_THAT(protectUserData(keys, secret, kDevicePurpose, false),
                ErrorStartsWith("impossibile proteggere i dati: open "));
}

TEST_F(ProtectUserDataTest, TheSecretStaysInTheUsersOwnFolders) {
    // Without HOME and XDG_CONFIG_HOME, the home folder of the password
    // database; never the temporary folder that every user can write into.
    {
        // ScopedEnv unsets the variable for this block and restores it when the block ends.
        testing::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        testing::ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(ProtectionKeys::forCurrentUser().secretPath,
                  userBaseFolder("XDG_CONFIG_HOME", ".config") + "/scribolta/user-secret");
        // rfind with position 0 is a prefix test, so npos means the path does not start with the
        // temporary folder.
        EXPECT_EQ(ProtectionKeys::forCurrentUser().secretPath.rfind(
                      std::filesystem::temp_directory_path().string(), 0),
                  std::string::npos);
    }
    // A secret file of the wrong size is refused, also a huge one.
    sealOnce();
    // Appending 1 MiB gives the existing secret a wrong size, and the next seal must refuse it.
    std::ofstream(keys.secretPath, std::ios::app) << std::string(1 << 20, 'x');
    EXPECT_THAT(
        protectUserData(keys, secret, kDevicePurpose, false),
        ErrorStartsWith("impossibile proteggere i dati: read " + keys.secretPath + ": più di "));
}

}  // namespace
}  // namespace scribolta
