// The fast matcher against the plain one on seeded screens: the same
// anchors, and the same Match for every frame, guess and search.
#include <gtest/gtest.h>

#include <random>

#include "screenanchor/Anchor.h"
#include "screenanchor/ReferenceMatcher.h"
#include "screenanchor/SyntheticScreens.h"

namespace scribolta::screenanchor {
namespace {

using reference::ReferenceAnchor;
using synthetic::Content;

// Every view is cut at this size, and Locate answers only for frames of the anchor's own size.
constexpr std::int64_t frameW = 800;
constexpr std::int64_t frameH = 520;

// Gives a value in [0, n). n must be positive and fit in 32 bits.
std::int64_t below(std::mt19937& rng, std::int64_t n) {
    return static_cast<std::int64_t>(rng() % static_cast<std::uint32_t>(n));
}

// Ink strokes and a window, excluded the way the tracking loop would.
void coverRandomly(Frame& f, std::mt19937& rng) {
    // Draws six strokes. Each is either a 3-pixel-tall horizontal bar 5 to 124 long or a
    // 3-pixel-wide vertical one 5 to 84 long. On half the calls a window 60 to 259 wide and 40 to
    // 189 tall follows, and any of these may run past the frame edge.
    for (int stroke = 0; stroke < 6; ++stroke) {
        const std::int64_t x = below(rng, frameW);
        const std::int64_t y = below(rng, frameH);
        if (below(rng, 2) == 0) {
            f.Exclude({x, y, x + 5 + below(rng, 120), y + 3});
        } else {
            f.Exclude({x, y, x + 3, y + 5 + below(rng, 80)});
        }
    }
    if (below(rng, 2) == 0) {
        const std::int64_t x = below(rng, frameW);
        const std::int64_t y = below(rng, frameH);
        f.Exclude({x, y, x + 60 + below(rng, 200), y + 40 + below(rng, 150)});
    }
}

// ASSERT returns from this helper on a size or count mismatch, so the loop below only indexes
// patches that exist in both anchors.
void expectSamePatches(const Anchor& fast, const ReferenceAnchor& plain, const char* what) {
    ASSERT_EQ(fast.W(), plain.W) << what;
    ASSERT_EQ(fast.H(), plain.H) << what;
    ASSERT_EQ(fast.patches().size(), plain.patches.size()) << what;
    // Two empty anchors would be equal too: every screen here has the
    // texture for a usable one.
    EXPECT_TRUE(fast.Ready()) << what << " has " << fast.patches().size() << " patches";
    for (std::size_t i = 0; i < plain.patches.size(); ++i) {
        EXPECT_EQ(fast.patches()[i], plain.patches[i]) << what << " patch " << i;
    }
}

class SameAsReference : public ::testing::TestWithParam<Content> {};

// Views start anywhere within 0 to 399 by 0 to 479 of the 1200 x 1000 canvas, and odd rounds add
// exclusions.
TEST_P(SameAsReference, BuildsTheSameAnchors) {
    std::mt19937 rng(101);
    const auto canvas = synthetic::makeCanvas(GetParam(), 17, 1200, 1000);
    for (int round = 0; round < 6; ++round) {
        Frame f = synthetic::frameView(canvas, below(rng, 400), below(rng, 480), frameW, frameH);
        if (round % 2 == 1) coverRandomly(f, rng);
        // x ranges over -50 to 849 and y over -40 to 559, so some points lie outside the frame and
        // test the clamped grid start.
        const Point p{below(rng, 900) - 50, below(rng, 600) - 40};
        expectSamePatches(New(f, p), reference::referenceNew(f, p), "anchor");
    }
}

TEST_P(SameAsReference, LocatesTheSame) {
    std::mt19937 rng(202);
    const auto canvas = synthetic::makeCanvas(GetParam(), 23, 1400, 1300);
    const Frame base = synthetic::frameView(canvas, 300, 400, frameW, frameH);
    const Point p{200 + below(rng, 400), 150 + below(rng, 220)};
    const Anchor fast = New(base, p);
    const ReferenceAnchor plain = reference::referenceNew(base, p);
    expectSamePatches(fast, plain, "anchor");

    int accepted = 0;
    for (int round = 0; round < 24; ++round) {
        // Moving the view's corner by -dx, -dy shifts the content by +dx, +dy within the frame,
        // and that is the displacement Locate should find.
        std::int64_t dx = below(rng, 81) - 40;
        std::int64_t dy = below(rng, 241) - 120;
        // Rounds 0, 3, 6 and so on keep dx within ±2, inside the 5-wide vertical band of the
        // narrow search.
        if (round % 3 == 0) dx = below(rng, 5) - 2;  // along the vertical band
        Frame f = synthetic::frameView(canvas, 300 - dx, 400 - dy, frameW, frameH);
        if (round % 2 == 1) coverRandomly(f, rng);
        // Every fourth round guesses within 3 and -2 of the true move, inside the ±4 window around
        // each expected position. The others guess no move.
        const Point guess = round % 4 == 3 ? Point{dx + 3, dy - 2} : Point{0, 0};
        // The wide search runs on rounds 2, 5, 8 and so on.
        const Search search = round % 3 == 2 ? Search::Wide : Search::Narrow;
        const Match expected = reference::referenceLocate(plain, f, guess, search == Search::Wide);
        EXPECT_EQ(fast.Locate(f, guess, search), expected)
            << "move " << dx << "," << dy << " round " << round;
        accepted += expected.OK ? 1 : 0;
    }
    // The comparison means little unless both answers occur.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 24);
}

// Names each instance after its content: text, spreadsheet or photo.
INSTANTIATE_TEST_SUITE_P(Screens, SameAsReference,
                         ::testing::Values(Content::Text, Content::Spreadsheet, Content::Photo),
                         [](const auto& info) {
                             return std::string(synthetic::nameOf(info.param));
                         });

// The lines repeat every 16 pixels, so a scroll of 16 looks like no scroll and both matchers must
// agree on rejecting ambiguity. 5 and 40 are scrolls off the pitch.
TEST(SameAsReferenceOnRepeats, LocatesTheSame) {
    const auto canvas = synthetic::repeatingLines(1000, 900, 16);
    const Frame base = synthetic::frameView(canvas, 0, 100, frameW, frameH);
    const Anchor fast = New(base, {400, 260});
    const ReferenceAnchor plain = reference::referenceNew(base, {400, 260});
    expectSamePatches(fast, plain, "anchor");
    for (std::int64_t scroll : {0, 5, 16, 40}) {
        const Frame f = synthetic::frameView(canvas, 0, 100 - scroll, frameW, frameH);
        for (bool wide : {false, true}) {
            EXPECT_EQ(fast.Locate(f, {0, 0}, wide ? Search::Wide : Search::Narrow),
                      reference::referenceLocate(plain, f, {0, 0}, wide))
                << scroll;
        }
    }
}

}  // namespace
}  // namespace scribolta::screenanchor
