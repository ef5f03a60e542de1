// One running copy per user: the lock and the messages of later copies.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/qt/QtInstance.h"
#include "platform_qt/Support.h"
#include "support/Matchers.h"
#include "support/TempDir.h"

namespace scribolta::platform::qt {
namespace {

using ::testing::ElementsAre;
using testing::processEventsUntil;
using testing::Recorder;
using testing::ScopedEnv;
using testing::TempDir;

// The fixture stands for two copies of the program, each with its own EventHub. Only the first hub
// has a Recorder attached, so `first.messages` holds what reaches the owner.
class QtInstanceTest : public ::testing::Test {
  protected:
    QtInstanceTest() { firstHub.attach(&first); }

    TempDir dir;
    // Both variables point into the temporary folder, so the lock and the socket land somewhere
    // disposable. Members are built in declaration order, so these are set before `owner` and
    // `later` exist.
    ScopedEnv data{"XDG_DATA_HOME", (dir.path() + "/data").c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
    EventHub firstHub, secondHub;
    Recorder first;
    QtInstance owner{firstHub}, later{secondHub};
};

TEST_F(QtInstanceTest, SecondCopyFindsTheFirstAndDeliversItsMessages) {
    ASSERT_EQ(owner.acquire(), Instance::State::Owner);
    ASSERT_EQ(later.acquire(), Instance::State::OtherRunning);

    // A message that holds spaces and a URL must arrive unchanged, as a single message.
    EXPECT_TRUE(later.sendToRunning("link scribolta://join?x=1 2"));
    EXPECT_TRUE(later.sendToRunning("show"));
    // Delivery goes through the Qt event loop, so the test spins it until both messages arrive or
    // the 3000 ms default runs out.
    ASSERT_TRUE(processEventsUntil([&] { return first.messages.size() == 2; }));
    EXPECT_THAT(first.messages, ElementsAre("link scribolta://join?x=1 2", "show"));
}

TEST_F(QtInstanceTest, NothingListensWithoutARunningCopy) {
    // Before any copy has acquired the lock, sending fails. After the owner releases, sending
    // fails again.
    EXPECT_FALSE(later.sendToRunning("quit"));
    ASSERT_EQ(owner.acquire(), Instance::State::Owner);
    owner.release();
    EXPECT_FALSE(later.sendToRunning("quit"));
    // The released lock can be taken by the next copy.
    EXPECT_EQ(later.acquire(), Instance::State::Owner);
}

TEST_F(QtInstanceTest, SocketAndFolderAreOwnerOnly) {
    ASSERT_EQ(owner.acquire(), Instance::State::Owner);
    struct stat info {};
    ASSERT_EQ(::stat(QtInstance::socketPath().value().c_str(), &info), 0);
    // `077` masks the group and other permission bits, so zero means only the user can reach the
    // socket.
    EXPECT_EQ(info.st_mode & 077, 0u);
    ASSERT_EQ(::stat((dir.path() + "/data/ScriboltaBeta").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(QtInstanceTest, SocketLivesInTheUserFolderWithoutARuntimeFolder) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    // `rfind(prefix, 0) == 0` is a prefix test: without a runtime folder, the socket path must
    // start inside the data folder.
    EXPECT_EQ(QtInstance::socketPath().value().rfind(dir.path() + "/data/ScriboltaBeta/", 0), 0u);
    ASSERT_EQ(owner.acquire(), Instance::State::Owner);
    EXPECT_TRUE(later.sendToRunning("quit"));
    ASSERT_TRUE(processEventsUntil([&] { return !first.messages.empty(); }));
    EXPECT_THAT(first.messages, ElementsAre("quit"));
}

TEST_F(QtInstanceTest, AnUnwritableUserFolderIsAnError) {
    // The folder cannot be created under /proc, so `acquire` returns an empty result instead of a
    // state.
    ScopedEnv unwritable("XDG_DATA_HOME", "/proc/scribolta-none");
    auto result = owner.acquire();
    EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace scribolta::platform::qt
