// Load on the presenter's HTTPS service, played by the host_load tool in a
// separate process (so that this process's CPU time is the server's):
//   host.load64          64 participants for 30 s, 200 KiB frame, 20 marks:
//                        p99 latency of /state in ms (errors must be 0);
//                        host.load64.cpu prints the server's CPU seconds.
//   host.frame_vs_nginx  the same 200 KiB bytes from /frame and from nginx
//                        (TLS 1.3, same certificate), participants asking
//                        back to back for 4 s, five times each side: ratio
//                        of the median throughputs;
//                        host.frame_vs_nginx.cpu the servers' CPU time per
//                        request.
//   host.state_worst     350 marks of 4,096 points (some 60 MB of JSON)
//                        polled back to back by 4 participants: the host's
//                        CPU time per answer served, against a host that
//                        encodes the whole state anew for every poll.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostedSession.h"

namespace scribolta::collab {
namespace {

using namespace std::chrono_literals;
using namespace hostbench;

// Moves on by one second at every reading, so that participants asking
// back to back are never held back by the per-address limit: those
// benchmarks measure serving, not the limit.
class TickingClock final : public Clock {
  public:
    TimePoint now() const override {
        return TimePoint(std::chrono::seconds(1'700'000'000 + ticks_++));
    }

  private:
    mutable std::atomic<std::int64_t> ticks_{0};
};

void load64(benchmark::State& state) {
    Hosted h(&systemClock());
    h.addMarks(20, 200);
    h.publishFrame(200 * 1024);
    LoadFigures f;
    double cpu = 0;
    for (auto _ : state) {
        double before = cpuSeconds();
        f = runLoad(loadArgs(h, 64, loadSeconds(30), 170, 180));
        cpu = cpuSeconds() - before;
        state.SetIterationTime(f.seconds);
    }
    if (!f.ok) return state.SkipWithError("the load tool did not report");
    if (f.errors > 0) state.SkipWithError("errors under load");
    state.counters["value"] = f.p99;
    if (scribolta::bench::smokeRun()) return;  // figures of a cut-short load mean nothing
    std::printf("figure host.load64.cpu ratio %.3f ours %.0f requests %.0f errors ref -\n", cpu,
                f.requests, f.errors);
    std::printf("figure host.load64.p50 ratio %.3f ours - ref -\n", f.p50);
}

bool startNginx(const WorkDir& dir, int port, pid_t& pid) {
    const char* nginx = "/usr/sbin/nginx";
    if (::access(nginx, X_OK) != 0) return false;
    auto root = dir.path.string();
    std::string conf =
        "worker_processes 2;\ndaemon off;\nuser root;\npid " + root + "/nginx.pid;\nerror_log " +
        root +
        "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n"
        "  client_body_temp_path " +
        root + "/body;\n  proxy_temp_path " + root +
        "/proxy;\n"
        "  fastcgi_temp_path " +
        root + "/fastcgi;\n  uwsgi_temp_path " + root +
        "/uwsgi;\n"
        "  scgi_temp_path " +
        root +
        "/scgi;\n  keepalive_requests 1000000;\n  keepalive_timeout 20s;\n"
        "  server {\n    listen 127.0.0.1:" +
        std::to_string(port) +
        " ssl;\n"
        "    ssl_protocols TLSv1.3;\n    ssl_certificate " +
        root +
        "/ca.pem;\n"
        "    ssl_certificate_key " +
        root + "/key.pem;\n    root " + root +
        ";\n"
        "    location = /frame { default_type image/jpeg; add_header Cache-Control no-store; }\n  "
        "}\n}\n";
    auto confPath = dir.write("nginx.conf", conf);
    std::vector<std::string> args{nginx, "-c", confPath.string(), "-p", root};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, nginx, nullptr, nullptr, argv.data(), environ) != 0) return false;
    std::this_thread::sleep_for(500ms);
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

int freePort() {
    auto probe =
        net::Server::listen("127.0.0.1:0", {}, [](net::Request&) { return net::Response{}; });
    return (*probe)->port();
}

// CPU seconds of a process and its children so far (nginx's workers are
// children of the process started).
double processCpuSeconds(pid_t pid) {
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto close = text.rfind(')');
        if (close == std::string::npos) return 0.0;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; rest >> field; ++i) {
            if (i == 14 || i == 15) ticks += std::stod(field);
            if (i == 15) break;
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    };
    double total = read("/proc/" + std::to_string(pid) + "/stat");
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    for (pid_t child; children >> child;) total += read("/proc/" + std::to_string(child) + "/stat");
    return total;
}

// The server's CPU time per request of each side, the median of the
// repetitions, printed once both sides ran them all: unlike the ratio of
// throughput, it does not depend on how many cores the load tool and the
// servers share.
constexpr std::size_t frameRepetitions = 5;
std::vector<double> frameCpuOurs, frameCpuNginx;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void printFrameCpu() {
    if (scribolta::bench::smokeRun() || frameCpuOurs.size() != frameRepetitions ||
        frameCpuNginx.size() != frameRepetitions)
        return;
    double ours = median(frameCpuOurs), ref = median(frameCpuNginx);
    std::printf("figure host.frame_vs_nginx.cpu ratio %.3f ours %.1fus ref %.1fus\n", ref / ours,
                ours, ref);
}

double perRequest(const LoadFigures& f) {
    return f.requests > 0 ? f.seconds / f.requests : 0;
}

void frameOurs(benchmark::State& state) {
    TickingClock clock;
    Hosted h(&clock);
    h.publishFrame(200 * 1024);
    for (auto _ : state) {
        double before = cpuSeconds();
        auto f = runLoad(loadArgs(h, 64, loadSeconds(4), -1, 0));
        if (!f.ok || f.errors > 0) return state.SkipWithError("errors under load");
        state.SetIterationTime(perRequest(f));
        state.counters["MBps"] = f.bytes / f.seconds / 1e6;
        frameCpuOurs.push_back((cpuSeconds() - before) / f.requests * 1e6);
    }
    printFrameCpu();
}

void frameNginx(benchmark::State& state) {
    TickingClock clock;
    Hosted h(&clock);
    h.publishFrame(200 * 1024);
    auto frame = h.session->LatestFrame();
    h.dir.write("frame", std::string(frame.JPEG->begin(), frame.JPEG->end()));
    int port = freePort();
    pid_t pid = 0;
    if (!startNginx(h.dir, port, pid))
        return state.SkipWithError("nginx is not installed or did not start");
    auto args = loadArgs(h, 64, loadSeconds(4), -1, 0);
    args[1] = "https://127.0.0.1:" + std::to_string(port);
    for (auto _ : state) {
        double before = processCpuSeconds(pid);
        auto f = runLoad(args);
        frameCpuNginx.push_back((processCpuSeconds(pid) - before) / f.requests * 1e6);
        if (!f.ok || f.errors > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            return state.SkipWithError("errors under load");
        }
        state.SetIterationTime(perRequest(f));
        state.counters["MBps"] = f.bytes / f.seconds / 1e6;
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    printFrameCpu();
}

// Timed in the host's own CPU seconds per answer: the load tool is another
// process on the same cores, and decrypting 60 MB costs it about what
// sending them costs the host, so answers per second of wall time measure
// the tool and whatever else runs on the machine as much as the host. Few
// participants, so that no answer outgrows the 8 s write timeout: a cut
// answer is work without an answer, and how many are cut depends on the
// machine rather than on the host.
void stateWorst(benchmark::State& state, StateAnswer answer) {
    Hosted h(&systemClock(), answer);
    h.addMarks(scribolta::bench::smokeRun() ? 35 : 350, 4096);
    for (auto _ : state) {
        double before = cpuSeconds();
        auto f = runLoad(loadArgs(h, 4, loadSeconds(10), 0, -1));
        double cpu = cpuSeconds() - before;
        if (!f.ok) return state.SkipWithError("the load tool did not report");
        double served = f.requests - f.errors;
        if (served <= 0) return state.SkipWithError("nothing served");
        state.SetIterationTime(cpu / served);
        state.counters["served_per_s"] = served / f.seconds;
        state.counters["cut"] = f.errors;
    }
}

BENCHMARK(load64)
    ->Name("host.load64/value")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Repeated, taking turns at random with the other side, so that a slow
// spell of the machine falls on both.
BENCHMARK(frameOurs)
    ->Name("host.frame_vs_nginx/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(frameNginx)
    ->Name("host.frame_vs_nginx/ref")
    ->Iterations(1)
    ->UseManualTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK_CAPTURE(stateWorst, shared, StateAnswer::Shared)
    ->Name("host.state_worst/ours")
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(stateWorst, literal, StateAnswer::Literal)
    ->Name("host.state_worst/ref")
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
}  // namespace scribolta::collab
