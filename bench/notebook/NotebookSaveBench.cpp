// notebook.save200: one autosave of a notebook of 200 drawn pages (the page
// stored, the JSON encoded, written, flushed to disk and renamed) against a
// bare write + fsync + rename of the same bytes. The time of ours is how
// long one autosave blocks the UI thread.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "BareWrite.h"
#include "Smoke.h"
#include "notebook/NotebookState.h"

namespace scribolta::notebook {
namespace {

// 200 pages of handwriting: 30 strokes a page of 60 points each.
notebookState drawnNotebook() {
    notebookState note;
    note.doc.Pages.assign(200, {});
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> at(0, 1200), step(-6, 6);
    for (auto& page : note.doc.Pages)
        for (int s = 0; s < 30; ++s) {
            ink::Stroke stroke;
            stroke.Tool = ink::Tool::Pen;
            stroke.Color = {255, 65, 85};
            stroke.Width = 2.5;
            double x = at(rng), y = at(rng) * 2 / 3;
            for (int p = 0; p < 60; ++p) {
                stroke.Points.push_back({std::round(x * 100) / 100, std::round(y * 100) / 100});
                x += step(rng);
                y += step(rng);
            }
            page.Strokes.push_back(std::move(stroke));
        }
    loadNotePage(note);
    return note;
}

struct Fixture {
    Fixture() {
        char pattern[] = "/var/tmp/scribolta-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        path = dir + "/notebook.json";
        note = drawnNotebook();
        bytes = *encodeNotebook(note.doc);
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    std::string dir, path, bytes;
    notebookState note;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void ours(benchmark::State& state) {
    Fixture& f = fixture();
    std::int64_t now = 1'000'000;
    for (auto _ : state) {
        f.note.pending = true;
        now += 1000;
        if (!saveNotebook(f.note, f.path, now)) state.SkipWithError(f.note.saveError.c_str());
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}

void ref(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        if (!scribolta::bench::bareReplace(f.path, f.bytes)) state.SkipWithError("write failed");
}

const auto* const registered = [] {
    benchmark::RegisterBenchmark("notebook.save200/ours", ours)
        ->Unit(benchmark::kMillisecond)
        ->Apply(scribolta::bench::fiveRepetitions);
    return benchmark::RegisterBenchmark("notebook.save200/ref", ref)
        ->Unit(benchmark::kMillisecond)
        ->Apply(scribolta::bench::fiveRepetitions);
}();

}  // namespace
}  // namespace scribolta::notebook
