#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "RelayServer.h"
#include "support/Matchers.h"
#include "teamsbridge/Client.h"
#include "teamsbridge/Reply.h"

namespace scribolta::teamsbridge {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ErrorStartsWith;
using scribolta::testing::RelayServer;
using scribolta::testing::ScriptedAnswer;
using scribolta::testing::Succeeds;

constexpr const char* unreachablePrefix = "Server Scribolta non raggiungibile: ";
constexpr const char* redirectText =
    "Server Scribolta non raggiungibile: Il server ha reindirizzato il collegamento; verifica "
    "l’indirizzo HTTPS";
constexpr const char* defaultErrorText = "Collegamento non autorizzato o sessione terminata";

// A room name that needs escaping as one path segment.
const std::string room = "stanza 1/è";
const std::string roomSegment = "stanza%201%2F%C3%A8";
const std::string token = "room-token";

net::Deadline soon() {
    return net::Deadline::after(std::chrono::seconds(20));
}

struct RelayFixture : ::testing::Test {
    RelayServer relay;
    Client client = NewClient(relay.origin()).value();

    void pair() {
        relay.addPairCode("ABCDE12345", room, token);
        ASSERT_THAT(client.Pair(soon(), "abcde12345"), Succeeds());
    }
};

TEST_F(RelayFixture, PairSendsTheNormalisedCodeAndKeepsTheAccess) {
    relay.addPairCode("ABCDE12345", room, token);
    ASSERT_THAT(client.Pair(soon(), "  ab cde 1234 5 "), Succeeds());
    EXPECT_EQ(client.Access.Room, room);
    EXPECT_EQ(client.Access.Native, token);
    EXPECT_EQ(client.Access.Reader, "reader-" + room);
    EXPECT_EQ(client.Access.Code, "ABCDE12345");

    auto sent = relay.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/relay/relay/v1/pair");
    EXPECT_EQ(sent.contentType, "application/json");
    EXPECT_EQ(sent.authorization, "");
    EXPECT_EQ(sent.body, R"({"code":"ABCDE12345"})");
}

TEST_F(RelayFixture, PairWithAnUnknownCodeGivesTheRelaysText) {
    EXPECT_THAT(client.Pair(soon(), "ZZZZZ99999"), ErrorIs("Codice non valido o scaduto"));
    EXPECT_EQ(client.Access.Room, "");
}

TEST_F(RelayFixture, SyncSendsStateAndAckAndReadsPeersAndCommands) {
    pair();
    Peer anna{"teams-" + std::string(32, 'a'), "Anna"};
    relay.addPeer(room, anna);
    relay.queueCommand(room, anna, R"({"Type":"clear"})");
    relay.queueCommand(room, anna, R"( {"Type": "undo", "Mark": {"ID": "x"}} )");
    relay.queueCommand(room, anna, "null");

    auto reply = client.Sync(soon(), 0, R"({"Revision":3})");
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_THAT(reply->Peers, ::testing::ElementsAre(anna));
    ASSERT_EQ(reply->Commands.size(), 3u);
    EXPECT_EQ(reply->Commands[0], (Envelope{1, anna, RawJson{R"({"Type":"clear"})"}}));
    // Carried as written, without the blanks around it.
    EXPECT_EQ(reply->Commands[1].Command.Text, R"({"Type": "undo", "Mark": {"ID": "x"}})");
    EXPECT_EQ(reply->Commands[2].Command.Text, "null");

    ASSERT_TRUE(client.Sync(soon(), 2, R"({"Revision":4})"));
    auto kept = relay.room(room).value();
    ASSERT_EQ(kept.Syncs.size(), 2u);
    EXPECT_EQ(kept.Syncs[0].Ack, 0u);
    EXPECT_EQ(kept.Syncs[0].State, R"({"Revision":3})");
    EXPECT_EQ(kept.Syncs[1].Ack, 2u);

    auto sent = relay.requests().back();
    EXPECT_EQ(sent.target, "/relay/relay/v1/rooms/" + roomSegment + "/sync");
    EXPECT_EQ(sent.authorization, "Bearer " + token);
    EXPECT_EQ(sent.contentType, "application/json");
    EXPECT_EQ(sent.body, R"({"ack":2,"state":{"Revision":4}})");
}

TEST_F(RelayFixture, FrameUploadsTheJpegWithEpochAndSequence) {
    pair();
    std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
    ASSERT_THAT(client.Frame(soon(), jpeg, 3, 18446744073709551615u), Succeeds());
    auto frames = relay.room(room).value().Frames;
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].JPEG, jpeg);
    auto sent = relay.requests().back();
    EXPECT_EQ(sent.target,
              "/relay/relay/v1/rooms/" + roomSegment + "/frame?epoch=3&seq=18446744073709551615");
    EXPECT_EQ(sent.contentType, "image/jpeg");
    EXPECT_EQ(sent.authorization, "Bearer " + token);
}

