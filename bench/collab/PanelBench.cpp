// panel.state_worst: four panel pages poll GET /api/state of a panel that
// presents the largest session (64 members, 350 marks of 4,096 points),
// after a change that raises the revision, as pages do while somebody
// draws. Ours: the status object encoded once per revision and shared by
// the four answers. Reference: the object encoded anew for every request,
// marks' points included, as a plain JSON writer would.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "FullSessionParts.h"
#include "Smoke.h"
#include "collab/Certificate.h"
#include "collab/WebApp.h"
#include "net/HttpClient.h"
#include "net/HttpServer.h"
#include "net/JsonBody.h"

namespace scribolta::collab {
namespace {

// Measures how long four simultaneous /api/state polls take against a panel presenting a full
// session. One run targets the app's own server, the other a reference server on the same app that
// encodes every answer anew. panel() builds the session once: the host started, one signed guest
// approved, 62 relay peers and 350 finished strokes. Each timed iteration first moves the cursor
// outside timing, so the revision rises, then polls from four threads and waits for them all. The
// last answer's size is checked, so a short or failed poll makes the run report an error.
constexpr int pages = 4;
using benchparts::fullPoints;
using benchparts::makeIdentity;
using benchparts::peerID;

Mark doneStrokeOf(std::string id, std::uint64_t seed) {
    Mark m = benchparts::strokeOf(std::move(id), fullPoints, seed);
    m.Done = true;
    return m;
}

// The status object as it is without the cache: every point written anew.
Result<std::string> encodePerRequest(PanelStatus status) {
    // status arrives as a copy, so replacing each mark's PointList with one rebuilt from its plain
    // points changes only this copy and leaves the app's state alone.
    for (Mark& m : status.state.Marks) m.Points = PointList(m.Points.vector());
    return encodeStatus(status);
}

struct PresentingPanel {
    std::shared_ptr<WebApp> app;
    std::unique_ptr<net::Server> reference;
    std::string cookie;
    std::string csrf;
    std::vector<std::unique_ptr<net::HttpClient>> clients;

    PresentingPanel() {
        Options o;
        // The panel's own identity gets an empty name and email; the certificate below is made
        // from its key.
        o.Identity = makeIdentity("", "");
        auto cert = NewCertificate(o.Identity.Key).value();
        o.Certificate = cert.Certificate;
        o.CertificateKey = cert.Key;
        o.Screens = [] {
            return std::vector<Screen>{{.ID = "1",
                                        .Name = "Schermo 1",
                                        .Left = 0,
                                        .Top = 0,
                                        .Width = 1920,
                                        .Height = 1080}};
        };
        o.Host.discovery = false;
        app = NewWebApp(std::move(o)).value();
        const Identity guest = makeIdentity("Ospite", "ospite@example.com");
        const std::vector<std::string> invited{guest.Email};
        // Listens on an ephemeral loopback port, presents screen "1" and invites only the guest's
        // email. Any failure aborts, since nothing can be measured without a host.
        if (auto started = app->StartHost("Presentatore", "host@example.com", "127.0.0.1:0", "1",
                                          invited, false);
            !started) {
            std::fprintf(stderr, "%s\n", started.error().text().c_str());
            std::abort();
        }
        auto session = app->View().host->Session;
        (void)session->Join(guest.JoinRequest().value());
        (void)session->Approve(guest.ID(), true);
        (void)session->Join(guest.JoinRequest().value());  // approved: a member now
        for (int i = 0; i < 62; ++i)
            (void)session->registerTeamsPeer(peerID(i), "Ospite " + std::to_string(i));
        for (int i = 0; i < 350; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "stroke-%08d", i);
            // Each stroke gets its own id, from stroke-00000000 upward, and its index as seed, so
            // the shapes differ.
            auto drawn =
                app->Command({}, {.Kind = "stroke",
                                  .Epoch = 1,
                                  .Mark = doneStrokeOf(id, static_cast<std::uint64_t>(i))});
            if (!drawn) {
                std::fprintf(stderr, "%s\n", drawn.error().text().c_str());
                std::abort();
            }
        }
        // Aborts unless the session has exactly 64 members: the host, the guest and the 62 relay
        // peers.
        if (session->View().Members.size() != 64) std::abort();

        std::string url = app->URL();
        // Keeps the text that follows "token=" in the panel URL.
        csrf = url.substr(url.find("token=") + 6);
        net::HttpClient http(net::ClientSettings{});
        // Opening the panel URL once yields the session cookie. Only its name=value part, before
        // the first ';', is sent with each poll.
        auto start = http.send({.method = "GET", .url = url}).value();
        std::string set(start.headers.get("Set-Cookie"));
        cookie = set.substr(0, set.find(';'));

        // The same panel answering with the object encoded per request.
        reference = net::Server::listen("127.0.0.1:0", {}, [this](net::Request&) {
                        net::Response r;
                        auto text = encodePerRequest(app->status());
                        if (!text) std::abort();
                        text->push_back('\n');
                        net::writeJSONText(r, 200, std::move(*text));
                        return r;
                    }).value();
        // One client per page, so the four poll threads never share a client.
        for (int i = 0; i < pages; ++i)
            clients.push_back(std::make_unique<net::HttpClient>(net::ClientSettings{}));
    }

    void change(double x) {
        // Moving the cursor is the change that raises the revision; any failure aborts.
        if (!app->Command({}, {.Kind = "cursor", .Epoch = 1, .Cursor = Point{x, 0.5}}))
            std::abort();
    }

    // One poll from each page at once; the bytes of one answer.
    std::size_t pollAll(const std::string& origin) {
        std::vector<std::size_t> sizes(pages);
        std::vector<std::jthread> threads;
        for (int i = 0; i < pages; ++i)
            threads.emplace_back([&, i] {
                net::ClientRequest r;
                r.url = origin + "/api/state";
                r.headers.set("Cookie", cookie);
                auto res = clients[static_cast<std::size_t>(i)]->send(r);
                sizes[static_cast<std::size_t>(i)] =
                    res && res->status == 200 ? res->body.size() : 0;
            });
        // Clearing the vector joins every jthread, so all four answers have arrived before sizes
        // is read.
        threads.clear();
        // The smallest size is returned, so a page whose poll failed or got a status other than
        // 200 pulls the result down to 0.
        return *std::ranges::min_element(sizes);
    }
};

PresentingPanel& panel() {
    static PresentingPanel p;
    return p;
}

void run(benchmark::State& state, bool cached) {
    auto& p = panel();
    // Ours polls the app's own address; the reference polls the per-request server that serves the
    // same app.
    std::string origin =
        cached ? "http://" + p.app->address() : "http://" + p.reference->localAddress();
    double x = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The change stays out of timing. x steps by 0.01 from 0 until it is 0.9 or more, then
        // restarts at 0, so each iteration sends a new cursor position.
        p.change(x = x < 0.9 ? x + 0.01 : 0);
        state.ResumeTiming();
        bytes = p.pollAll(origin);
    }
    // Only the last iteration's smallest answer is checked; anything under 50,000,000 bytes is
    // taken as not the full state.
    if (bytes < 50'000'000) state.SkipWithError("a poll did not answer the full state");
}

void StateWorstOurs(benchmark::State& state) {
    run(state, true);
}
void StateWorstRef(benchmark::State& state) {
    run(state, false);
}

BENCHMARK(StateWorstOurs)
    ->Name("panel.state_worst/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::fiveRepetitions);
BENCHMARK(StateWorstRef)
    ->Name("panel.state_worst/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(bench::fiveRepetitions);

}  // namespace
}  // namespace scribolta::collab
