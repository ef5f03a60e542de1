// Real screens rendered by Chromium (tests/tracking/corpus/make-corpus.mjs)
// and scrolled by known amounts: the matcher run as the loop runs it
// (narrow from (0, 0), wide only when narrow is not OK) against the loop's
// own search, which must never place ink on the wrong content. The shares
// are printed for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "base/Files.h"
#include "image/Png.h"
#include "tracking/SearchTask.h"

namespace scribolta::tracking {
namespace {

using namespace screenanchor;

const std::string kCorpus = "corpus/";

// A capture as the loop's frame: nearest-pixel, at most 800 × 520.
std::shared_ptr<Frame> frameOf(const std::string& file) {
    static std::map<std::string, std::shared_ptr<Frame>> cache;
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    std::ifstream in(kCorpus + file, std::ios::binary);
    std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), {});
    auto img = image::decodePng(png);
    if (!img) return nullptr;
    const std::int64_t w = img->width(), h = img->height();
    const std::int64_t fw = std::min<std::int64_t>(w, 800), fh = std::min<std::int64_t>(h, 520);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(fw * fh * 4));
    for (std::int64_t i = 0; i < fh; ++i)
        for (std::int64_t j = 0; j < fw; ++j)
            for (int k = 0; k < 4; ++k)
                rgba[static_cast<std::size_t>((i * fw + j) * 4 + k)] =
                    img->rgba()[static_cast<std::size_t>(((i * h / fh) * w + j * w / fw) * 4 + k)];
    auto f = std::make_shared<Frame>(NewFrame({rgba, fw * 4, fw, fh}));
    cache[file] = f;
    return f;
}

struct Tally {
    int cases = 0, right = 0, wrong = 0, refused = 0;
    void add(const Match& m, std::int64_t dx, std::int64_t dy) {
        ++cases;
        if (!m.OK)
            ++refused;
        else if (std::abs(m.DX - dx) <= 1 && std::abs(m.DY - dy) <= 1)
            ++right;
        else
            ++wrong;
    }
    void print(const char* who) const {
        std::printf("corpus %-8s cases %3d right %3d wrong %3d refused %3d\n", who, cases, right,
                    wrong, refused);
    }
};

TEST(CorpusTest, TheLoopNeverPlacesInkOnTheWrongContent) {
    std::ifstream list(kCorpus + "corpus.txt");
    ASSERT_TRUE(list) << "run from tests/tracking";
    Tally plain, loop;
    std::string file, rest;
    int scale = 1, sticky = 0;
    std::int64_t dx = 0, dy = 0, x = 0, y = 0;
    while (list >> file >> rest >> scale >> dx >> dy >> x >> y >> sticky) {
        auto reference = frameOf(rest), moved = frameOf(file);
        ASSERT_TRUE(reference && moved) << file;
        auto anchor = std::make_shared<const Anchor>(New(*reference, {x, y}));
        if (!anchor->Ready()) continue;
        // Sticky chrome stays where it was: sideways (1), up and down (2),
        // or both ways (3).
        const std::int64_t tx = sticky & 1 ? 0 : dx, ty = sticky & 2 ? 0 : dy;

        Match m = anchor->Locate(*moved, {0, 0}, Search::Narrow);
        if (!m.OK) m = anchor->Locate(*moved, {0, 0}, Search::Wide);
        plain.add(m, tx, ty);
        if (m.OK && (std::abs(m.DX - tx) > 1 || std::abs(m.DY - ty) > 1))
            std::printf("  matcher alone: %s at %lld,%lld moved %lld,%lld taken as %lld,%lld\n",
                        file.c_str(), (long long)x, (long long)y, (long long)tx, (long long)ty,
                        (long long)m.DX, (long long)m.DY);

        // The loop: the fresh anchor checked against its own frame, then a
        // narrow pass and the wide one for what it did not find.
        const auto self =
            runSearches({{nullptr, reference, {}, {}, anchor, true}}, Pass::Narrow, 0);
        auto found = runSearches({{nullptr, moved, {}, {}, anchor}}, Pass::Wide, 0)[0].found;
        if (self[0].ambiguous) found = {};
        loop.add(found, tx, ty);
        const bool wrong = found.OK && (std::abs(found.DX - tx) > 1 || std::abs(found.DY - ty) > 1);
        EXPECT_FALSE(wrong) << file << " at " << x << "," << y << " taken as " << found.DX << ","
                            << found.DY;
    }
    EXPECT_GT(loop.cases, 40);
    plain.print("matcher");
    loop.print("loop");
}

}  // namespace
}  // namespace scribolta::tracking