TEST_F(RelayFixture, StopSendsAnEmptyObject) {
    pair();
    ASSERT_THAT(client.Stop(soon()), Succeeds());
    EXPECT_EQ(relay.room(room).value().Stops, 1);
    EXPECT_EQ(relay.requests().back().body, "{}");
    EXPECT_EQ(relay.requests().back().target, "/relay/relay/v1/rooms/" + roomSegment + "/stop");
}

TEST_F(RelayFixture, RoomCallsWithAWrongTokenGiveTheRelaysText) {
    pair();
    client.Access.Native = "someone-else";
    EXPECT_THAT(client.Sync(soon(), 0, "{}"), ErrorIs("Stanza non trovata"));
    EXPECT_THAT(client.Stop(soon()), ErrorIs("Stanza non trovata"));
}

DeviceCredential credentialFor(const std::string& origin) {
    return {.Origin = origin,
            .ID = std::string(32, 'd'),
            .Native = std::string(32, 'n'),
            .Name = "PC di Anna"};
}

TEST_F(RelayFixture, DeviceIsClaimedPolledAndRemoved) {
    auto issued = credentialFor(relay.origin());
    relay.addClaimCode("claim code as sent", issued);
    auto claimed = client.ClaimDevice(soon(), "claim code as sent");
    ASSERT_TRUE(claimed) << claimed.error().text();
    EXPECT_EQ(*claimed, issued);
    EXPECT_EQ(relay.requests().back().body, R"({"code":"claim code as sent"})");
    EXPECT_EQ(relay.requests().back().authorization, "");

    auto device = DeviceClient(*claimed).value();
    EXPECT_EQ(device.Origin, relay.origin());
    auto idle = device.PollDevice(soon(), *claimed, "Schermo 1");
    ASSERT_TRUE(idle) << idle.error().text();
    EXPECT_FALSE(idle->Request);

    relay.queueDeviceRequest(issued.ID, {.Room = "r9", .Code = "ABCDE12345"});
    auto asked = device.PollDevice(soon(), *claimed, "Schermo 2", false);
    ASSERT_TRUE(asked) << asked.error().text();
    EXPECT_EQ(asked->Request, (DeviceRequest{"r9", "ABCDE12345"}));

    auto polls = relay.device(issued.ID).value().Polls;
    ASSERT_EQ(polls.size(), 2u);
    EXPECT_TRUE(polls[0].Ready);  // ready unless told otherwise
    EXPECT_EQ(polls[0].Screen, "Schermo 1");
    EXPECT_FALSE(polls[1].Ready);
    auto sent = relay.requests().back();
    EXPECT_EQ(sent.target, "/relay/relay/v1/devices/" + issued.ID + "/poll");
    EXPECT_EQ(sent.authorization, "Bearer " + issued.Native);
    EXPECT_EQ(sent.body, R"({"ready":false,"screen":"Schermo 2"})");

    ASSERT_THAT(device.RemoveDevice(soon(), *claimed), Succeeds());
    EXPECT_TRUE(relay.device(issued.ID).value().Removed);
    EXPECT_EQ(relay.requests().back().target, "/relay/relay/v1/devices/" + issued.ID + "/remove");
    EXPECT_THAT(device.PollDevice(soon(), *claimed, "Schermo 1"),
                ErrorIs("Dispositivo non collegato"));
}

TEST(DeviceClientTest, NeedsAWellFormedCredential) {
    auto good = credentialFor("https://relay.example.com/r");
    struct Case {
        DeviceCredential credential;
        const char* error;
    };
    auto with = [&](auto change) {
        auto c = good;
        change(c);
        return c;
    };
    const Case cases[] = {
        {with([](auto& c) { c.ID.pop_back(); }), "Collegamento PC non valido"},
        {with([](auto& c) { c.Native += "n"; }), "Collegamento PC non valido"},
        {with([](auto& c) { c.ID.clear(); }), "Collegamento PC non valido"},
        {with([](auto& c) { c.Origin = "http://relay.example.com"; }),
         "Il server deve usare HTTPS con un certificato valido"},
    };
    for (const auto& c : cases) EXPECT_THAT(DeviceClient(c.credential), ErrorIs(c.error));
    auto client = DeviceClient(good);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->Origin, good.Origin);
}

