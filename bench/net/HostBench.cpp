// Load on the presenter's HTTPS service, played by the host_load tool in a
// separate process (so that this process's CPU time is the server's):
//   host.load64          64 participants for 30 s, 200 KiB frame, 20 marks:
//                        p99 latency of /state in ms (errors must be 0);
//                        host.load64.cpu prints the server's CPU seconds.
//   host.frame_vs_nginx  the same 200 KiB bytes from /frame and from nginx
//                        (TLS 1.3, same certificate), participants asking
//                        back to back: ratio of throughput.
//   host.state_worst     350 marks of 4,096 points (some 60 MB of JSON)
//                        polled back to back by 4 participants: the host's
//                        CPU time per answer served, against a host that
//                        encodes the whole state anew for every poll.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Smoke.h"
#include "base/Clock.h"
#include "collab/Certificate.h"
#include "collab/HostService.h"
#include "collab/Identity.h"
#include "collab/Session.h"
#include "net/JsonBody.h"

extern char** environ;

namespace scribolta::collab {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

struct LoadFigures {
    double requests = 0, errors = 0, bytes = 0, seconds = 0, p50 = 0, p99 = 0;
    bool ok = false;
};

struct WorkDir {
    fs::path path;
    WorkDir() {
        std::string pattern = (fs::temp_directory_path() / "scribolta-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~WorkDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

// Runs host_load and parses its summary line.
LoadFigures runLoad(const std::vector<std::string>& args) {
    std::vector<std::string> all{HOST_LOAD_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return {};
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    LoadFigures f;
    f.ok = std::sscanf(
               text.c_str(),
               "requests %lf errors %lf bytes %lf seconds %lf state_p50_ms %lf state_p99_ms %lf",
               &f.requests, &f.errors, &f.bytes, &f.seconds, &f.p50, &f.p99) == 6;
    return f;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Identity makeIdentity(const std::string& name, const std::string& email) {
    Identity id;
    id.Name = name;
    id.Email = email;
    id.Key = *GenerateKey();
    return id;
}

// How the host answers a poll of the state.
enum class StateAnswer {
    Shared,   // the host as built
    Literal,  // the whole state encoded anew for every poll
};

// A host without shared point texts or pieces: every poll writes the View
// anew, each of its numbers included, as one text. The copy of each point
// list only makes the list forget the text it already wrote.
net::Handler literalStateHandler(std::shared_ptr<Session> session, net::Handler host) {
    return [session, host](net::Request& request) {
        if (request.method != "GET" || request.path != "/state") return host(request);
        std::string_view token = request.headers.get("Authorization");
        if (token.starts_with("Bearer ")) token.remove_prefix(7);
        if (!session->Authenticate(token)) return host(request);
        State view = session->View();
        for (Mark& m : view.Marks) m.Points = PointList(m.Points.vector());
        net::Response response;
        net::writeJSON(response, 200, view);
        return response;
    };
}

// A hosted session with `members` approved participants (at most 63, the
// session's limit) whose tokens the load shares out round robin.
struct Hosted {
    WorkDir dir;
    std::shared_ptr<Session> session;
    std::unique_ptr<NetworkHost> host;
    std::unique_ptr<net::Server> literalHost;  // serves in place of host
    std::vector<std::string> tokens;
    fs::path caFile, tokensFile;
    Identity owner = makeIdentity("Presentatore", "host@example.com");

    explicit Hosted(const Clock* clock, StateAnswer answer = StateAnswer::Shared,
                    int members = 63) {
        Screen screen;
        screen.ID = "bench";
        screen.Name = "bench";
        screen.Width = 1920;
        screen.Height = 1080;
        std::vector<std::string> emails;
        for (int i = 0; i < members; ++i)
            emails.push_back("p" + std::to_string(i) + "@example.com");
        session = *NewSession(owner, {}, {}, screen, emails, nullptr);
        for (int i = 0; i < members; ++i) {
            auto id = makeIdentity("P" + std::to_string(i), emails[static_cast<std::size_t>(i)]);
            (void)session->Join(*id.JoinRequest());
            (void)session->Approve(id.ID(), true);
            tokens.push_back(session->Join(*id.JoinRequest())->Token);
        }
        auto cert = *NewCertificate(owner.Key);
        HostOptions options;
        options.clock = clock;
        options.discovery = false;
        if (answer == StateAnswer::Shared) {
            host = std::move(
                *StartNetworkHost(session, "127.0.0.1:0", cert.Certificate, cert.Key, options));
        } else {
            literalHost = std::move(*net::Server::listen(
                "127.0.0.1:0", hostServerSettings({cert.Certificate, cert.Key}, options),
                literalStateHandler(session, Handler(session, options))));
        }
        caFile = dir.write("ca.pem", cert.Certificate);
        dir.write("key.pem", cert.Key);
        std::string lines;
        for (auto& t : tokens) lines += t + "\n";
        tokensFile = dir.write("tokens.txt", lines);
    }

    std::string url() const {
        return "https://" + (host ? host->Info.Address : literalHost->localAddress());
    }

    void addMarks(int marks, int points) {
        auto epoch = session->View().Epoch;
        for (int m = 0; m < marks; ++m) {
            std::vector<Point> pts;
            for (int p = 0; p < points; ++p)
                pts.push_back(
                    {static_cast<double>(p % 1000) / 1000.0, static_cast<double>(m % 100) / 100.0});
            Command c;
            c.Kind = "stroke";
            c.Epoch = epoch;
            Mark mark;
            mark.ID = "bench-mark-" + std::to_string(m);
            mark.Tool = "pen";
            mark.Width = 0.004;
            mark.Points = std::move(pts);
            mark.Done = true;
            mark.Epoch = epoch;
            c.Mark = std::move(mark);
            (void)session->Submit(session->View().HostID, std::move(c));
        }
    }

    void publishFrame(std::size_t bytes) {
        std::vector<std::uint8_t> jpeg(bytes, 0x5a);
        jpeg[0] = 0xff;
        jpeg[1] = 0xd8;
        (void)session->PublishFrame(jpeg, session->View().Epoch, 1);
    }
};

// A smoke run only shows that the load works: two seconds of it.
double loadSeconds(double seconds) {
    return scribolta::bench::smokeRun() ? 2 : seconds;
}

std::vector<std::string> loadArgs(const Hosted& h, int participants, double seconds,
                                  int statePeriod, int framePeriod) {
    return {"--url",          h.url(),
            "--ca",           h.caFile.string(),
            "--name",         "scribolta.local",
            "--tokens",       h.tokensFile.string(),
            "--participants", std::to_string(participants),
            "--seconds",      std::to_string(seconds),
            "--state-period", std::to_string(statePeriod),
            "--frame-period", std::to_string(framePeriod)};
}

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

double perRequest(const LoadFigures& f) {
    return f.requests > 0 ? f.seconds / f.requests : 0;
}

void frameOurs(benchmark::State& state) {
    TickingClock clock;
    Hosted h(&clock);
    h.publishFrame(200 * 1024);
    for (auto _ : state) {
        auto f = runLoad(loadArgs(h, 64, loadSeconds(10), -1, 0));
        if (!f.ok || f.errors > 0) return state.SkipWithError("errors under load");
        state.SetIterationTime(perRequest(f));
        state.counters["MBps"] = f.bytes / f.seconds / 1e6;
    }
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
    auto args = loadArgs(h, 64, loadSeconds(10), -1, 0);
    args[1] = "https://127.0.0.1:" + std::to_string(port);
    for (auto _ : state) {
        auto f = runLoad(args);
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
BENCHMARK(frameOurs)->Name("host.frame_vs_nginx/ours")->Iterations(1)->UseManualTime();
BENCHMARK(frameNginx)->Name("host.frame_vs_nginx/ref")->Iterations(1)->UseManualTime();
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
