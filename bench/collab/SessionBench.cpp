// The session engine under the load of a full session.
//
// session.view_encode: what the host does for a poll of the largest state a
// session can hold (64 members, 350 marks of 4,096 points): the request
// handler's whole answer to GET /state, after a change so that the poll
// encodes, against building and dumping the same state with nlohmann::json.
// Stored marks never change, so each mark's points are written once, when
// the first poll after its arrival encodes it, and every later answer
// shares that text instead of writing some 60 MB anew.
//
// session.submit.*: 8 threads submit progress strokes that grow to 4,096
// points while 64 threads poll View(); reported are the throughput and the
// 99th-percentile latency of each kind of call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "FullSessionParts.h"
#include "collab/HostService.h"
#include "collab/Session.h"

namespace scribolta::collab {
namespace {

using benchparts::fullPoints;
using benchparts::makeIdentity;
using benchparts::peerID;
using benchparts::strokeOf;

Identity presenter() {
    return makeIdentity("Presentatore", "host@example.com");
}

// A session with 64 members (the presenter, one participant whose PC joined
// and 62 meeting-relay peers, which need no signed join) and 350 marks of
// 4,096 points, served by the host's request handler.
struct FullSession {
    std::shared_ptr<Session> session;
    ManualClock clock;  // the request limit's: moved on by a second per poll
    std::unique_ptr<HostService> host;
    net::Request poll;

    FullSession() {
        const Identity guest = makeIdentity("Ospite", "ospite@example.com");
        const std::vector<std::string> invited{guest.Email};
        session =
            NewSession(presenter(), {}, {}, {.ID = "m", .Name = "m", .Width = 1920, .Height = 1080},
                       invited, nullptr)
                .value();
        (void)session->Join(guest.JoinRequest().value());
        (void)session->Approve(guest.ID(), true);
        const std::string token = session->Join(guest.JoinRequest().value())->Token;
        for (int i = 0; i < 62; ++i)
            (void)session->registerTeamsPeer(peerID(i), "Ospite " + std::to_string(i));
        for (int i = 0; i < 350; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "stroke-%08d", i);
            Mark m = strokeOf(id, fullPoints, static_cast<std::uint64_t>(i));
            m.Done = true;
            (void)session->Submit(peerID(i % 62),
                                  {.Kind = "stroke", .Epoch = 1, .Mark = std::move(m)});
        }
        host = std::make_unique<HostService>(session, HostOptions{.clock = &clock});
        poll.method = "GET";
        poll.target = poll.path = "/state";
        poll.headers.set("Authorization", "Bearer " + token);
        poll.remoteAddress = "10.0.0.2";
        // The first poll after a mark arrives writes its points; the figure
        // is for the polls that follow, which is nearly all of them.
        if (answer().status != 200) std::abort();
    }

    net::Response answer() { return host->handle(poll); }

    // A change anybody can see, so that the next poll encodes anew; and a
    // new second, so that the request limit never refuses the poll.
    void change(double x) {
        (void)session->Submit(session->View().HostID,
                              {.Kind = "cursor", .Epoch = 1, .Cursor = Point{x, 0.5}});
        clock.advance(std::chrono::seconds(1));
    }
};

FullSession& fullSession() {
    static FullSession full;
    return full;
}

void ViewEncodeOurs(benchmark::State& state) {
    auto& full = fullSession();
    std::size_t bytes = 0;
    double x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        full.change(x = x < 0.9 ? x + 0.01 : 0);
        state.ResumeTiming();
        net::Response response = full.answer();
        bytes = response.shared ? response.shared->size() : 0;
        benchmark::DoNotOptimize(response);
    }
    if (bytes < 50'000'000) state.SkipWithError("the poll did not answer the full state");
    state.counters["bytes"] = static_cast<double>(bytes);
}

nlohmann::json toNlohmann(const Point& p) {
    return {{"x", p.X}, {"y", p.Y}};
}

nlohmann::json toNlohmann(const Mark& m) {
    nlohmann::json points = nlohmann::json::array();
    for (const Point& p : m.Points) points.push_back(toNlohmann(p));
    nlohmann::json j = {{"id", m.ID},       {"authorId", m.AuthorID},     {"author", m.Author},
                        {"email", m.Email}, {"color", m.Color},           {"tool", m.Tool},
                        {"width", m.Width}, {"points", std::move(points)}};
    if (!m.Text.empty()) j["text"] = m.Text;
    if (m.FontSize != 0) j["fontSize"] = m.FontSize;
    j["done"] = m.Done;
    j["created"] = m.Created;
    j["epoch"] = m.Epoch;
    return j;
}

