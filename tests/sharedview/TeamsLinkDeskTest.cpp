#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/fake/FakePlatform.h"
#include "sharedview/DesktopSharedView.h"
#include "sharedview/TeamsProtocol.h"
#include "support/TempDir.h"
#include "teamsbridge/RelayServer.h"

namespace scribolta::sharedview {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ScopedEnv;
using scribolta::testing::TempDir;
using Told = std::pair<std::string, std::string>;

// Keeps the last status text shown; empty means none has been shown yet.
class StatusDesk final : public SharedDesk {
  public:
    void selectTool(ink::Tool) override {}
    void toggleNotebook() override {}
    void applyLook(Look) override {}
    void showStatus(std::string_view text) override { status = text; }
    std::string status;
};

const std::string code(32, 'c');

// The desktop with its panel started, its relay being the stand-in.
struct TeamsLinkDesk : ::testing::Test {
    TempDir dir;
    // Members initialise in declaration order, so the variable is set to dir's path before SetUp
    // writes settings there.
    ScopedEnv data{"XDG_DATA_HOME", dir.path().c_str()};
    scribolta::testing::RelayServer relay;
    platform::fake::FakeInstanceHub hub;
    platform::fake::FakePlatform platform{hub};
    StatusDesk desk;
    std::unique_ptr<DesktopSharedView> view;

    void SetUp() override {
        std::filesystem::create_directories(dir.file("ScriboltaBeta"));
        std::ofstream(dir.file("ScriboltaBeta/beta-settings.json"))
            << R"({"teamsURL": ")" << relay.origin() << "\"}";
        view = std::make_unique<DesktopSharedView>(platform.loop, platform.screens, platform.shell);
        view->attachDesk(desk);
        auto started = view->startBeta();
        ASSERT_TRUE(started) << started.error().text();
        // Runs the work that startBeta queued, including handler registration, so each test starts
        // from a finished start.
        platform.loop.runPending();
    }
    void TearDown() override { view.reset(); }

    std::string link(const std::string& server) {
        // The server gets a trailing slash before &code; only the origin given here differs
        // between tests.
        return "scribolta://link?server=" + server + "/&code=" + code;
    }
    // Runs the UI thread's jobs until the condition holds.
    bool pumpUntil(const std::function<bool()>& holds) {
        // Gives up after 10 seconds, sleeping 10 ms between pumps so the relay's thread can
        // answer.
        auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            platform.loop.runPending();
            if (holds()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(TeamsLinkDesk, StartRegistersTheLinkHandler) {
    EXPECT_EQ(platform.shell.schemeHandlers["scribolta"], "scribolta-link.desktop");
    EXPECT_TRUE(platform.shell.told.empty());
}

TEST_F(TeamsLinkDesk, ALinkForAnotherServerIsRefusedWithoutAsking) {
    view->acceptTeamsLink(link("https://other.example/scribolta"));
    platform.loop.runPending();
    EXPECT_THAT(
        platform.shell.told,
        ::testing::ElementsAre(Told{"Scribolta", "Server diverso da quello configurato sul PC"}));
    EXPECT_TRUE(platform.shell.asked.empty());
}

TEST_F(TeamsLinkDesk, AMalformedHandOverIsIgnored) {
    // Appending 4096 characters to a non-empty link takes it past the 4096-character limit. The
    // 13-byte string carries an embedded NUL. Both are dropped with neither a message nor a
    // question.
    view->acceptTeamsLink(link(relay.origin()) + std::string(4096, 'x'));
    view->acceptTeamsLink(std::string("scribolta://\0", 13));
    platform.loop.runPending();
    EXPECT_TRUE(platform.shell.told.empty());
    EXPECT_TRUE(platform.shell.asked.empty());
}

TEST_F(TeamsLinkDesk, NoLeavesThePCUnlinked) {
    view->acceptTeamsLink(link(relay.origin()));
    platform.loop.runPending();
    ASSERT_EQ(platform.shell.asked.size(), 1u);
    EXPECT_EQ(platform.shell.asked[0].first, consentTitle);
    EXPECT_EQ(platform.shell.asked[0].second, consentText);
    // The 200 ms wait gives any claim started in the background time to reach the relay, so an
    // empty request list shows none was sent.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(relay.requests().empty());
    EXPECT_FALSE(view->web()->PCStatus().Linked);
}

TEST_F(TeamsLinkDesk, YesClaimsSavesAndTellsTheStatus) {
    // Registering the code makes the relay return this credential, so a yes leads to the linked
    // status and to teams-pc.bin under ScriboltaBeta.
    relay.addClaimCode(code, {.Origin = relay.origin(),
                              .ID = std::string(32, 'i'),
                              .Native = std::string(32, 'n'),
                              .Name = "PC di Paola"});
    platform.shell.nextAnswer = true;
    view->acceptTeamsLink(link(relay.origin()));
    ASSERT_TRUE(pumpUntil([&] { return !desk.status.empty(); }));
    EXPECT_EQ(desk.status, linkedStatusText);
    EXPECT_TRUE(view->web()->PCStatus().Linked);
    EXPECT_TRUE(std::filesystem::exists(dir.file("ScriboltaBeta/teams-pc.bin")));
}

TEST_F(TeamsLinkDesk, AFailedClaimIsShown) {
    // No claim code is registered here, so the claim fails; the failure is told through the shell
    // and no status is set.
    platform.shell.nextAnswer = true;
    view->acceptTeamsLink(link(relay.origin()));
    ASSERT_TRUE(pumpUntil([&] { return !platform.shell.told.empty(); }));
    EXPECT_THAT(platform.shell.told,
                ::testing::ElementsAre(Told{"Scribolta", "Codice di collegamento non valido"}));
    EXPECT_TRUE(desk.status.empty());
}

}  // namespace
}  // namespace scribolta::sharedview
