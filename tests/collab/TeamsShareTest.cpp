/*
 * Tests for starting a Teams share through WebApp::StartTeams against a scripted relay. They cover
 * validation, pairing by code, the sync loop that carries peers, commands and acknowledgements,
 * frame uploads, failure counting and stopping. The fixture maps code ABCDE12345 to room stanza-1
 * with token room-token. start() passes that code lower-cased and wrapped in whitespace, with a
 * trailing slash on the server, so every test that starts also depends on both being normalised.
 * The helpers read the session's epoch and the last acknowledgement the relay recorded from a
 * sync.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RelayFixture.h"
#include "base/JsonMapping.h"
#include "collab/Fixtures.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ScriptedAnswer;
using scribolta::testing::Succeeds;
using testing::eventually;
using testing::makeMark;
using testing::PanelWithRelay;
using testing::relayID;

const std::string room = "stanza-1";

struct TeamsShare : ::testing::Test {
    PanelWithRelay setup;
    scribolta::testing::RelayServer& relay = setup.relay;
    WebApp& app = *setup.panel.app;

    // The pairing request carries "ABCDE12345", and TeamsURL is saved without the trailing slash,
    // so the code is trimmed and upper-cased and the slash is dropped before use.
    Result<void> start(std::string code = " abcde12345\t") {
        relay.addPairCode("ABCDE12345", room, "room-token");
        return app.StartTeams("Paola", "Paola@Example.com", relay.origin() + "/", code, "1", true);
    }
    std::string command(const Command& c) { return json::encode(c).value(); }
    std::uint64_t epoch() { return setup.session()->View().Epoch; }
    // Returns 0 before the room exists or before any sync has reached it, so waiting on a sequence
    // number cannot match early.
    std::uint64_t acknowledged() {
        auto r = relay.room(room);
        return r && !r->Syncs.empty() ? r->Syncs.back().Ack : 0;
    }
};

TEST_F(TeamsShare, RefusesBadStartsBeforeAnythingRuns) {
    struct Case {
        std::string name, email, server, code, screen, error;
    };
    const std::string origin = relay.origin();
    // Each case breaks one rule: plain HTTP, a 9-character code, a bad e-mail, an unknown screen
    // "7", a blank name, or an unknown code. Only the last needs the relay to reject it. The rest
    // are refused locally, which is why only one request is counted afterwards.
    const std::vector<Case> cases{
        {"Paola", "p@example.com", "http://localhost:1/relay", "ABCDE12345", "1",
         "Il server deve usare HTTPS con un certificato valido"},
        {"Paola", "p@example.com", origin, "ABCDE1234", "1",
         "Copia il codice di 10 caratteri dall’app Scribolta in Teams"},
        {"Paola", "non-email", origin, "ABCDE12345", "1", "Inserisci un indirizzo email valido"},
        {"Paola", "p@example.com", origin, "ABCDE12345", "7",
         "Inserisci nome e schermo da condividere"},
        {" \t", "p@example.com", origin, "ABCDE12345", "1",
         "Inserisci nome e schermo da condividere"},
        {"Paola", "p@example.com", origin, "ZZZZZ99999", "1", "Codice non valido o scaduto"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(app.StartTeams(c.name, c.email, c.server, c.code, c.screen, true),
                    ErrorIs(c.error))
            << c.code << " " << c.screen;
        EXPECT_EQ(app.View().join.Status, "idle");
        EXPECT_FALSE(app.status().teams);
    }
    // Only the unknown code reached the relay.
    EXPECT_EQ(relay.requests().size(), 1u);
}

TEST_F(TeamsShare, HostsOnLoopbackAndReportsTheShare) {
    ASSERT_THAT(start(), Succeeds());
    auto view = app.View();
    EXPECT_EQ(view.join.Status, "hosting");
    EXPECT_EQ(view.message, "Condivisione Teams di prova attiva");
    ASSERT_TRUE(view.host);
    // The host listens on loopback only.
    EXPECT_TRUE(view.host->Info.Address.starts_with("127.0.0.1:")) << view.host->Info.Address;
    // The server is kept both in the live config and in the panel's saved file.
    EXPECT_EQ(app.Config().TeamsURL, relay.origin());
    EXPECT_EQ(setup.panel.file.load()->TeamsURL, relay.origin());

    auto state = setup.panel.get("/api/state");
    EXPECT_THAT(state.body,
                ::testing::HasSubstr(R"("teams":{"active":true,"url":")" + relay.origin() +
                                     R"(","message":"Condivisione Teams di prova attiva"})"));
    // The pairing and each sync carry the room's token.
    ASSERT_TRUE(setup.moreSyncs(room, 1));
    auto sent = relay.requests();
    // The first request is the pairing, carrying the normalised code. The next one, a sync,
    // carries the room token returned by pairing.
    EXPECT_EQ(sent.at(0).body, R"({"code":"ABCDE12345"})");
    EXPECT_EQ(sent.at(1).authorization, "Bearer room-token");
    // The synced state is the session's own, matched by ID.
    EXPECT_EQ(json::decode<State>(relay.room(room)->Syncs.back().State)->ID, view.state.ID);

    // The meeting admits its own participants.
    EXPECT_EQ(setup.panel.post("/api/emails", R"({"allowed":["a@example.com"]})").body,
              "{\"error\":\"Nella prova Teams i partecipanti accedono dall’app della "
              "riunione.\"}\n");
}

TEST_F(TeamsShare, AdmitsPeersAndAppliesTheirCommandsInOrder) {
    ASSERT_THAT(start(), Succeeds());
    const teamsbridge::Peer anna{relayID('a'), "Anna"};
    // Each of these peers is joined and then sends a stroke. None of them appears among the
    // members or marks afterwards.
    const std::vector<teamsbridge::Peer> refused{
        {relayID('b'), " Bruno"},              // not in its cleaned form
        {relayID('c'), std::string(81, 'c')},  // too long
        {"teams-short", "Carla"},              // not a relay id
    };
    relay.addPeer(room, anna);
    for (const auto& p : refused) relay.addPeer(room, p);
    // Every command is stamped with the session's current epoch.
    const auto e = epoch();
    relay.queueCommand(
        room, anna,
        command({.Kind = "stroke", .Epoch = e, .Mark = makeMark("mark-one-of-anna", 2, e)}));
    relay.queueCommand(
        room, anna,
        command({.Kind = "stroke", .Epoch = e, .Mark = makeMark("mark-two-of-anna", 2, e)}));
    // A malformed command is skipped, and the undo queued after it still applies.
    relay.queueCommand(room, anna, R"({"kind":5})");  // not a command
    for (const auto& p : refused)
        relay.queueCommand(room, p,
                           command({.Kind = "stroke", .Epoch = e, .Mark = makeMark(p.ID, 2, e)}));
    // queueCommand returns the command's sequence number. The relay's acknowledgement reaching it
    // means every earlier command was handled.
    const auto last = relay.queueCommand(room, anna, command({.Kind = "undo", .Epoch = e}));

    ASSERT_TRUE(eventually([&] { return acknowledged() == last; }));
    State state = setup.session()->View();
    // Two members remain: the presenter and Anna. Their order is not fixed, so the peer is looked
    // up by ID.
    ASSERT_EQ(state.Members.size(), 2u);
    const Member& peer = state.Members[1].ID == anna.ID ? state.Members[1] : state.Members[0];
    EXPECT_EQ(peer.ID, anna.ID);
    EXPECT_EQ(peer.Name, "Anna");
    // A peer's e-mail is made from its relay ID under relay.scribolta.invalid.
    EXPECT_EQ(peer.Email, anna.ID + "@relay.scribolta.invalid");
    EXPECT_TRUE(peer.CanDraw);
    EXPECT_TRUE(peer.Online);
    // The second mark came after the first, and the undo after both.
    ASSERT_EQ(state.Marks.size(), 1u);
    EXPECT_EQ(state.Marks[0].ID, "mark-one-of-anna");
    EXPECT_EQ(state.Marks[0].AuthorID, anna.ID);

    // Acknowledged commands are not asked for again.
    ASSERT_TRUE(setup.moreSyncs(room, 2));
    EXPECT_EQ(acknowledged(), last);
}

TEST_F(TeamsShare, ThePeerBeyondTheSessionsSizeIsNotAdmitted) {
    ASSERT_THAT(start(), Succeeds());
    const auto e = epoch();
    std::vector<teamsbridge::Peer> peers;
    for (int i = 0; i < 64; ++i) {
        char id[33];
        // The IDs are "teams-" followed by 32 zero-padded digits. For example, i = 5 gives 31
        // zeros then "5".
        std::snprintf(id, sizeof id, "%032d", i);
        peers.push_back({"teams-" + std::string(id), "Ospite " + std::to_string(i)});
        relay.addPeer(room, peers.back());
    }
    std::uint64_t last = 0;
    for (const auto& p : peers)
        last = relay.queueCommand(
            room, p, command({.Kind = "stroke", .Epoch = e, .Mark = makeMark(p.ID, 2, e)}));
    ASSERT_TRUE(eventually([&] { return acknowledged() == last; }));
    State state = setup.session()->View();
    // The session holds 64 members in all, so only the first 63 peers fit next to the presenter.
    // The last peer's stroke is dropped, leaving 63 marks.
    EXPECT_EQ(state.Members.size(), 64u);  // the presenter and 63 peers
    EXPECT_EQ(state.Marks.size(), 63u);
    for (const auto& m : state.Members) EXPECT_NE(m.ID, peers.back().ID);
}

TEST_F(TeamsShare, UploadsEachFrameOnceAndRetriesAFailedOne) {
    ASSERT_THAT(start(), Succeeds());
    auto session = setup.session();
    auto frames = [&] { return relay.room(room)->Frames; };
    const Bytes jpeg{0xff, 0xd8, 0xff, 0xd9};
    ASSERT_TRUE(session->PublishFrame(jpeg, epoch(), 1));
    ASSERT_TRUE(eventually([&] { return frames().size() == 1; }));
    ASSERT_TRUE(setup.moreSyncs(room, 3));
    // Three more syncs after the upload still show one frame, so a frame that was sent is not
    // uploaded again.
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0].Seq, "1");
    EXPECT_EQ(frames()[0].Epoch, std::to_string(epoch()));
    EXPECT_EQ(frames()[0].JPEG, std::string(jpeg.begin(), jpeg.end()));

    // The next frame upload gets a 503. The frame still arrives later, and hosting carries on.
    relay.script(ScriptedAnswer{.pathPart = "/frame", .status = 503});
    ASSERT_TRUE(session->PublishFrame(jpeg, epoch(), 2));
    ASSERT_TRUE(eventually([&] { return frames().size() == 2; }));
    ASSERT_TRUE(setup.moreSyncs(room, 3));
    ASSERT_EQ(frames().size(), 2u);
    EXPECT_EQ(frames()[1].Seq, "2");
    EXPECT_EQ(app.View().join.Status, "hosting");
}

TEST_F(TeamsShare, TwoFailedSyncsThenASuccessStartCountingAgain) {
    ASSERT_THAT(start(), Succeeds());
    ASSERT_TRUE(setup.moreSyncs(room, 1));
    auto failSyncs = [&](int n) {
        for (int i = 0; i < n; ++i)
            relay.script(ScriptedAnswer{
                .pathPart = "/sync", .status = 500, .body = R"({"error":"Relay occupato"})"});
    };
    failSyncs(2);
    // Two failed syncs surface the relay's error message without ending the share.
    ASSERT_TRUE(eventually([&] { return app.View().message == "Relay occupato"; }));
    // A success in between resets the count, so two more failures still leave the share hosting
    // and the relay sees no stop.
    ASSERT_TRUE(setup.moreSyncs(room, 1));  // a success after the two failures
    failSyncs(2);
    ASSERT_TRUE(setup.moreSyncs(room, 2));
    EXPECT_EQ(app.View().join.Status, "hosting");
    EXPECT_EQ(relay.room(room)->Stops, 0);
}

TEST_F(TeamsShare, ThreeFailedSyncsInARowStopTheSession) {
    ASSERT_THAT(start(), Succeeds());
    ASSERT_TRUE(setup.moreSyncs(room, 1));
    // Three failures in a row end the share. The panel goes idle and tells the relay to stop,
    // exactly once.
    for (int i = 0; i < 3; ++i) relay.script(ScriptedAnswer{.pathPart = "/sync", .status = 404});
    ASSERT_TRUE(setup.panel.waitForStatus("idle"));
    EXPECT_EQ(app.View().message, "Sessione terminata");
    EXPECT_FALSE(app.status().teams);
    EXPECT_TRUE(eventually([&] { return relay.room(room)->Stops == 1; }));
}

TEST_F(TeamsShare, StoppingTellsTheRelayAndEndsTheLoop) {
    ASSERT_THAT(start(), Succeeds());
    ASSERT_TRUE(setup.moreSyncs(room, 1));
    EXPECT_EQ(setup.panel.post("/api/stop").status, 200);
    // The stop has reached the relay by the time the route answers. No syncs follow in the next
    // 700 ms.
    EXPECT_EQ(relay.room(room)->Stops, 1);
    auto after = setup.syncCount(room);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(setup.syncCount(room), after);
    EXPECT_FALSE(app.status().teams);
}

// The panel route maps its JSON fields onto a start. The autoClear value is kept in the config.
TEST_F(TeamsShare, ThePanelRouteStartsAShare) {
    relay.addPairCode("ABCDE12345", room, "room-token");
    auto res = setup.panel.post(
        "/api/teams", R"({"name":"Paola","email":"p@example.com","url":")" + relay.origin() +
                          R"(","code":"ABCDE12345","screen":"1","autoClear":false})");
    EXPECT_EQ(res.body, "{\"ok\":true}\n");
    EXPECT_EQ(app.View().join.Status, "hosting");
    EXPECT_FALSE(app.Config().AutoClear);
}

TEST_F(TeamsShare, AClosedPanelStartsNothing) {
    app.Close();
    // A closed panel refuses before sending any request to the relay.
    EXPECT_THAT(start(), ErrorIs("Scribolta è chiuso"));
    EXPECT_TRUE(relay.requests().empty());
}

}  // namespace
}  // namespace scribolta::collab
