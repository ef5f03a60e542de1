// studio.save4mib: Save of a project whose project.json is close to 4 MiB
// (20,000 marks): read, validated, encoded, written, flushed to disk and
// renamed, against a bare write + fsync + rename of the same bytes.
// studio.upload40mib: a 40 MiB multipart upload to the studio over loopback,
// stored as a project's document, against a bare loop that reads the same
// bytes from a loopback socket into a file and flushes it to disk (the store
// flushes its files, so the reference does too). studio.upload40mib.rss
// reports how far resident memory grew during one upload, in MiB.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "BareWrite.h"
#include "Smoke.h"
#include "studio/App.h"

namespace scribolta::studio {
namespace {

// mkdtemp swaps the trailing XXXXXX for a unique suffix, creates the folder and writes its name
// back into pattern; the name is copied into the returned string before the array goes out of
// scope.
std::string benchDir() {
    char pattern[] = "/var/tmp/scribolta-bench-XXXXXX";
    return ::mkdtemp(pattern);
}

// ---- save ----

Project markedProject(Project p) {
    // The fixed seed gives every run the same project, so the encoded size stays the same between
    // runs.
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> at(0, 800);
    // There are 20,000 marks with unique names "m0" to "m19999". Page keys are 1 + m % 200, so
    // pages "1" to "200" get 100 marks each.
    for (int m = 0; m < 20'000; ++m) {
        Mark mark{"m" + std::to_string(m), "pen", "#e53935", 2.5, {}, "", ""};
        // Each mark gets five points. Each coordinate is rounded to two decimals, for example
        // 123.456 → 12345.6 → 12346 → 123.46.
        for (int i = 0; i < 5; ++i)
            mark.Points.push_back(
                {std::round(at(rng) * 100) / 100, std::round(at(rng) * 100) / 100});
        (*p.Pages)[std::to_string(1 + m % 200)].push_back(std::move(mark));
    }
    return p;
}

// Built once and shared by both save benchmarks. The marked project is saved once before timing,
// so every timed Save replaces a project.json that already holds it. bytes is that saved project
// encoded, which the reference writes.
struct SaveFixture {
    SaveFixture() : dir(benchDir()), store(dir) {
        auto created = store.Create("Progetto grande");
        edited = markedProject(*created);
        // Construction has no benchmark state to report through, so a failed first save prints the
        // error and aborts.
        auto saved = store.Save(edited).project;
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.error().text().c_str());
            std::abort();
        }
        // This is the same step saveOurs takes after each round: edited carries the revision the
        // store returned.
        edited.Revision = saved->Revision;
        bytes = *encodeProject(*saved);
    }
    // This also removes ref.json, which saveRef writes into the same folder.
    ~SaveFixture() { std::filesystem::remove_all(dir); }
    std::string dir;
    Store store;
    Project edited;
    std::string bytes;
};

// The function-local static is built on first use and destroyed at exit.
SaveFixture& saveFixture() {
    static SaveFixture f;
    return f;
}

void saveOurs(benchmark::State& state) {
    auto& f = saveFixture();
    for (auto _ : state) {
        // The server saves the project it decoded from the request: the
        // copy stands for that and is not timed.
        state.PauseTiming();
        Project edited = f.edited;
        state.ResumeTiming();
        auto saved = f.store.Save(std::move(edited)).project;
        if (!saved) {
            state.SkipWithError(saved.error().text().c_str());
            break;
        }
        // The next round copies a project at the revision the store now holds.
        f.edited.Revision = saved->Revision;
    }
    // The counter is the size of the encoded project, the same bytes saveRef writes each round.
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}

void saveRef(benchmark::State& state) {
    auto& f = saveFixture();
    for (auto _ : state)
        if (!scribolta::bench::bareReplace(f.dir + "/ref.json", f.bytes))
            state.SkipWithError("write failed");
}

// ---- upload ----

constexpr std::size_t uploadBytes = 40u << 20;

int connectTo(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
    return fd;
}

