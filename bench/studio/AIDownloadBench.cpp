// ai.download: a verified download of 256 MiB from a loopback server into a
// file in memory (/dev/shm where it exists), against `curl -s URL |
// sha256sum` fetching the same file in the same run.
// ai.download.rss_growth_mib: how much the process's resident memory grows
// during one such download, in MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FakeDownloadServer.h"
#include "Smoke.h"
#include "base/Hex.h"
#include "studio/AIDownload.h"

// Declared here so that posix_spawn can hand the child shell this process's own environment.
extern char** environ;

namespace {

using scribolta::studio::testing::FakeDownloadServer;
using scribolta::studio::testing::FakeFile;

// Built once per process through site(); it holds the served file, its expected SHA-256 as hex and
// the folder the download lands in.
struct Site {
    FakeDownloadServer server;
    std::string digest;
    std::int64_t size = 0;
    std::string folder;

    Site() {
        // A smoke run serves 8 MiB (8 << 20 = 8388608 bytes) so the check finishes fast; a full
        // run serves 256 MiB.
        size = scribolta::bench::smokeRun() ? (8 << 20) : (256 << 20);
        auto body = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
        // A fixed seed and xorshift steps make the body the same bytes in every run, so the digest
        // computed below always matches what the server sends.
        std::uint64_t x = 0x9e3779b97f4a7c15ull;
        for (auto& c : *body) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = static_cast<char>(x);
        }
        std::uint8_t out[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(body->data()), body->size(), out);
        digest = scribolta::hexEncode(std::span<const std::uint8_t>(out, sizeof out));
        server.serve("/model", FakeFile{std::move(body)});
        // In memory when the machine offers it: the reference never writes
        // to disk, and flushing 256 MiB would time the disk, not the code.
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        // The process id in the folder name keeps two benchmark processes from sharing or deleting
        // each other's folder.
        folder = (base / ("scribolta-bench-ai-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
    }
    ~Site() { std::filesystem::remove_all(folder); }
    std::string url() const { return server.url("/model"); }
    std::string target() const { return folder + "/model.gguf"; }
};

Site& site() {
    static Site s;
    return s;
}

// Reads the VmRSS line, whose value is in KiB; atol skips the spaces after the label and stops at
// " kB". Returns 0 when the line or file is absent.
long residentKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

bool download(Site& s, const scribolta::studio::DownloadProgress& progress = {}) {
    // The target is removed first so every iteration downloads the whole file again instead of
    // finding it already present.
    std::filesystem::remove(s.target());
    auto r = scribolta::studio::downloadVerified(
        scribolta::net::Deadline::after(std::chrono::minutes(5)), s.url(), s.digest, s.size,
        s.target(), progress);
    return r.has_value();
}

void ours(benchmark::State& state) {
    auto& s = site();
    for (auto _ : state)
        if (!download(s)) state.SkipWithError("download failed");
    // Setting the bytes lets the framework report throughput: one iteration times the file size.
    state.SetBytesProcessed(state.iterations() * s.size);
}

void ref(benchmark::State& state) {
    auto& s = site();
    std::string command = "curl -s " + s.url() + " | sha256sum";
    for (auto _ : state) {
        char sh[] = "/bin/sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, command.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The hash line goes to /dev/null; only the shell's exit status is checked, and status
        // stays -1 when the spawn itself fails.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        int status = -1;
        if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0) state.SkipWithError("curl | sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * s.size);
}

void residentGrowth(benchmark::State& state) {
    auto& s = site();
    double growthMiB = 0;
    for (auto _ : state) {
        long before = residentKiB(), peak = before;
        // Resident memory is sampled only when the received count lands on a multiple of 8 MiB, so
        // the peak depends on how the progress reports fall.
        if (!download(s, [&](std::int64_t received) {
                if (received % (8 << 20) == 0) peak = std::max(peak, residentKiB());
            }))
            state.SkipWithError("download failed");
        // One last sample after the download catches a peak between the final report and the end;
        // for example 100000 KiB before and 132768 KiB at peak give 32 MiB.
        peak = std::max(peak, residentKiB());
        growthMiB = static_cast<double>(peak - before) / 1024.0;
    }
    state.counters["value"] = growthMiB;
}

}  // namespace

// One download per repetition, measured in wall time, since the work of the reference runs in a
// child process whose CPU this process does not see.
BENCHMARK(ours)
    ->Name("ai.download/ours")
    ->Iterations(1)
    ->UseRealTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(ref)
    ->Name("ai.download/ref")
    ->Iterations(1)
    ->UseRealTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(residentGrowth)->Name("ai.download.rss_growth_mib/value")->Iterations(1);
