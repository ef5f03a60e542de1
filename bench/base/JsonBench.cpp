// json.encode / json.decode: a session-sized document of 350 objects with
// 4,096 points each, written and read by our JSON code and by nlohmann::json.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>

#include "Smoke.h"
#include "base/JsonMapping.h"

namespace {

using namespace scribolta;

// Times our field-mapped JSON encoder and decoder against nlohmann::json on one shared document of
// 350 items. makeDocument builds the document once and document() caches it. documentText() holds
// our own encoding of it, so both decoders read the same bytes. Pt and Item declare their members
// through jsonFields(), which is all our side needs, while the reference side converts to and from
// a nlohmann tree by hand. The four benchmarks are named as figure/role pairs, so the shared
// reporter prints one ratio per figure.
struct Pt {
    double x = 0, y = 0;
    static constexpr auto jsonFields() { return std::tuple{json::field("x", &Pt::x), json::field("y", &Pt::y)}; }
};

struct Item {
    std::string id, author, tool;
    double width = 0;
    std::vector<Pt> points;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("id", &Item::id), json::field("author", &Item::author),
                          json::field("tool", &Item::tool), json::field("width", &Item::width),
                          json::field("points", &Item::points)};
    }
};

std::vector<Item> makeDocument() {
    // A fixed seed, so every run and both sides measure the same document.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Item> items(350);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& it = items[i];
        it.id = "mark-" + std::to_string(i) + "-Zm9vYmFyYmF6cXV4";
        it.author = "mario.rossi@example.com";
        // Odd indices get "pen" and even ones "highlight", so the two tool strings alternate.
        it.tool = i % 2 ? "pen" : "highlight";
        // Width falls in [0.004, 0.014), since u(rng) / 100 lies in [0, 0.01).
        it.width = 0.004 + u(rng) / 100;
        it.points.resize(4096);
        double x = u(rng), y = u(rng);
        for (auto& p : it.points) {
            // Each point is a random-walk step from the last: x and y each move by at most ±0.0025
            // ((u − 0.5) / 200) and are clamped to [0, 1].
            x = std::clamp(x + (u(rng) - 0.5) / 200, 0.0, 1.0);
            y = std::clamp(y + (u(rng) - 0.5) / 200, 0.0, 1.0);
            p = {x, y};
        }
    }
    return items;
}

const std::vector<Item>& document() {
    // A static local, built on the first call and then shared by every benchmark in the binary;
    // the warm-up call before each timed loop makes sure the build never falls inside timing.
    static const auto doc = makeDocument();
    return doc;
}

const std::string& documentText() {
    // Our encoder produces the text once; the reference decode parses this same text, so both
    // decoders see identical input.
    static const std::string text = json::encode(document()).value();
    return text;
}

nlohmann::json toNlohmann(const std::vector<Item>& items) {
    nlohmann::json arr = nlohmann::json::array();
    for (const auto& it : items) {
        nlohmann::json pts = nlohmann::json::array();
        // Builds the nlohmann tree by hand, point by point. encodeRef times this conversion
        // together with dump(), just as our encode starts from the Item vector.
        for (const auto& p : it.points) pts.push_back({{"x", p.x}, {"y", p.y}});
        arr.push_back({{"id", it.id}, {"author", it.author}, {"tool", it.tool}, {"width", it.width}, {"points", pts}});
    }
    return arr;
}

// Each side runs once before timing, so that neither pays for first touching
// its memory inside the measurement.
void encodeOurs(benchmark::State& state) {
    benchmark::DoNotOptimize(json::encode(document()).value());
    for (auto _ : state) benchmark::DoNotOptimize(json::encode(document()).value());
}

void encodeRef(benchmark::State& state) {
    benchmark::DoNotOptimize(toNlohmann(document()).dump());
    for (auto _ : state) benchmark::DoNotOptimize(toNlohmann(document()).dump());
}

void decodeOurs(benchmark::State& state) {
    benchmark::DoNotOptimize(json::decode<std::vector<Item>>(documentText()).value());
    for (auto _ : state) benchmark::DoNotOptimize(json::decode<std::vector<Item>>(documentText()).value());
}

void decodeRef(benchmark::State& state) {
    // The warm-up only parses. Each timed iteration also copies every object into Items, so both
    // decoders end with the same vector<Item>.
    benchmark::DoNotOptimize(nlohmann::json::parse(documentText()));
    for (auto _ : state) {
        auto j = nlohmann::json::parse(documentText());
        std::vector<Item> items;
        items.reserve(j.size());
        for (const auto& o : j) {
            Item it;
            it.id = o.at("id").get<std::string>();
            it.author = o.at("author").get<std::string>();
            it.tool = o.at("tool").get<std::string>();
            it.width = o.at("width").get<double>();
            const auto& pts = o.at("points");
            it.points.reserve(pts.size());
            for (const auto& p : pts) it.points.push_back({p.at("x").get<double>(), p.at("y").get<double>()});
            items.push_back(std::move(it));
        }
        benchmark::DoNotOptimize(items);
    }
}

// Each of the four takes the median of five repetitions of at least a second each; a smoke run
// drops both settings.
BENCHMARK(encodeOurs)
    ->Name("json.encode/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitionsOfASecond);
BENCHMARK(encodeRef)
    ->Name("json.encode/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitionsOfASecond);
BENCHMARK(decodeOurs)
    ->Name("json.decode/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitionsOfASecond);
BENCHMARK(decodeRef)
    ->Name("json.decode/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitionsOfASecond);

}  // namespace
