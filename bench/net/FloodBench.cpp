// The presenter's service under a flood of idle connections:
//   host.flood  63 participants (from 127.0.0.3 on) poll /state and /frame
//               for 6 s while 10,000 idle connections come from 127.0.0.2,
//               each opened again a second after the service drops it: p99
//               latency of /state without the flood against with it, the
//               median of five runs each. The lines host.flood.* give the
//               participants' failed requests, the flood's connections and
//               this process's resident memory before, at the peak and
//               after the flood.
#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "HostedSession.h"
#include "net/DescriptorLimit.h"

namespace scribolta::collab {
namespace {

using namespace std::chrono_literals;
using namespace hostbench;

// A smoke run only shows that the flood and the polls work.
int floodConnections() {
    return scribolta::bench::smokeRun() ? 300 : 10'000;
}
double pollSeconds() {
    return loadSeconds(6);
}
constexpr int floodRepetitions = 5;

double residentMegabytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The largest resident size seen while it runs.
class PeakMemory {
  public:
    PeakMemory()
        : thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  double now = residentMegabytes();
                  double seen = peak_.load();
                  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    double stop() {
        thread_.request_stop();
        thread_.join();
        return std::max(peak_.load(), residentMegabytes());
    }

  private:
    std::atomic<double> peak_{0};
    std::jthread thread_;
};

struct Polled {
    Hosted hosted{&systemClock()};
    Polled() {
        // As the program does at start.
        net::raiseDescriptorLimit();
        hosted.addMarks(20, 200);
        hosted.publishFrame(200 * 1024);
    }
    std::vector<std::string> participants() const {
        auto args = loadArgs(hosted, 63, pollSeconds(), 170, 180);
        args.insert(args.end(), {"--first-source", "3"});
        return args;
    }
};

void pollQuiet(benchmark::State& state) {
    Polled p;
    for (auto _ : state) {
        auto f = runLoad(p.participants());
        if (!f.ok || f.errors > 0) return state.SkipWithError("errors without the flood");
        state.SetIterationTime(f.p99 / 1e3);
    }
}

// What the flooded runs saw, summed over the repetitions and printed after
// the last: the participants' failed requests, the flood's connections and
// this process's memory (before the first run, the highest, after the last).
struct FloodTotals {
    int runs = 0;
    double requests = 0, errors = 0;
    long long opened = 0, dropped = 0, failed = 0;
    double before = 0, peak = 0, final = 0;

    void print() const {
        std::printf("figure host.flood.errors ratio %.0f ours %.0f requests ref -\n", errors,
                    requests);
        std::printf(
            "figure host.flood.memory_mb ratio %.1f ours peak %.1f final %.1f ref before %.1f\n",
            peak, peak, final, before);
        std::printf(
            "figure host.flood.connections ratio %lld ours dropped %lld failed %lld ref -\n",
            opened, dropped, failed);
    }
};
FloodTotals floodTotals;

void pollFlooded(benchmark::State& state) {
#ifdef __GLIBC__
    ::malloc_trim(0);  // what earlier benchmarks left
#endif
    Polled p;
    for (auto _ : state) {
        double before = residentMegabytes();
        PeakMemory peak;
        LoadTool flood({"--url", p.hosted.url(), "--flood", std::to_string(floodConnections()),
                        "--flood-source", "127.0.0.2", "--seconds",
                        std::to_string(pollSeconds() + 2)});
        if (!flood.waitFor("flood ready")) return state.SkipWithError("the flood did not start");
        auto f = runLoad(p.participants());
        std::string summary = flood.finish();
        // The service notices the flood's end and lets its memory go.
        std::this_thread::sleep_for(2s);
        double final = residentMegabytes();
        double top = peak.stop();
        if (!f.ok) return state.SkipWithError("the load tool did not report");
        state.SetIterationTime(f.p99 / 1e3);
        long long opened = 0, dropped = 0, failed = 0, open = 0;
        auto at = summary.find("flood opened");
        if (at != std::string::npos)
            std::sscanf(summary.c_str() + at,
                        "flood opened %lld dropped %lld failed %lld open %lld", &opened, &dropped,
                        &failed, &open);
        auto& t = floodTotals;
        if (t.runs++ == 0) t.before = before;
        t.requests += f.requests;
        t.errors += f.errors;
        t.opened += opened;
        t.dropped += dropped;
        t.failed += failed;
        t.peak = std::max(t.peak, top);
        t.final = final;
        if (t.runs == floodRepetitions && !scribolta::bench::smokeRun()) t.print();
    }
}

// Repeated, taking turns at random with the other side, so that a slow
// spell of the machine falls on both.
BENCHMARK(pollFlooded)
    ->Name("host.flood/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(pollQuiet)
    ->Name("host.flood/ref")
    ->Iterations(1)
    ->UseManualTime()
    ->Apply(scribolta::bench::fiveRepetitions);

}  // namespace
}  // namespace scribolta::collab