nlohmann::json toNlohmann(const State& s) {
    nlohmann::json members = nlohmann::json::array();
    for (const Member& m : s.Members) {
        nlohmann::json j = {{"id", m.ID},          {"name", m.Name}, {"email", m.Email},
                            {"color", m.Color},    {"host", m.Host}, {"online", m.Online},
                            {"canDraw", m.CanDraw}};
        if (m.Cursor) j["cursor"] = toNlohmann(*m.Cursor);
        members.push_back(std::move(j));
    }
    nlohmann::json marks = nlohmann::json::array();
    for (const Mark& m : s.Marks) marks.push_back(toNlohmann(m));
    return {{"id", s.ID},
            {"revision", s.Revision},
            {"inkRevision", s.InkRevision},
            {"epoch", s.Epoch},
            {"screen",
             {{"id", s.Screen.ID},
              {"name", s.Screen.Name},
              {"left", s.Screen.Left},
              {"top", s.Screen.Top},
              {"width", s.Screen.Width},
              {"height", s.Screen.Height}}},
            {"hostId", s.HostID},
            {"members", std::move(members)},
            {"marks", std::move(marks)},
            {"closed", s.Closed},
            {"clearReason", s.ClearReason}};
}

void ViewEncodeRef(benchmark::State& state) {
    const State snapshot = fullSession().session->View();
    for (auto _ : state) {
        std::string text = toNlohmann(snapshot).dump();
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(ViewEncodeOurs)->Name("session.view_encode/ours");
BENCHMARK(ViewEncodeRef)->Name("session.view_encode/ref");

// ---- concurrent submit and view ----

struct LoadResult {
    double submitsPerSecond = 0, submitP99Micros = 0, viewsPerSecond = 0, viewP99Micros = 0;
};

double p99(std::vector<double>& v) {
    if (v.empty()) return 0;
    auto k = static_cast<std::size_t>(static_cast<double>(v.size() - 1) * 0.99);
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

LoadResult runLoad() {
    using Clock = std::chrono::steady_clock;
    constexpr int writers = 8, readers = 64, strokesPerWriter = 40;
    constexpr std::size_t step = 256;  // points added between two progress copies
    auto session = NewSession(presenter(), {}, {},
                              {.ID = "m", .Name = "m", .Width = 1920, .Height = 1080}, {}, nullptr)
                       .value();
    for (int i = 0; i < 63; ++i)
        (void)session->registerTeamsPeer(peerID(i), "Ospite " + std::to_string(i));

    std::atomic<bool> writing = true;
    std::vector<std::vector<double>> submitTimes(writers), viewTimes(readers);
    std::vector<std::jthread> threads;
    const auto start = Clock::now();
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            const std::string author = peerID(w);
            auto& times = submitTimes[static_cast<std::size_t>(w)];
            for (int k = 0; k < strokesPerWriter; ++k) {
                char id[32];
                std::snprintf(id, sizeof id, "w%02d-stroke-%04d", w, k);
                const Mark full = strokeOf(id, fullPoints, static_cast<std::uint64_t>(k));
                for (std::size_t n = step; n <= fullPoints; n += step) {
                    // The caller's copy of its growing stroke is made before
                    // the clock starts: only the session's work is timed.
                    Mark m = full;
                    m.Points =
                        PointList(std::vector<Point>(full.Points.begin(), full.Points.begin() + n));
                    m.Done = n == fullPoints;
                    Command cmd{.Kind = "stroke", .Epoch = 1, .Mark = std::move(m)};
                    auto t0 = Clock::now();
                    auto r = session->Submit(author, std::move(cmd));
                    times.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                    if (!r) std::abort();
                }
            }
        });
    }
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&, r] {
            auto& times = viewTimes[static_cast<std::size_t>(r)];
            while (writing.load(std::memory_order_relaxed)) {
                auto t0 = Clock::now();
                State s = session->View();
                times.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
                benchmark::DoNotOptimize(s);
            }
        });
    }
    for (int w = 0; w < writers; ++w) threads[static_cast<std::size_t>(w)].join();
    writing = false;
    threads.clear();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> submits, views;
    for (auto& v : submitTimes) submits.insert(submits.end(), v.begin(), v.end());
    for (auto& v : viewTimes) views.insert(views.end(), v.begin(), v.end());
    LoadResult result;
    result.submitsPerSecond = static_cast<double>(submits.size()) / seconds;
    result.viewsPerSecond = static_cast<double>(views.size()) / seconds;
    result.submitP99Micros = p99(submits);
    result.viewP99Micros = p99(views);
    return result;
}

const LoadResult& load() {
    static const LoadResult result = runLoad();
    return result;
}

template <double LoadResult::*Field>
void LoadFigure(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(load());
    state.counters["value"] = load().*Field;
}

// The load runs once; these report its figures (the reporter prints the
// counter "value"). Benchmark options such as a fixed iteration count would
// add a suffix to the names that the reporter reads.
BENCHMARK(LoadFigure<&LoadResult::submitsPerSecond>)
    ->Name("session.submit.submits_per_second/value");
BENCHMARK(LoadFigure<&LoadResult::submitP99Micros>)->Name("session.submit.submit_p99_us/value");
BENCHMARK(LoadFigure<&LoadResult::viewsPerSecond>)->Name("session.submit.views_per_second/value");
BENCHMARK(LoadFigure<&LoadResult::viewP99Micros>)->Name("session.submit.view_p99_us/value");

}  // namespace
}  // namespace scribolta::collab
