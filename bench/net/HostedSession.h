#pragma once
// A hosted session for the host benchmarks, and the load tool (host_load)
// that plays its participants in a separate process, so that this
// process's CPU time is the server's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Smoke.h"
#include "base/Clock.h"
#include "collab/Certificate.h"
#include "collab/HostService.h"
#include "collab/Identity.h"
#include "collab/Session.h"
#include "net/JsonBody.h"

extern char** environ;

namespace scribolta::collab::hostbench {

namespace fs = std::filesystem;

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

// host_load running in its own process, its standard output in a pipe.
class LoadTool {
  public:
    explicit LoadTool(const std::vector<std::string>& args) {
        std::vector<std::string> all{HOST_LOAD_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            pid_ = 0;
            return;
        }
        out_ = out[0];
    }
    ~LoadTool() { finish(); }
    LoadTool(const LoadTool&) = delete;
    LoadTool& operator=(const LoadTool&) = delete;

    // Reads until a line starting with `prefix` arrived (true) or the output
    // ended (false).
    bool waitFor(std::string_view prefix) {
        for (;;) {
            for (auto start = text_.find(prefix); start != std::string::npos;
                 start = text_.find(prefix, start + 1))
                if (start == 0 || text_[start - 1] == '\n') return true;
            if (!readSome()) return false;
        }
    }

    // Everything it printed, once it ended.
    const std::string& finish() {
        while (readSome()) {
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return text_;
    }

  private:
    bool readSome() {
        if (out_ < 0) return false;
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        text_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = 0;
    int out_ = -1;
    std::string text_;
};

// Runs host_load and parses its summary line.
inline LoadFigures runLoad(const std::vector<std::string>& args) {
    LoadTool tool(args);
    LoadFigures f;
    f.ok = std::sscanf(
               tool.finish().c_str(),
               "requests %lf errors %lf bytes %lf seconds %lf state_p50_ms %lf state_p99_ms %lf",
               &f.requests, &f.errors, &f.bytes, &f.seconds, &f.p50, &f.p99) == 6;
    return f;
}

inline double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline Identity makeIdentity(const std::string& name, const std::string& email) {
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
inline net::Handler literalStateHandler(std::shared_ptr<Session> session, net::Handler host) {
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
        // Names are appended to rather than made with "p" + text: GCC 12
        // warns wrongly about the latter.
        std::vector<std::string> emails;
        for (int i = 0; i < members; ++i) {
            std::string email = "p";
            email += std::to_string(i);
            emails.push_back(email + "@example.com");
        }
        session = *NewSession(owner, {}, {}, screen, emails, nullptr);
        for (int i = 0; i < members; ++i) {
            std::string name = "P";
            name += std::to_string(i);
            auto id = makeIdentity(name, emails[static_cast<std::size_t>(i)]);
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
inline double loadSeconds(double seconds) {
    return scribolta::bench::smokeRun() ? 2 : seconds;
}

inline std::vector<std::string> loadArgs(const Hosted& h, int participants, double seconds,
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

}  // namespace scribolta::collab::hostbench