// send may take fewer bytes than offered, so the view is advanced by n until empty. MSG_NOSIGNAL
// turns a closed peer into an error return instead of SIGPIPE. Both 0 and -1 give false.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the peer closes (recv returns 0) or fails (-1), so it waits for the whole answer.
std::string readAll(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// The line reads like "VmRSS:    12345 kB". substr(6) keeps the spaces and unit; stol skips the
// leading spaces and stops at the space before "kB", giving 12345. The result is 0 if no such line
// is found.
long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

// Starts one App under the temp folder and creates one project. It then builds the multipart body
// once, with a field holding the project ID and a 40 MiB file part, plus the request head every
// upload reuses.
struct UploadFixture {
    UploadFixture() : dir(benchDir()) {
        Options options;
        options.Root = dir + "/projects";
        app = std::move(*App::New(std::move(options)));
        project = *app->store().Create("Caricamenti");
        std::string file = "%PDF-1.7\n";
        file.resize(uploadBytes, 'x');
        std::mt19937 rng(7);
        // Starting at 9 leaves the 9-byte "%PDF-1.7\n" header intact. Every 4096th byte after it
        // is randomised, which is 10,240 bytes across the 41,943,040.
        for (std::size_t i = 9; i < file.size(); i += 4096) file[i] = static_cast<char>(rng());
        body = "--B0undary\r\nContent-Disposition: form-data; name=\"project\"\r\n\r\n" +
               project.ID +
               "\r\n--B0undary\r\nContent-Disposition: form-data; name=\"file\"; "
               "filename=\"grande.pdf\"\r\n"
               "Content-Type: application/pdf\r\n\r\n" +
               file + "\r\n--B0undary--\r\n";
        // This frees the separate 40 MiB string, so the fixture keeps the file only inside body.
        file.clear();
        file.shrink_to_fit();
        // Host and Origin both carry the app's address, and the cookie and the CSRF header both
        // carry its token. Content-Length counts body only. Connection: close makes the server end
        // the connection after answering, which is what lets readAll return.
        head = "POST /api/upload HTTP/1.1\r\nHost: " + app->address() +
               "\r\nCookie: " + app->cookieName() + "=" + app->token() + "\r\nOrigin: http://" +
               app->address() + "\r\nX-Scribolta-CSRF: " + app->token() +
               "\r\nContent-Type: multipart/form-data; boundary=B0undary\r\n" +
               "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    }
    // The app is closed before the folder it stores into is removed.
    ~UploadFixture() {
        app->Close();
        std::filesystem::remove_all(dir);
    }

    // Each round uses a fresh connection. The answer is read even if sending failed, and only a
    // status line starting "HTTP/1.1 200" counts as success.
    bool upload() {
        int fd = connectTo(app->port());
        bool sent = sendAll(fd, head) && sendAll(fd, body);
        std::string answer = readAll(fd);
        ::close(fd);
        return sent && answer.starts_with("HTTP/1.1 200");
    }

    // Drops the documents of earlier rounds, so that the disk does not fill.
    void tidy() {
        auto p = *app->store().Read(project.ID);
        for (const auto& e : std::filesystem::directory_iterator(dir + "/projects/" + project.ID)) {
            auto name = e.path().filename().string();
            // Keeps project.json and the file named after the current document ID. With no
            // document, every other entry is removed.
            if (name != "project.json" && (!p.Document || name != p.Document->ID))
                std::filesystem::remove(e.path());
        }
    }

    std::string dir;
    std::unique_ptr<App> app;
    Project project;
    std::string head, body;
};

UploadFixture& uploadFixture() {
    static UploadFixture f;
    return f;
}

// tidy runs with timing paused. Bytes processed counts the body per iteration, not the head.
void uploadOurs(benchmark::State& state) {
    auto& f = uploadFixture();
    for (auto _ : state) {
        if (!f.upload()) state.SkipWithError("upload refused");
        state.PauseTiming();
        f.tidy();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.body.size()));
}

void uploadRef(benchmark::State& state) {
    auto& f = uploadFixture();
    // sa is zeroed, so the port is 0 and the kernel picks a free one; getsockname reads it back
    // into sa for connectTo.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        std::abort();
    const std::string path = f.dir + "/ref.bin";
    for (auto _ : state) {
        // A reader thread per round accepts one connection and writes everything received, head
        // included, into ref.bin. It then fsyncs, replies "ok" and closes.
        std::thread reader([&] {
            int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            std::vector<char> buf(64 * 1024);
            for (ssize_t n; (n = ::recv(conn, buf.data(), buf.size(), 0)) > 0;)
                if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) std::abort();
            ::fsync(out);
            ::close(out);
            ::send(conn, "ok", 2, MSG_NOSIGNAL);
            ::close(conn);
        });
        int fd = connectTo(ntohs(sa.sin_port));
        sendAll(fd, f.head);
        sendAll(fd, f.body);
        ::shutdown(fd, SHUT_WR);
        readAll(fd);
        ::close(fd);
        reader.join();
    }
    ::close(listener);
}

// A sampler thread reads VmRSS every millisecond from just before the upload until it ends,
// keeping the maximum. Growth is (peak − before) / 1024: for example, 50,000 KiB before and
// 112,000 KiB peak gives about 60.5 MiB. The counter keeps the largest growth over the iterations.
void uploadResident(benchmark::State& state) {
    auto& f = uploadFixture();
    double growthMiB = 0;
    for (auto _ : state) {
        long before = residentKiB();
        std::atomic<long> peak = before;
        std::atomic<bool> done = false;
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), residentKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        if (!f.upload()) state.SkipWithError("upload refused");
        done = true;
        sampler.join();
        growthMiB = std::max(growthMiB, (peak - before) / 1024.0);
        f.tidy();
    }
    state.counters["value"] = growthMiB;
}

// Runs during static initialisation, before the benchmark main. It registers the four timed
// benchmarks in milliseconds with fiveRepetitions applied, and the resident-memory one with three
// iterations and no repetitions applied. The returned pointer exists only to give the lambda
// something to initialise.
const auto* const registered = [] {
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> pairs[] = {{"studio.save4mib/ours", saveOurs},
                                                      {"studio.save4mib/ref", saveRef},
                                                      {"studio.upload40mib/ours", uploadOurs},
                                                      {"studio.upload40mib/ref", uploadRef}};
    for (auto [name, fn] : pairs)
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->Apply(scribolta::bench::fiveRepetitions);
    return benchmark::RegisterBenchmark("studio.upload40mib.rss_mib/value", uploadResident)
        ->Iterations(3);
}();

}  // namespace
}  // namespace scribolta::studio
