#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "HostFixture.h"
#include "base/JsonMapping.h"
#include "collab/Client.h"
#include "collab/HostService.h"
#include "collab/Probe.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using namespace std::chrono_literals;
using scribolta::testing::ErrorIs;
using ::testing::HasSubstr;
using testing::Presenter;

net::Deadline soon() {
    return net::Deadline::after(5s);
}

Command stroke(std::uint64_t epoch, std::string id = "mark-000000001") {
    Mark m;
    m.ID = std::move(id);
    m.Tool = "pen";
    m.Width = 0.004;
    m.Points = std::vector<Point>{{0.1, 0.1}, {0.2, 0.3}};
    m.Done = true;
    m.Epoch = epoch;
    Command c;
    c.Kind = "stroke";
    c.Epoch = epoch;
    c.Mark = std::move(m);
    return c;
}

TEST(HostService, ParticipantJoinsIsApprovedAndTakesPart) {
    Presenter p;
    auto client = *NewClient(p.guest, p.host->Info);

    auto pending = client->Join(soon());
    ASSERT_TRUE(pending) << pending.error().text();
    EXPECT_EQ(pending->Status, "pending");
    EXPECT_EQ(client->token(), "");
    EXPECT_THAT(client->View(soon()), ErrorIs("Accesso non autorizzato"));

    ASSERT_TRUE(p.session->Approve(p.guest.ID(), true));
    auto connected = client->Join(soon());
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->Status, "connected");
    EXPECT_EQ(client->token().size(), 32u);

    auto state = client->View(soon());
    ASSERT_TRUE(state) << state.error().text();
    EXPECT_EQ(state->ID, p.host->Info.Session);
    ASSERT_EQ(state->Members.size(), 2u);
    EXPECT_TRUE(state->Members[1].Online);

    // No frame yet: 204 and nothing.
    auto none = client->Frame(soon());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->JPEG.empty());

    auto jpeg = testing::jpegOf(64, 48);
    ASSERT_TRUE(p.session->PublishFrame(jpeg, state->Epoch, 7));
    auto frame = client->Frame(soon());
    ASSERT_TRUE(frame) << frame.error().text();
    EXPECT_EQ(frame->JPEG, jpeg);
    EXPECT_EQ(frame->Epoch, state->Epoch);
    EXPECT_EQ(frame->Seq, 7u);
    EXPECT_EQ(frame->Captured, p.session->LatestFrame().Captured);

    ASSERT_TRUE(client->Submit(soon(), stroke(state->Epoch)));
    auto after = client->View(soon());
    ASSERT_EQ(after->Marks.size(), 1u);
    EXPECT_EQ(after->Marks[0].AuthorID, p.guest.ID());

    // A clear by the presenter empties the frame and moves the epoch on.
    p.session->Clear("Pulizia del presentatore");
    auto cleared = client->Frame(soon());
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->JPEG.empty());
    EXPECT_THAT(client->Submit(soon(), stroke(state->Epoch, "mark-000000002")),
                ErrorIs("La vista è cambiata: il tratto precedente è stato scartato"));

    client->Close();
    // Leaving takes the guest offline (or out of the list altogether).
    for (const auto& m : p.session->View().Members) EXPECT_FALSE(m.ID == p.guest.ID() && m.Online);
    EXPECT_THAT(client->View(soon()), ErrorIs("Accesso non autorizzato"));
}