TEST(NewClientTest, KeepsTheNormalisedOrigin) {
    EXPECT_EQ(NewClient("http://127.0.0.1:9/relay/")->Origin, "http://127.0.0.1:9/relay");
    EXPECT_THAT(NewClient("http://localhost:9"),
                ErrorIs("Il server deve usare HTTPS con un certificato valido"));
}

// A JSON reply of the given size that decodes as a SyncReply when whole.
std::string paddedReply(std::size_t bytes) {
    std::string head = R"({"peers":[{"id":"p","name":")";
    std::string tail = R"("}],"commands":[]})";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

TEST_F(RelayFixture, ScriptedFailuresGiveTheirTexts) {
    pair();
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        const char* error;
    };
    const Case cases[] = {
        {"error text",
         {.status = 404, .body = R"({"error":"Sessione terminata dal relay"})"},
         "Sessione terminata dal relay"},
        {"error text then more",
         {.status = 409, .body = R"({"error":"Primo"} {"error":"Secondo"})"},
         "Primo"},
        {"empty body", {.status = 404, .body = ""}, defaultErrorText},
        {"empty error", {.status = 500, .body = R"({"error":""})"}, defaultErrorText},
        {"error not a text", {.status = 500, .body = R"({"error":7})"}, defaultErrorText},
        {"not JSON", {.status = 502, .body = "<html>Bad gateway</html>"}, defaultErrorText},
        {"redirect 302",
         {.status = 302, .body = "", .location = "https://elsewhere.example.com/"},
         redirectText},
        {"redirect 307", {.status = 307, .body = "", .location = "/relay/v1/other"}, redirectText},
        {"redirect 308",
         {.status = 308, .body = "", .location = "https://elsewhere.example.com/"},
         redirectText},
        {"302 without a place", {.status = 302, .body = R"({"error":"Altrove"})"}, "Altrove"},
        {"304", {.status = 304, .body = "", .location = "/x"}, defaultErrorText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relay.script(c.answer);
        EXPECT_THAT(client.Sync(soon(), 0, "{}"), ErrorIs(c.error));
    }
}

TEST_F(RelayFixture, RepliesAreCutAtFourMebibytes) {
    pair();
    relay.script({.status = 200, .body = paddedReply(maxReplyBytes)});
    auto whole = client.Sync(soon(), 0, "{}");
    ASSERT_TRUE(whole) << whole.error().text();  // a reply right at the limit is read whole
    EXPECT_EQ(whole->Peers.size(), 1u);

    relay.script({.status = 200, .body = paddedReply(5 * 1024 * 1024)});
    auto cut = client.Sync(soon(), 0, "{}");
    ASSERT_FALSE(cut);
    EXPECT_THAT(cut.error().text(), ::testing::Not(::testing::StartsWith(unreachablePrefix)));

    relay.script({.status = 200, .body = ""});
    EXPECT_FALSE(client.Sync(soon(), 0, "{}"));  // no reply record at all
}

TEST_F(RelayFixture, SuccessWithoutAReplyRecordIgnoresTheBody) {
    pair();
    relay.script({.status = 204, .body = ""});
    EXPECT_THAT(client.Stop(soon()), Succeeds());
    relay.script({.status = 200, .body = paddedReply(5 * 1024 * 1024)});
    EXPECT_THAT(client.Frame(soon(), "jpeg", 1, 1), Succeeds());
}

TEST_F(RelayFixture, CallersDeadlineEndsAStalledRequest) {
    pair();
    relay.script({.status = 200, .body = "{}", .stall = std::chrono::seconds(5)});
    auto started = std::chrono::steady_clock::now();
    auto r = client.Stop(net::Deadline::after(std::chrono::milliseconds(300)));
    EXPECT_THAT(r, ErrorStartsWith(unreachablePrefix));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(RelayFixture, EveryRequestEndsAfterEightSeconds) {
    pair();
    relay.script({.status = 200, .body = "{}", .stall = std::chrono::seconds(12)});
    auto started = std::chrono::steady_clock::now();
    auto r = client.Stop(net::Deadline::after(std::chrono::seconds(30)));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_THAT(r, ErrorStartsWith(unreachablePrefix));
    EXPECT_GE(took, std::chrono::milliseconds(7500));
    EXPECT_LT(took, std::chrono::milliseconds(11000));
}

TEST(ClientUnreachableTest, NoServerGivesTheUnreachableText) {
    std::string origin;
    {
        RelayServer gone;
        origin = gone.origin();
    }
    auto client = NewClient(origin).value();
    EXPECT_THAT(client.Pair(soon(), "ABCDE12345"), ErrorStartsWith(unreachablePrefix));
}

}  // namespace
}  // namespace scribolta::teamsbridge
