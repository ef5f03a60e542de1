/*
 * Runs the panel's HTTP API end to end on loopback, with PanelUnderTest instances acting as a
 * presenter and a guest. The cases cover hosting, connecting, approval, drawing permission,
 * removal, stopping, an unreachable presenter, auto-join, what is saved to the config file and the
 * cached status encoding. Helpers build the JSON request bodies, and eventually() polls until
 * state that changes on background loops shows up. Some checks read app->View() or call app
 * methods directly where the HTTP replies do not show enough.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "PanelFixture.h"
#include "base/JsonMapping.h"
#include "collab/Client.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;
using testing::PanelUnderTest;

// What a page reads of GET /api/state.
struct StatusSeen {
    State state;
    JoinReply join;
    std::string message;
    std::string tool;
    std::optional<HostInfo> host;
    std::optional<std::vector<Pending>> pending;
    // Maps each member to its JSON key for json::decode. host and pending are optional because the
    // idle status has neither key.
    static constexpr auto jsonFields() {
        return std::tuple{json::field("state", &StatusSeen::state),
                          json::field("join", &StatusSeen::join),
                          json::field("message", &StatusSeen::message),
                          json::field("tool", &StatusSeen::tool),
                          json::field("host", &StatusSeen::host),
                          json::field("pending", &StatusSeen::pending)};
    }
};

// A non-200 reply fails the expectation, but the body is still decoded, and value() stops the test
// if decoding fails.
StatusSeen statusOf(PanelUnderTest& panel) {
    auto res = panel.get("/api/state");
    EXPECT_EQ(res.status, 200);
    return json::decode<StatusSeen>(res.body).value();
}

// Port 0 lets the presenter take any free port. The invited address is the only allowed entry, and
// autoClear is set so the saved-file test can see it stored.
std::string hostBody(const std::string& invited) {
    return R"({"name":"Anna","email":"anna@example.com","address":"127.0.0.1:0","screen":"1",)"
           R"("allowed":[")" +
           invited + R"("],"autoClear":true})";
}

std::string connectBody(const HostInfo& host) {
    return R"({"name":"Bruno","email":"Bruno@Example.com","host":)" + *json::encode(host) + "}";
}

// A finished stroke at the given epoch. Each call reuses the same mark id, a valid id of 17 bytes.
std::string strokeCommand(std::uint64_t epoch) {
    Command c{
        .Kind = "stroke", .Epoch = epoch, .Mark = testing::makeMark("mark-0123456789ab", 3, epoch)};
    c.Mark->Done = true;
    return *json::encode(c);
}

// Polls every 20 ms until check passes or the limit, 8 s by default, runs out. It returns false on
// timeout, so ASSERT_TRUE fails instead of the test hanging.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 8s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (check()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The whole body is compared, trailing newline included: empty ids, "pen" as the default tool and
// no host or pending keys.
TEST(WebAppTest, IdleStatusHasNoHostNorPending) {
    PanelUnderTest panel;
    auto res = panel.get("/api/state");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(
        res.body,
        R"({"state":{"id":"","revision":0,"inkRevision":0,"epoch":0,"screen":{"id":"","name":"",)"
        R"("left":0,"top":0,"width":0,"height":0},"hostId":"","members":[],"marks":[],"closed":false,)"
        R"("clearReason":""},"join":{"status":"idle","id":"","code":""},"message":"","tool":"pen",)"
        R"("pc":{"linked":false,"online":false,"ready":false,"name":"","screen":""}})"
        "\n");
    // While idle there is no frame, so the reply is 204 with no content.
    EXPECT_EQ(panel.get("/api/frame").status, 204);
}

TEST(WebAppTest, PresenterApprovesParticipantWhoDrawsUntilRemoved) {
    PanelUnderTest presenter;
    PanelUnderTest guest;
    ASSERT_EQ(presenter.post("/api/host", hostBody("bruno@example.com")).status, 200);
    auto hosting = statusOf(presenter);
    ASSERT_EQ(hosting.join.Status, "hosting");
    ASSERT_TRUE(hosting.host);
    ASSERT_TRUE(hosting.pending && hosting.pending->empty());

    ASSERT_EQ(guest.post("/api/connect", connectBody(*hosting.host)).status, 200);
    // The save of the connection comes before its loop starts.
    EXPECT_EQ(guest.statusAtSave.back(), "connecting");
    ASSERT_TRUE(guest.waitForStatus("pending"));
    auto waiting = statusOf(guest);
    // The join code shown to the guest is the first 12 characters of its identity ID, and no token
    // is given while approval is pending.
    const std::string guestID = guest.identity.ID();
    EXPECT_EQ(waiting.join.Code, guestID.substr(0, 12));
    EXPECT_EQ(waiting.join.Token, "");
    EXPECT_EQ(waiting.message, pendingMessage);

    std::vector<Pending> pending;
    // The request reaches the presenter on a background loop, so the pending list is polled
    // instead of read once.
    ASSERT_TRUE(eventually([&] {
        pending = statusOf(presenter).pending.value_or(std::vector<Pending>{});
        return !pending.empty();
    }));
    EXPECT_EQ(pending[0].Code, guestID.substr(0, 12));
    EXPECT_EQ(pending[0].Email, "bruno@example.com");
    // Approval names the guest by its full ID, not by the 12-character code.
    ASSERT_EQ(presenter.post("/api/approve", R"({"id":")" + guestID + R"(","accept":true})").status,
              200);
    ASSERT_TRUE(guest.waitForStatus("connected"));
    EXPECT_EQ(guest.app->View().message, connectedMessage);
    // The approval is kept in the presenter's file.
    EXPECT_EQ(presenter.file.load()->Trusted.at("bruno@example.com"), guestID);

    // Polls carry the presenter's state; commands reach the session.
    ASSERT_TRUE(eventually([&] { return statusOf(guest).state.Members.size() == 2; }));
    // The stroke commands carry the epoch the guest currently sees in the presenter's state.
    const std::uint64_t epoch = statusOf(guest).state.Epoch;
    auto drawn = guest.post("/api/command", strokeCommand(epoch));
    ASSERT_EQ(drawn.status, 200) << drawn.body;
    EXPECT_EQ(drawn.body, "{\"ok\":true}\n");
    // The mark is checked on the presenter right after the 200 reply, without polling, with the
    // guest as its author.
    auto marks = presenter.app->View().state.Marks;
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].AuthorID, guestID);

    // Drawing suspended, then enabled again.
    ASSERT_EQ(
        presenter.post("/api/permission", R"({"id":")" + guestID + R"(","canDraw":false})").status,
        200);
    // While drawing is suspended the command is refused with 400 and the presenter's message as a
    // JSON error.
    auto refused = guest.post("/api/command", strokeCommand(epoch));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "{\"error\":\"Il presentatore ha sospeso la scrittura\"}\n");
    ASSERT_EQ(
        presenter.post("/api/permission", R"({"id":")" + guestID + R"(","canDraw":true})").status,
        200);
    // Once drawing is allowed again, the same command, with the same mark id, is accepted.
    EXPECT_EQ(guest.post("/api/command", strokeCommand(epoch)).status, 200);

    // Removed: the loop never joins again and shows the presenter's refusal.
    ASSERT_EQ(presenter.post("/api/remove", R"({"id":")" + guestID + R"("})").status, 200);
    // After removal the guest falls back to reconnecting, and its message carries the presenter's
    // refusal.
    ASSERT_TRUE(guest.waitForStatus("reconnecting"));
    EXPECT_EQ(guest.app->View().message, "Collegamento interrotto: Accesso non autorizzato");
}

TEST(WebAppTest, StopSaysLeaveWithinOneSecond) {
    PanelUnderTest presenter;
    PanelUnderTest guest;
    ASSERT_EQ(presenter.post("/api/host", hostBody("bruno@example.com")).status, 200);
    auto info = *statusOf(presenter).host;
    // Approved beforehand: the first join connects at once.
    ASSERT_EQ(guest.post("/api/connect", connectBody(info)).status, 200);
    ASSERT_TRUE(
        eventually([&] { return !presenter.app->View().host->Session->Pending().empty(); }));
    ASSERT_EQ(
        presenter.post("/api/approve", R"({"id":")" + guest.identity.ID() + R"(","accept":true})")
            .status,
        200);
    ASSERT_TRUE(guest.waitForStatus("connected"));
    ASSERT_EQ(presenter.app->View().state.Members.size(), 2u);

    // Stop must return within one second, and the presenter's member count drops to 1 right after
    // the reply, so the leave has reached the presenter before /api/stop answers.
    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(guest.post("/api/stop").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(presenter.app->View().state.Members.size(), 1u);
    auto stopped = guest.app->View();
    // The guest ends idle with the stop message, not in an error state.
    EXPECT_EQ(stopped.join.Status, "idle");
    EXPECT_EQ(stopped.message, stoppedMessage);
}

TEST(WebAppTest, UnreachablePresenterEndsInErrorWithTheTransportText) {
    PanelUnderTest guest;
    // A presenter's identity at a port where nobody listens.
    HostInfo info;
    {
        auto owner = testing::makeIdentity("Anna", "anna@example.com");
        auto cert = *NewCertificate(owner.Key);
        auto server =
            *net::Server::listen("127.0.0.1:0", {}, [](net::Request&) { return net::Response{}; });
        // The address is taken while the server listens. The server is destroyed at the end of the
        // block, so the address keeps a valid certificate and pin but has no listener.
        info.Address = server->localAddress();
        info.Certificate = cert.Certificate;
        info.Pin = *CertificatePin(cert.Certificate);
    }
    // A direct client join to the same address gives the reference error that the panel's message
    // must match.
    auto direct = (*NewClient(guest.identity, info))->Join(net::Deadline::after(5s));
    ASSERT_FALSE(direct);

    ASSERT_EQ(guest.post("/api/connect", connectBody(info)).status, 200);
    ASSERT_TRUE(guest.waitForStatus("error"));
    // The same transport error (its milliseconds aside).
    const std::string& text = direct.error().text();
    // Only the text before " after " is compared as a prefix, because the elapsed milliseconds
    // differ between the two attempts.
    EXPECT_THAT(guest.app->View().message,
                ::testing::AllOf(::testing::StartsWith(text.substr(0, text.find(" after "))),
                                 ::testing::EndsWith("Couldn't connect to server")));
}

TEST(WebAppTest, StartHostClearsLastHostAndAutoJoinInTheSavedFile) {
    HostInfo last{.Address = "10.0.0.9:47831",
                  .Name = "Carla",
                  .Session = "s",
                  .Certificate = "c",
                  .Pin = "p"};
    // A saved last host, also listed among the known hosts, gives StartHost something to clear.
    Config saved;
    saved.LastHost = last;
    saved.KnownHosts[last.Pin] = last;
    PanelUnderTest panel(saved);
    ASSERT_EQ(panel.post("/api/host", hostBody("bruno@example.com")).status, 200);
    auto file = *panel.file.load();
    // Hosting drops the last host and auto-join, stores the name, the allowed list and autoClear
    // from the body, and leaves the known hosts in place.
    EXPECT_FALSE(file.LastHost);
    EXPECT_FALSE(file.AutoJoin);
    EXPECT_EQ(file.Name, "Anna");
    EXPECT_EQ(file.Allowed, std::vector<std::string>{"bruno@example.com"});
    EXPECT_TRUE(file.AutoClear);
    EXPECT_EQ(file.KnownHosts.size(), 1u);
}

TEST(WebAppTest, KnownAddressUnderAnotherPinFailsBeforeAnythingStops) {
    PanelUnderTest presenter;
    PanelUnderTest other;
    ASSERT_EQ(presenter.post("/api/host", hostBody("bruno@example.com")).status, 200);
    auto info = *statusOf(presenter).host;
    // This PC once knew the same address with another certificate.
    auto stranger = testing::makeIdentity("X", "x@example.com");
    auto oldCert = *NewCertificate(stranger.Key);
    HostInfo old = info;
    old.Certificate = oldCert.Certificate;
    old.Pin = *CertificatePin(oldCert.Certificate);
    Config known;
    known.KnownHosts[old.Pin] = old;
    // The guest also hosts, so the test can see that a failing Connect leaves that hosting
    // running.
    PanelUnderTest guest(known);
    ASSERT_EQ(guest.post("/api/host", hostBody("anna@example.com")).status, 200);

    // The address is known under another pin, so Connect fails with hostChangedText before it
    // stops anything.
    EXPECT_THAT(guest.app->Connect("Bruno", "bruno@example.com", info), ErrorIs(hostChangedText));
    EXPECT_EQ(guest.app->View().join.Status, "hosting");
}

TEST(WebAppTest, AutoJoinReachesConnectingWithoutACall) {
    PanelUnderTest presenter;
    ASSERT_EQ(presenter.post("/api/host", hostBody("bruno@example.com")).status, 200);
    Config saved;
    saved.Name = "Bruno";
    saved.Email = "bruno@example.com";
    saved.AutoJoin = true;
    saved.LastHost = *statusOf(presenter).host;
    // Built with AutoJoin and a last host, the guest starts joining on its own, with no
    // /api/connect call.
    PanelUnderTest guest(saved);
    ASSERT_TRUE(eventually([&] { return guest.app->View().join.Status == "pending"; }));
    // The connecting status was saved on the way, even though the polled status is already
    // pending.
    EXPECT_THAT(guest.statusAtSave, ::testing::Contains("connecting"));
}

TEST(WebAppTest, StartHostWithAnUnknownScreenLeavesTheConnectionAlone) {
    PanelUnderTest panel;
    ASSERT_EQ(panel.post("/api/host", hostBody("bruno@example.com")).status, 200);
    // Both screens are rejected with noScreenText, and the hosting that is already running stays
    // in place each time.
    for (const char* screen : {"9", "2"}) {  // unknown, and of no width
        EXPECT_THAT(
            panel.app->StartHost("Anna", "anna@example.com", "127.0.0.1:0", screen, {}, false),
            ErrorIs(noScreenText));
        EXPECT_EQ(panel.app->View().join.Status, "hosting");
    }
    // While hosting, a command gets past the connection check, so it fails, if at all, for another
    // reason than notConnectedText. After StopHosting it does fail with notConnectedText.
    EXPECT_THAT(panel.app->Command(net::Deadline::after(1s), Command{.Kind = "undo", .Epoch = 1}),
                ::testing::Not(ErrorIs(notConnectedText)));
    panel.app->StopHosting();
    EXPECT_THAT(panel.app->Command(net::Deadline::after(1s), Command{.Kind = "undo", .Epoch = 1}),
                ErrorIs(notConnectedText));
}

TEST(WebAppTest, StatusIsEncodedOncePerRevisionAndEqualsThePlainEncoding) {
    PanelUnderTest panel;
    // encodedStatus returns a pointer-like handle: the same object comes back while nothing
    // changes, and its text is the plain encoding plus a newline.
    auto first = *panel.app->encodedStatus();
    EXPECT_EQ(*panel.app->encodedStatus(), first);
    EXPECT_EQ(first->text(), *encodeStatus(panel.app->status()) + "\n");

    panel.app->SetTool("marker");
    auto changed = *panel.app->encodedStatus();
    // Changing the tool gives a new encoded object.
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->text(), *encodeStatus(panel.app->status()) + "\n");

    ASSERT_EQ(panel.post("/api/host", hostBody("bruno@example.com")).status, 200);
    ASSERT_TRUE(
        panel.app->Command(net::Deadline::after(1s), *json::decode<Command>(strokeCommand(1))));
    auto hosting = *panel.app->encodedStatus();
    EXPECT_EQ(hosting->text(), *encodeStatus(panel.app->status()) + "\n");
    // The /api/state body is the cached text itself.
    EXPECT_EQ(panel.get("/api/state").body, hosting->text());
}

}  // namespace
}  // namespace scribolta::collab