TEST(HostService, AnswersEachRouteWithItsStatusAndHeaders) {
    Presenter p;
    auto token = p.approveGuest();
    net::HttpClient http(p.pinnedSettings());
    auto epoch = p.session->View().Epoch;
    auto encode = [](const auto& v) { return *json::encode(v); };

    auto state = p.raw(http, "GET", "/state", std::nullopt, token);
    EXPECT_EQ(state.status, 200);
    EXPECT_EQ(state.headers.get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(state.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(state.headers.get("X-Content-Type-Options"), "nosniff");
    EXPECT_TRUE(state.body.ends_with("}\n"));

    EXPECT_EQ(p.raw(http, "GET", "/frame", std::nullopt, token).status, 204);
    ASSERT_TRUE(p.session->PublishFrame(testing::jpegOf(8, 8), epoch, 3));
    auto frame = p.raw(http, "GET", "/frame", std::nullopt, token);
    EXPECT_EQ(frame.status, 200);
    EXPECT_EQ(frame.headers.get("Content-Type"), "image/jpeg");
    EXPECT_EQ(frame.headers.get("X-Scribolta-Epoch"), std::to_string(epoch));
    EXPECT_EQ(frame.headers.get("X-Scribolta-Frame"), "3");
    EXPECT_EQ(frame.headers.get("X-Scribolta-Captured"),
              std::to_string(p.session->LatestFrame().Captured));

    auto ok = p.raw(http, "POST", "/command", encode(stroke(epoch)), token);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "{\"ok\":true}\n");

    // A command of another epoch, or one whose mark is of another epoch.
    Command staleMark = stroke(epoch, "mark-000000003");
    staleMark.Mark->Epoch = epoch + 1;
    for (const Command& c : {stroke(epoch + 1), staleMark}) {
        auto stale = p.raw(http, "POST", "/command", encode(c), token);
        EXPECT_EQ(stale.status, 409) << c.Epoch;
        EXPECT_EQ(stale.body,
                  "{\"error\":\"La vista è cambiata: il tratto precedente è stato scartato\"}\n");
    }

    ASSERT_TRUE(p.session->Permission(p.guest.ID(), false));
    auto suspended =
        p.raw(http, "POST", "/command", encode(stroke(epoch, "mark-000000002")), token);
    EXPECT_EQ(suspended.status, 400);
    EXPECT_EQ(suspended.body, "{\"error\":\"Il presentatore ha sospeso la scrittura\"}\n");

    struct Case {
        const char* method;
        const char* path;
        bool withToken;
        int status;
        const char* body;
    };
    for (auto c :
         {Case{"GET", "/join", false, 403, "{\"error\":\"Accesso non autorizzato\"}\n"},
          Case{"GET", "/join", true, 404, "{\"error\":\"Operazione non disponibile\"}\n"},
          Case{"POST", "/state", true, 404, "{\"error\":\"Operazione non disponibile\"}\n"},
          Case{"GET", "/state/", true, 404, "{\"error\":\"Operazione non disponibile\"}\n"},
          Case{"GET", "/nothing", false, 403, "{\"error\":\"Accesso non autorizzato\"}\n"},
          Case{"POST", "/leave", false, 403, "{\"error\":\"Accesso non autorizzato\"}\n"},
          Case{"POST", "/leave", true, 200, "{\"ok\":true}\n"}}) {
        auto res = p.raw(http, c.method, c.path, std::nullopt, c.withToken ? token : "");
        EXPECT_EQ(res.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(res.body, c.body) << c.method << " " << c.path;
        EXPECT_EQ(res.headers.get("X-Content-Type-Options"), "nosniff");
    }
    // After leaving, the token is void.
    EXPECT_EQ(p.raw(http, "GET", "/state", std::nullopt, token).status, 403);
    EXPECT_EQ(p.raw(http, "GET", "/state?x=1", std::nullopt, "").status, 403);
}

// The answer is sent in pieces that share the marks' point texts; what
// arrives must be exactly what the writer makes of the View, also after a
// change and for a state far larger than one write.
TEST(HostService, AnswersTheStateAsTheWriterWritesTheView) {
    Presenter p;
    auto token = p.approveGuest();
    net::HttpClient http(p.pinnedSettings());
    const auto hostID = p.session->View().HostID;
    auto longStroke = testing::makeMark("host-stroke-long", 4096);
    auto note = testing::makeMark("host-note-0001", 1);
    note.Tool = "text";
    note.Text = "<b> & \"c\"\nè";
    note.FontSize = 0.02;
    for (auto m : {longStroke, note})
        ASSERT_TRUE(p.session->Submit(hostID, {.Kind = "stroke", .Epoch = 1, .Mark = m}));

    auto expected = [&] { return *json::encode(p.session->View()) + "\n"; };
    auto first = p.raw(http, "GET", "/state", std::nullopt, token);
    EXPECT_EQ(first.status, 200);
    EXPECT_GT(first.body.size(), 100'000u);
    EXPECT_EQ(first.body, expected());
    EXPECT_EQ(p.raw(http, "GET", "/state", std::nullopt, token).body, first.body);

    ASSERT_TRUE(p.session->Submit(hostID, {.Kind = "cursor", .Epoch = 1, .Cursor = Point{1, 0}}));
    auto moved = p.raw(http, "GET", "/state", std::nullopt, token);
    EXPECT_NE(moved.body, first.body);
    EXPECT_EQ(moved.body, expected());
}

TEST(HostService, RefusesBrowserRequestsBeforeAnythingElse) {
    Presenter p;
    auto token = p.approveGuest();
    net::HttpClient http(p.pinnedSettings());
    for (auto header : {"Origin", "Sec-Fetch-Site"}) {
        auto res = p.raw(http, "GET", "/state", std::nullopt, token, {{header, "x"}});
        EXPECT_EQ(res.status, 403) << header;
        EXPECT_EQ(res.body, "{\"error\":\"Accesso diretto dal browser non consentito\"}\n");
    }
    // Before the rate limit too: an address over its limit is still told
    // that browsers are refused.
    auto budget = net::Deadline::after(20s);  // for all of them: a failure ends the test early
    for (int i = 0; i < 101; ++i)
        ASSERT_NE(p.raw(http, "GET", "/state", std::nullopt, token, {}, {}, budget).status, 403);
    EXPECT_EQ(p.raw(http, "GET", "/state", std::nullopt, token, {{"Origin", "http://x"}}).status,
              403);
}

TEST(HostService, LimitsEachAddressToOneHundredRequestsPerSecond) {
    Presenter p;
    auto token = p.approveGuest();
    net::HttpClient http(p.pinnedSettings());
    // One time budget for the whole count, and the first wrong answer ends
    // it, so that a limit off by one fails within seconds.
    auto budget = net::Deadline::after(20s);
    auto ask = [&] { return p.raw(http, "GET", "/state", std::nullopt, token, {}, {}, budget); };
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(ask().status, 200) << i;
    auto refused = ask();
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "{\"error\":\"Troppe richieste\"}\n");
    p.clock.advance(1s);
    EXPECT_EQ(p.raw(http, "GET", "/state", std::nullopt, token).status, 200);
}

TEST(HostService, GivesMalformedBodiesTheirText) {
    Presenter p;
    auto token = p.approveGuest();
    net::HttpClient http(p.pinnedSettings());
    auto join = *json::encode(*p.guest.JoinRequest());
    struct Case {
        const char* path;
        std::string body;
        std::string contentType;
        const char* error;
    };
    const Case cases[] = {
        {"/join", join, "application/json; charset=utf-8", "Formato richiesta non valido"},
        {"/join", join, "", "Formato richiesta non valido"},
        {"/join", join.substr(0, join.size() - 1) + ",\"extra\":1}", "application/json",
         "Richiesta troppo grande o non valida"},
        {"/join", join + join, "application/json", "Richiesta non valida"},
        {"/join", "{\"name\":\"" + std::string(400 * 1024, 'a') + "\"}", "application/json",
         "Richiesta troppo grande o non valida"},
        {"/command", "{\"kind\":\"stroke\",\"epoch\":1,\"bogus\":true}", "application/json",
         "Richiesta troppo grande o non valida"},
        {"/command", "{\"kind\":\"undo\",\"epoch\":1} []", "application/json",
         "Richiesta non valida"},
        {"/command", "{\"kind\":\"undo\",\"epoch\":\"1\"}", "application/json",
         "Richiesta troppo grande o non valida"},
    };
    for (const auto& c : cases) {
        auto res = p.raw(http, "POST", c.path, c.body, token, {}, c.contentType);
        EXPECT_EQ(res.status, 400) << c.path << " " << c.body.substr(0, 60);
        EXPECT_EQ(res.body, "{\"error\":\"" + std::string(c.error) + "\"}\n")
            << c.body.substr(0, 60);
    }
    // A join whose signature fails is the engine's refusal: 403.
    auto forged = *p.guest.JoinRequest();
    forged.Name = "Mallory";
    auto res = p.raw(http, "POST", "/join", *json::encode(forged));
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.body, "{\"error\":\"Accesso non autorizzato\"}\n");
}

TEST(StartNetworkHost, ChecksTheAddressAndTheKeyPair) {
    auto owner = testing::makeIdentity("Anna", "anna@example.com");
    auto session = *NewSession(owner, {}, {}, testing::testScreen(), {}, nullptr);
    auto cert = *NewCertificate(owner.Key);
    auto other = *NewCertificate(testing::makeIdentity("X", "x@example.com").Key);
    HostOptions options;
    options.discovery = false;
    struct Case {
        const char* address;
        const char* error;
    };
    for (auto c : {Case{"8.8.8.8:47831", "Scegli un indirizzo della rete privata o VPN"},
                   Case{"localhost:47831", "Scegli un indirizzo della rete privata o VPN"},
                   Case{"0.0.0.0:47831", "Scegli un indirizzo della rete privata o VPN"},
                   Case{"10.0.0.1:", "Porta non valida"}}) {
        EXPECT_THAT(StartNetworkHost(session, c.address, cert.Certificate, cert.Key, options),
                    ErrorIs(c.error))
            << c.address;
    }
    EXPECT_THAT(StartNetworkHost(session, "10.0.0.1", cert.Certificate, cert.Key, options),
                ErrorIs("address 10.0.0.1: missing port in address"));
    EXPECT_THAT(StartNetworkHost(session, "127.0.0.1:0", cert.Certificate, other.Key, options),
                ErrorIs("tls: private key does not match public key"));
    // A port in use fails the listen, and nothing is left running.
    Presenter first;
    auto busy =
        StartNetworkHost(session, first.host->Info.Address, cert.Certificate, cert.Key, options);
    ASSERT_FALSE(busy);
    EXPECT_THAT(busy.error().text(), HasSubstr("bind"));
}

TEST(StartNetworkHost, CloseEndsSessionAndConnectionsAtOnce) {
    Presenter p;
    auto token = p.approveGuest();
    net::HttpClient http(p.pinnedSettings());
    EXPECT_EQ(p.raw(http, "GET", "/state", std::nullopt, token).status, 200);
    p.host->Close();
    EXPECT_TRUE(p.session->View().Closed);
    net::ClientRequest r;
    r.url = "https://" + p.host->Info.Address + "/state";
    EXPECT_FALSE(http.send(r, net::Deadline::after(2s)));
    p.host->Close();  // twice is harmless
}

TEST(HostTls, AnotherCertificateFailsTheHandshakeAndProbeFetchesTheOneShown) {
    Presenter a, b;
    // b's address with a's certificate: the pinned client refuses b.
    HostInfo wrong = a.host->Info;
    wrong.Address = b.host->Info.Address;
    auto client = *NewClient(a.guest, wrong);
    auto join = client->Join(soon());
    ASSERT_FALSE(join);
    EXPECT_THAT(join.error().text(), HasSubstr("SSL"));

    auto probed = Probe("  " + a.host->Info.Address + "\t");
    ASSERT_TRUE(probed) << probed.error().text();
    EXPECT_EQ(probed->Pin, a.host->Info.Pin);
    EXPECT_EQ(probed->Certificate, a.cert.Certificate);
    EXPECT_EQ(probed->Name, "PC presentatore");
    EXPECT_EQ(probed->Session, "");
    EXPECT_EQ(probed->Address, a.host->Info.Address);
}

TEST(HostTls, OpensslClientSeesTls13AndTheEd25519Certificate) {
    Presenter p;
    auto run = [&](const char* version) {
        std::string cmd = "echo | openssl s_client -connect " + p.host->Info.Address + " " +
                          version + " -servername scribolta.local 2>&1";
        std::string out;
        if (FILE* f = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
            ::pclose(f);
        }
        return out;
    };
    auto tls13 = run("-tls1_3");
    EXPECT_THAT(tls13, HasSubstr("TLSv1.3"));
    EXPECT_THAT(tls13, HasSubstr("PKEY: ED25519"));
    EXPECT_THAT(tls13, HasSubstr("New, TLSv1.3"));
    EXPECT_THAT(tls13, HasSubstr("CN = Scribolta Beta LAN"));
    auto tls12 = run("-tls1_2");
    EXPECT_THAT(tls12, ::testing::Not(HasSubstr("Cipher is TLS")));
    EXPECT_THAT(tls12, HasSubstr("alert"));
}

}  // namespace
}  // namespace scribolta::collab
