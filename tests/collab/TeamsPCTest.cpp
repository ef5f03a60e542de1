/*
 * Tests for linking a PC to a relay by claim code, built on a PanelWithRelay fixture that holds a
 * scripted relay, a credential store and the panel's app. Each test links through the fixture's
 * link(), which registers a claim code at the relay and then calls LinkTeamsPC. Once linked, the
 * PC polls the relay, and the tests read those polls back through polls(). They check what gets
 * saved, what PCStatus and /api/state report, and that removal is refused or accepted by the relay
 * before the link is dropped locally. They also check that a stored credential is resumed when a
 * new panel starts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RelayFixture.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ScriptedAnswer;
using scribolta::testing::Succeeds;
using teamsbridge::DeviceCredential;
using testing::eventually;
using testing::PanelUnderTest;
using testing::PanelWithRelay;

// Both values are 32 characters long. Later tests build shorter variants, a 31-character Native
// and an ID of "short", which are expected to be refused.
const std::string claimCode(32, 'k');
const std::string deviceID = "d" + std::string(31, '1');

// The default name is the one the status and meeting tests expect to see reported.
DeviceCredential credentialAt(const std::string& origin, std::string name = "PC di Paola") {
    return {.Origin = origin, .ID = deviceID, .Native = std::string(32, 'n'), .Name = name};
}

// The fixture is held by pointer so a test can swap in a panel built from another Config, as the
// meeting test does. relay() and app() always read the current one.
struct TeamsPC : ::testing::Test {
    std::unique_ptr<PanelWithRelay> setup = std::make_unique<PanelWithRelay>();

    scribolta::testing::RelayServer& relay() { return setup->relay; }
    WebApp& app() { return *setup->panel.app; }
    // Returns an empty list while the relay has not yet seen the device, so counting polls before
    // the first one arrives does not fail.
    std::vector<scribolta::testing::ReceivedPoll> polls() {
        auto d = relay().device(deviceID);
        return d ? d->Polls : std::vector<scribolta::testing::ReceivedPoll>{};
    }
    // The claim code must be registered at the relay before LinkTeamsPC runs, or the claim is
    // refused, as the first call in the failure test shows.
    Result<void> link(DeviceCredential credential) {
        relay().addClaimCode(claimCode, std::move(credential));
        return app().LinkTeamsPC(relay().origin(), claimCode);
    }
    Result<void> link() { return link(credentialAt(relay().origin())); }
};

TEST_F(TeamsPC, LinkingSavesTheCredentialAndPollsEverySecond) {
    ASSERT_THAT(link(), Succeeds());
    EXPECT_THAT(setup->store.saved(),
                ::testing::ElementsAre(std::optional(credentialAt(relay().origin()))));
    auto status = app().PCStatus();
    EXPECT_TRUE(status.Linked);
    EXPECT_EQ(status.Name, "PC di Paola");
    EXPECT_FALSE(status.Ready);

    // Ready starts false, and Online only turns true once a poll reaches the relay, hence the
    // wait.
    ASSERT_TRUE(eventually([&] { return app().PCStatus().Online; }));
    // No monitor chosen: the first one is reported.
    EXPECT_TRUE(polls().at(0).Ready);
    EXPECT_EQ(polls().at(0).Screen, "Schermo 1");
    // With one poll per second, a 2.5-second wait should add 2 or 3 polls. The range allows for
    // timing.
    auto first = polls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    auto later = polls().size() - first;
    EXPECT_GE(later, 2u);
    EXPECT_LE(later, 3u);

    // The chosen screen is written to the panel's file, and the following polls report it. Screen
    // "9" does not exist and is refused.
    ASSERT_THAT(app().SetTeamsScreen("2"), Succeeds());
    EXPECT_EQ(setup->panel.file.load()->TeamsScreen, "2");
    ASSERT_TRUE(eventually([&] { return polls().back().Screen == "Schermo 2"; }));
    EXPECT_THAT(app().SetTeamsScreen("9"), ErrorIs("Schermo non disponibile"));

    auto state = setup->panel.get("/api/state");
    EXPECT_THAT(
        state.body,
        ::testing::HasSubstr(
            R"("pc":{"linked":true,"online":true,"ready":false,"name":"PC di Paola","screen":""})"));
}

TEST_F(TeamsPC, ARequestFromTheMeetingStartsAShare) {
    struct Case {
        Config config;
        std::string credentialName, name, email;  // no e-mail: made from the PC's key
    };
    const std::vector<Case> cases{
        {{}, "PC di Paola", "PC di Paola", ""},
        {{}, "", "Presentatore", ""},
        {{.Name = "Paola", .Email = "paola@example.com"},
         "PC di Paola",
         "Paola",
         "paola@example.com"},
    };
    for (Case c : cases) {
        // Each case gets a fresh panel, so links, identity and config do not carry over between
        // cases.
        setup = std::make_unique<PanelWithRelay>(c.config);
        // With no configured e-mail, the member's address is built from the first 16 characters of
        // the panel identity's ID, in the form "pc-<16 chars>@pc.scribolta.invalid".
        if (c.email.empty())
            c.email = "pc-" + setup->panel.identity.ID().substr(0, 16) + "@pc.scribolta.invalid";
        ASSERT_THAT(link(credentialAt(relay().origin(), c.credentialName)), Succeeds());
        relay().addPairCode("MEET123456", "stanza", "room-token");
        // The relay hands the PC a request naming a room and a pair code. The PC then pairs and
        // hosts as a manual start would.
        relay().queueDeviceRequest(deviceID, {.Room = "stanza", .Code = "MEET123456"});
        ASSERT_TRUE(setup->panel.waitForStatus("hosting")) << c.name;
        ASSERT_TRUE(eventually([&] { return setup->syncCount("stanza") > 0; }));
        State state = app().View().state;
        ASSERT_FALSE(state.Members.empty());
        EXPECT_EQ(state.Members[0].Name, c.name);
        EXPECT_EQ(state.Members[0].Email, c.email);
        EXPECT_EQ(state.Screen.ID, "1");
        EXPECT_EQ(app().View().message, "Condivisione Teams di prova attiva");
    }
}

TEST_F(TeamsPC, AFailedClaimOrSaveLeavesThePCUnlinked) {
    // No claim code has been registered yet, so the relay refuses this claim.
    EXPECT_THAT(app().LinkTeamsPC(relay().origin(), claimCode),
                ErrorIs("Codice di collegamento non valido"));
    EXPECT_THAT(app().LinkTeamsPC("https://user@relay.example", claimCode),
                ErrorIs("Inserisci l’indirizzo HTTPS del server, senza credenziali o parametri"));

    // The claim succeeds but saving fails. The device is then removed at the relay, and the PC
    // stays unlinked.
    setup->store.failWith = "disco pieno";
    EXPECT_THAT(link(), ErrorIs("disco pieno"));
    // Nobody could reach the claimed device again: the relay forgets it.
    EXPECT_TRUE(relay().device(deviceID)->Removed);
    EXPECT_FALSE(app().PCStatus().Linked);
}

// One credential names another origin, and the other has a 31-character Native. Neither is linked
// or saved.
TEST_F(TeamsPC, ACredentialForAnotherServerIsRefused) {
    const std::vector<DeviceCredential> credentials{
        credentialAt("https://other.example/relay"),
        {.Origin = relay().origin(), .ID = deviceID, .Native = std::string(31, 'n'), .Name = ""},
    };
    for (const auto& c : credentials) {
        EXPECT_THAT(link(c), ErrorIs("Collegamento PC non valido")) << c.Origin;
        EXPECT_FALSE(app().PCStatus().Linked);
        EXPECT_TRUE(setup->store.saved().empty());
    }
}

TEST_F(TeamsPC, UnlinkingRemovesAtTheRelayFirst) {
    ASSERT_THAT(link(), Succeeds());
    // The relay's 503 reply is passed through as the route's error body, and the local link and
    // saved credential stay as they were.
    relay().script(ScriptedAnswer{
        .pathPart = "/remove", .status = 503, .body = R"({"error":"Relay in manutenzione"})"});
    auto refused = setup->panel.post("/api/teams-pc/remove");
    EXPECT_EQ(refused.body, "{\"error\":\"Relay in manutenzione\"}\n");
    EXPECT_TRUE(app().PCStatus().Linked);
    EXPECT_EQ(setup->store.saved().size(), 1u);

    EXPECT_EQ(setup->panel.post("/api/teams-pc/remove").body, "{\"ok\":true}\n");
    EXPECT_TRUE(relay().device(deviceID)->Removed);
    EXPECT_FALSE(app().PCStatus().Linked);
    // Unlinking saves an empty credential. Waiting 1.3 seconds, longer than one poll interval,
    // then shows that no further polls arrive.
    EXPECT_EQ(setup->store.saved().back(), std::nullopt);
    auto after = polls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(polls().size(), after);
    // Nothing linked: nothing to do.
    EXPECT_THAT(app().UnlinkTeamsPC(), Succeeds());
}

// The first link makes the relay know the device, so that a second panel given the stored
// credential can resume polling it.
TEST_F(TeamsPC, AStoredCredentialIsResumedAtStart) {
    // The relay knows the device from an earlier claim.
    ASSERT_THAT(link(), Succeeds());
    auto relayOrigin = relay().origin();
    struct Case {
        DeviceCredential stored;
        bool linked;
    };
    const std::vector<Case> cases{
        {credentialAt(relayOrigin), true},
        {{.Origin = relayOrigin, .ID = "short", .Native = std::string(32, 'n'), .Name = ""}, false},
    };
    for (const Case& c : cases) {
        PanelUnderTest again({}, [&](Options& o) { o.Device = c.stored; });
        EXPECT_EQ(again.app->PCStatus().Linked, c.linked);
        if (c.linked) {
            auto before = polls().size();
            // Waiting for more than one new poll shows that polling keeps going, not just a single
            // request.
            EXPECT_TRUE(eventually([&] { return polls().size() > before + 1; }));
        }
        // After Close, the resumed panel no longer reports itself as linked.
        again.app->Close();
        EXPECT_FALSE(again.app->PCStatus().Linked);
    }
}

}  // namespace
}  // namespace scribolta::collab
