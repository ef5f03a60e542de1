// Shared main of every benchmark binary. Benchmarks come in pairs named
// "<figure>/ours" and "<figure>/ref"; for each pair one line is printed:
//   figure <figure> ratio <ref/ours> ours <time> ref <time>
// A benchmark named "<figure>/value" with a counter "value" reports that
// counter in place of the ratio (counts, latencies, CPU seconds).
//
// With --smoke (each binary's CTest case) every benchmark runs one
// iteration instead, untimed, to show that it still builds and works: no
// figure is printed, and a benchmark that reports an error fails the run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Smoke.h"

namespace {

struct Figure {
    double ours = -1, ref = -1, value = -1;
    bool isValue = false;
};

std::string formatTime(double seconds) {
    char buf[64];
    if (seconds < 0) return "-";
    if (seconds < 1e-6)
        std::snprintf(buf, sizeof buf, "%.1fns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(buf, sizeof buf, "%.2fus", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(buf, sizeof buf, "%.3fms", seconds * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.3fs", seconds);
    return buf;
}

// Google Benchmark 1.8 calls a run that did not finish "skipped"; Debian
// bookworm's 1.7 calls it "error_occurred". Either one keeps it out of the
// figures.
template <class Run>
bool didNotFinish(const Run& run) {
    if constexpr (requires { run.skipped; })
        return static_cast<bool>(run.skipped);
    else
        return run.error_occurred;
}

template <class Run>
std::string whyNotFinished(const Run& run) {
    if constexpr (requires { run.skip_message; })
        return run.skip_message;
    else
        return run.error_message;
}

class FigureReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (didNotFinish(run)) continue;
            // Benchmarks repeated to even out a noisy machine report their
            // median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            // "<figure>/<role>", possibly followed by arguments.
            auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            std::string fig = name.substr(0, slash);
            std::string role = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
            double seconds = run.GetAdjustedRealTime() /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto& f = figures_[fig];
            if (role == "ours") f.ours = seconds;
            if (role == "ref") f.ref = seconds;
            if (role == "value") {
                f.isValue = true;
                f.ours = seconds;
                auto it = run.counters.find("value");
                if (it != run.counters.end()) f.value = it->second.value;
            }
        }
    }

    void Finalize() override {
        for (const auto& [name, f] : figures_) {
            if (f.isValue) {
                std::printf("figure %s ratio %.6g ours %s ref -\n", name.c_str(), f.value,
                            formatTime(f.ours).c_str());
            } else if (f.ours > 0 && f.ref > 0) {
                std::printf("figure %s ratio %.3f ours %s ref %s\n", name.c_str(), f.ref / f.ours,
                            formatTime(f.ours).c_str(), formatTime(f.ref).c_str());
            }
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, Figure> figures_;
};

class SmokeReporter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (didNotFinish(run)) {
                ++failures_;
                std::printf("smoke %s failed: %s\n", run.benchmark_name().c_str(),
                            whyNotFinished(run).c_str());
            } else {
                std::printf("smoke %s ran %lld iteration(s)\n", run.benchmark_name().c_str(),
                            static_cast<long long>(run.iterations));
            }
        }
        std::fflush(stdout);
    }

    int failures() const { return failures_; }

  private:
    int failures_ = 0;
};

// Benchmarks given repetitions, and those of them also given a minimum
// time: a smoke run takes both back (a benchmark of a fixed iteration count
// must not be given a minimum time).
std::vector<benchmark::internal::Benchmark*>& steadied() {
    static std::vector<benchmark::internal::Benchmark*> all;
    return all;
}

std::vector<benchmark::internal::Benchmark*>& timed() {
    static std::vector<benchmark::internal::Benchmark*> all;
    return all;
}

bool smoke = false;

}  // namespace

namespace scribolta::bench {

void fiveRepetitions(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)->ReportAggregatesOnly(true);
    steadied().push_back(b);
}

void fiveRepetitionsOfASecond(benchmark::internal::Benchmark* b) {
    fiveRepetitions(b->MinTime(1.0));
    timed().push_back(b);
}

bool smokeRun() {
    return smoke;
}

}  // namespace scribolta::bench

int main(int argc, char** argv) {
    // Keep freed memory in the process: on this kind of virtual machine a
    // page fault costs more than the work measured, and returning memory to
    // the kernel after every iteration would time the kernel, not the code.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, -1);
    std::vector<char*> args(argv, argv + argc);
    char oneIteration[] = "--benchmark_min_time=0";
    for (auto it = args.begin() + 1; it != args.end(); ++it) {
        if (std::strcmp(*it, "--smoke") == 0) {
            smoke = true;
            *it = oneIteration;
        }
    }
    if (smoke) {
        for (auto* b : steadied()) b->Repetitions(1);
        for (auto* b : timed()) b->MinTime(1e-9);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    int failures = 0;
    if (smoke) {
        SmokeReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        failures = reporter.failures();
    } else {
        FigureReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
