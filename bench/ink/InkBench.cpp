// Ink rasterizer and drawing benchmarks. Pairs "<figure>/ours" and
// "<figure>/ref" are printed as ratios by the shared reporter.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ReferenceRasterizer.h"
#include "Smoke.h"
#include "ink/Drawing.h"
#include "ink/StrokeRasterizer.h"

namespace scribolta::ink {
namespace {

// Every benchmark paints into a buffer of this size; freehand keeps its points inside it.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A free-hand shape across the screen: a slowly turning path with points a
// few pixels apart, as a mouse drag delivers them.
Stroke freehand(Tool tool, double width, InkColor color, std::uint32_t seed) {
    // A fixed seed per stroke means both sides paint identical points on every run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.8, 0.8);
    Stroke s;
    s.Tool = tool;
    s.Width = width;
    s.Color = color;
    double x = 300, y = 300, heading = 0.3;
    // 2,000 points about 4.5 pixels apart, the heading drifting by a slow sine plus jitter.
    for (int i = 0; i < 2000; ++i) {
        s.Points.push_back({x, y});
        heading += 0.035 * std::sin(i * 0.011) + jitter(rng) * 0.05;
        const double step = 4.5 + jitter(rng);
        x += step * std::cos(heading);
        y += step * std::sin(heading);
        // Turn back from the edges so the shape stays on screen.
        if (x < 60 || x > kWidth - 60 || y < 60 || y > kHeight - 60) heading += 3.14159 * 0.5;
        x = std::clamp(x, 40.0, kWidth - 40.0);
        y = std::clamp(y, 40.0, kHeight - 40.0);
    }
    return s;
}

// Built once and shared by both sides, so building it is not part of any timed iteration after the
// first.
const Stroke& brushStroke() {
    static const Stroke s = freehand(Tool::Brush, 13, {255, 65, 85}, 1);
    return s;
}

const Stroke& highlightStroke() {
    static const Stroke s = freehand(Tool::Highlighter, 22, {255, 230, 0}, 2);
    return s;
}

// The painter is a template argument so ours and the reference run through the same loop; the
// buffer is not cleared between iterations, so each paint lands on the previous one's pixels.
template <void (*Paint)(std::span<std::uint32_t>, int, int, const Stroke&)>
void paintOne(benchmark::State& state, const Stroke& stroke) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
    for (auto _ : state) {
        Paint(pixels, kWidth, kHeight, stroke);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BrushOurs(benchmark::State& state) {
    paintOne<paintStroke>(state, brushStroke());
}
void BrushRef(benchmark::State& state) {
    paintOne<reference::paintStroke>(state, brushStroke());
}
void HighlightOurs(benchmark::State& state) {
    paintOne<paintStroke>(state, highlightStroke());
}
void HighlightRef(benchmark::State& state) {
    paintOne<reference::paintStroke>(state, highlightStroke());
}
BENCHMARK(BrushOurs)
    ->Name("ink.paint.brush2000/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(BrushRef)
    ->Name("ink.paint.brush2000/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(HighlightOurs)
    ->Name("ink.paint.highlight2000/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(HighlightRef)
    ->Name("ink.paint.highlight2000/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);

// The same two strokes through Cairo: round caps and joins, the colour at the
// tool's opacity, into a premultiplied ARGB32 surface of the same size.
void cairoStroke(cairo_t* cr, const Stroke& s, double opacity) {
    // Cairo takes colour components from 0 to 1, so each 0 to 255 component is divided by 255,
    // with the tool's opacity as alpha.
    cairo_set_source_rgba(cr, s.Color.R / 255.0, s.Color.G / 255.0, s.Color.B / 255.0, opacity);
    cairo_set_line_width(cr, s.Width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Needs at least one point, which freehand always gives.
    cairo_move_to(cr, s.Points[0].X, s.Points[0].Y);
    for (std::size_t i = 1; i < s.Points.size(); ++i)
        cairo_line_to(cr, s.Points[i].X, s.Points[i].Y);
    cairo_stroke(cr);
}

// Both strokes go into the same uncleared buffer each iteration, as the Cairo side draws both onto
// one surface.
void VsCairoOurs(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
    for (auto _ : state) {
        paintStroke(pixels, kWidth, kHeight, brushStroke());
        paintStroke(pixels, kWidth, kHeight, highlightStroke());
        benchmark::DoNotOptimize(pixels.data());
    }
}

void VsCairoRef(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairoStroke(cr, brushStroke(), kInkOpacity / 255.0);
        cairoStroke(cr, highlightStroke(), kHighlighterOpacity / 255.0);
        // Flushing finishes Cairo's pending drawing into the surface's memory before its data is
        // read.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(VsCairoOurs)
    ->Name("ink.paint.vs_cairo/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(VsCairoRef)
    ->Name("ink.paint.vs_cairo/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);

// 500 strokes of every tool, as a busy desktop drawing holds them.
std::vector<Stroke> mixedStrokes() {
    // Tools and widths are matched by index; cycling i % 9 over 500 strokes gives 56 each of the
    // first five tools and 55 of the other four.
    static constexpr Tool kTools[] = {Tool::Chalk,  Tool::Highlighter, Tool::Arrow,
                                      Tool::Pencil, Tool::Marker,      Tool::Pen,
                                      Tool::Brush,  Tool::Eraser,      Tool::Text};
    static constexpr double kWidths[] = {4, 22, 4, 2, 8, 2.5, 13, 30, 30};
    std::mt19937 rng(500);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Stroke> strokes;
    for (int i = 0; i < 500; ++i) {
        const int t = i % 9;
        Stroke s;
        s.Tool = kTools[t];
        s.Width = kWidths[t];
        s.Color = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                   static_cast<std::uint8_t>(rng())};
        double x = unit(rng) * kWidth, y = unit(rng) * kHeight, heading = unit(rng) * 6.28;
        // Text strokes get one point and a 240 by 48 mask of about 70 percent zero bytes; other
        // tools get 10 to 89 points 5 pixels apart.
        const int n = s.Tool == Tool::Text ? 1 : 10 + static_cast<int>(unit(rng) * 80);
        for (int p = 0; p < n; ++p) {
            s.Points.push_back({x, y});
            heading += (unit(rng) - 0.5) * 0.4;
            x += 5 * std::cos(heading);
            y += 5 * std::sin(heading);
        }
        if (s.Tool == Tool::Text) {
            s.MaskWidth = 240;
            s.MaskHeight = 48;
            for (int m = 0; m < 240 * 48; ++m)
                s.Mask.push_back(static_cast<std::uint8_t>(unit(rng) < 0.7 ? 0 : rng()));
        }
        strokes.push_back(std::move(s));
    }
    return strokes;
}

// Only Undo is timed; the paused Redo restores the stroke, so every iteration undoes the same last
// stroke of a full 500-stroke drawing.
void Undo500Ours(benchmark::State& state) {
    Drawing d;
    d.Resize(kWidth, kHeight);
    for (Stroke& s : mixedStrokes()) d.Add(std::move(s));
    for (auto _ : state) {
        d.Undo();
        benchmark::DoNotOptimize(d.Pixels.data());
        state.PauseTiming();
        d.Redo();
        state.ResumeTiming();
    }
}

// The comparison repaints all 500 strokes from a cleared buffer each iteration.
void Undo500Ref(benchmark::State& state) {
    const std::vector<Stroke> strokes = mixedStrokes();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        for (const Stroke& s : strokes) paintStroke(pixels, kWidth, kHeight, s);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(Undo500Ours)->Name("ink.undo500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Undo500Ref)->Name("ink.undo500/ref")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scribolta::ink
