/*
 * Exercises Anchor::Locate against views of one shared text canvas. The TextPage fixture builds
 * the canvas once per suite, and moved gives the frame in which content is displaced by (dx, dy),
 * so each case's expected answer is known exactly. The tests cover how far narrow and wide
 * searches reach, refusal of mismatched or malformed frames and of anchors with too few patches,
 * guesses at the int64 limits, the share of pixels a placement needs, ambiguous repeating content,
 * and concurrent reading of one anchor.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "screenanchor/Anchor.h"
#include "screenanchor/FrameFixtures.h"
#include "screenanchor/SyntheticScreens.h"

namespace scribolta::screenanchor {
namespace {

constexpr std::int64_t frameW = 800;
constexpr std::int64_t frameH = 520;

// A page of text larger than the frame; the reference frame shows it from
// (300, 400), and content moved by (dx, dy) is the view from (300 - dx,
// 400 - dy).
class TextPage : public ::testing::Test {
  protected:
    // The canvas is built once for all TextPage tests and deleted in TearDownTestSuite.
    static void SetUpTestSuite() {
        canvas_ =
            new synthetic::Canvas(synthetic::makeCanvas(synthetic::Content::Text, 4, 1400, 1300));
    }
    static void TearDownTestSuite() {
        delete canvas_;
        canvas_ = nullptr;
    }

    static Frame moved(std::int64_t dx, std::int64_t dy, std::int64_t w = frameW,
                       std::int64_t h = frameH) {
        // Worked: a move of (0, 37) views the canvas from (300, 363).
        return synthetic::frameView(*canvas_, 300 - dx, 400 - dy, w, h);
    }

    // Anchors are always built from the undisplaced reference frame.
    static Anchor anchorAt(Point p) { return New(moved(0, 0), p); }

    static synthetic::Canvas* canvas_;
};

synthetic::Canvas* TextPage::canvas_ = nullptr;

// A value-initialised Match; equality compares all four fields, so found also expects a fourth
// field of 0.
constexpr Match notOK{};
constexpr Match found(std::int64_t dx, std::int64_t dy) {
    return {dx, dy, true, 0};
}

TEST_F(TextPage, FindsMovedContentWhereTheSearchReaches) {
    struct Case {
        const char* name;
        Point move;
        Point guess;
        Search search;
        Match expected;
    };
    // The two-off cases show the bands along each axis reach two pixels off their line; (3, -4) is
    // caught by the local search around the guess, while (5, 3) is outside both bands and that
    // local search. Guesses shift the search: (20, 28) brings (23, 31) within the local search,
    // and guess (23, 31) puts (23, 131) on its vertical line.
    const Case cases[] = {
        {"itself, narrow", {0, 0}, {0, 0}, Search::Narrow, found(0, 0)},
        {"itself, wide", {0, 0}, {0, 0}, Search::Wide, found(0, 0)},
        {"37 down, narrow", {0, 37}, {0, 0}, Search::Narrow, found(0, 37)},
        {"37 down, wide", {0, 37}, {0, 0}, Search::Wide, found(0, 37)},
        {"120 up, narrow", {0, -120}, {0, 0}, Search::Narrow, found(0, -120)},
        {"90 right, narrow", {90, 0}, {0, 0}, Search::Narrow, found(90, 0)},
        {"two off the vertical line", {2, -60}, {0, 0}, Search::Narrow, found(2, -60)},
        {"two off the horizontal line", {-70, 2}, {0, 0}, Search::Narrow, found(-70, 2)},
        {"small diagonal, in the local search", {3, -4}, {0, 0}, Search::Narrow, found(3, -4)},
        {"diagonal, narrow", {23, 31}, {0, 0}, Search::Narrow, notOK},
        {"diagonal just past both bands", {5, 3}, {0, 0}, Search::Narrow, notOK},
        {"diagonal, wide", {23, 31}, {0, 0}, Search::Wide, found(23, 31)},
        {"diagonal, narrow around a close guess",
         {23, 31},
         {20, 28},
         Search::Narrow,
         found(23, 31)},
        {"diagonal, narrow along the guess's lines",
         {23, 131},
         {23, 31},
         Search::Narrow,
         found(23, 131)},
    };
    const Anchor a = anchorAt({400, 260});
    // Later cases depend on this anchor having exactly three patches.
    ASSERT_EQ(a.patches().size(), 3u);
    for (const Case& c : cases) {
        EXPECT_EQ(a.Locate(moved(c.move.x, c.move.y), c.guess, c.search), c.expected) << c.name;
    }
}

TEST_F(TextPage, NeverMatchesAFrameOfAnotherSize) {
    const Anchor a = anchorAt({400, 260});
    ASSERT_TRUE(a.Ready());
    // One pixel wider, one pixel shorter, both off, or half size: each is refused by either
    // search.
    for (auto [w, h] : {std::pair{801, 520}, {800, 519}, {799, 521}, {400, 260}}) {
        for (Search search : {Search::Narrow, Search::Wide}) {
            EXPECT_EQ(a.Locate(moved(0, 0, w, h), {0, 0}, search), notOK) << w << "x" << h;
        }
    }
}

TEST_F(TextPage, RefusesWithoutTwoPatchesOrAWellFormedFrame) {
    const Frame f = moved(0, 0);
    EXPECT_EQ(Anchor{}.Locate(f, {0, 0}, Search::Wide), notOK);
    EXPECT_FALSE(Anchor{}.Ready());

    // A 35 x 27 frame holds room for only one 28 x 20 patch, and a single patch is refused.
    const Frame small = synthetic::frameView(*canvas_, 300, 400, 35, 27);
    const Anchor single = New(small, {3, 3});
    ASSERT_EQ(single.patches().size(), 1u);
    EXPECT_EQ(single.Locate(small, {0, 0}, Search::Wide), notOK);

    const Anchor a = anchorAt({400, 260});
    Frame shortGray = f;
    // Gray one short, or Valid far shorter than W * H, must be refused rather than read past.
    shortGray.Gray.resize(shortGray.Gray.size() - 1);
    EXPECT_EQ(a.Locate(shortGray, {0, 0}, Search::Narrow), notOK);
    Frame shortValid = f;
    shortValid.Valid.resize(100);
    EXPECT_EQ(a.Locate(shortValid, {0, 0}, Search::Narrow), notOK);
}

TEST_F(TextPage, FarGuessesSearchOutsideTheFrameWithoutOverflow) {
    const Anchor a = anchorAt({400, 260});
    const Frame f = moved(0, 0);
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    // Offsets around guesses at the int64 limits must not overflow; no placement exists there, so
    // each is refused.
    for (Point guess : {Point{big, big}, Point{small, small}, Point{big, small}}) {
        EXPECT_EQ(a.Locate(f, guess, Search::Narrow), notOK);
    }
    // A far guess on one axis still leaves the band along the other axis.
    EXPECT_EQ(a.Locate(f, {0, small}, Search::Narrow), found(0, 0));
    EXPECT_EQ(a.Locate(f, {0, 0}, Search::Wide), found(0, 0));
}

// Excluding columns of the first patch's place in the new frame: five of 28
// columns leave 82 % of its pixels comparable, six leave 78.6 %, and the
// patch can then no longer confirm the others. Two confirming patches out of
// three score their mean plus a penalty of 2.
TEST_F(TextPage, APlacementNeedsEightyPercentOfItsPixels) {
    const Anchor a = anchorAt({400, 260});
    ASSERT_EQ(a.patches().size(), 3u);
    struct Case {
        const char* name;
        std::int64_t columns;
        std::size_t patchesCovered;
        Match expected;
    };
    const Case cases[] = {
        {"five columns of one patch", 5, 1, found(0, 0)},
        {"six columns of one patch", 6, 1, {0, 0, true, 2}},
        {"five columns of two patches", 5, 2, found(0, 0)},
        {"six columns of two patches", 6, 2, notOK},
    };
    for (const Case& c : cases) {
        Frame f = moved(0, 0);
        for (std::size_t i = 0; i < c.patchesCovered; ++i) {
            const patch& p = a.patches()[i];
            // With no move the patch sits at its reference place, so this blanks its leftmost
            // columns over all 20 rows.
            f.Exclude({p.x, p.y, p.x + c.columns, p.y + 20});
        }
        // One patch under six columns leaves two that confirm each other and score 2; two patches
        // under six columns leave one, which is refused as in the single-patch case.
        EXPECT_EQ(a.Locate(f, {0, 0}, Search::Narrow), c.expected) << c.name;
    }
}

TEST(RepeatingContentTest, IsRefusedWhenTheRunnerUpIsClose) {
    // Identical lines 16 pixels apart: every patch fits equally well one
    // pitch up or down, so no displacement stands out.
    const auto canvas = synthetic::repeatingLines(1000, 900, 16);
    const Frame reference = synthetic::frameView(canvas, 0, 100, frameW, frameH);
    const Anchor a = New(reference, {400, 260});
    ASSERT_TRUE(a.Ready());
    // Scrolls of 0, one full pitch, and 37 pixels all present identical line patterns.
    for (std::int64_t scroll : {0, 16, 37}) {
        const Frame f = synthetic::frameView(canvas, 0, 100 - scroll, frameW, frameH);
        EXPECT_EQ(a.Locate(f, {0, 0}, Search::Narrow), notOK) << scroll;
        // Even guessing the true scroll is refused: the runner-up one pitch away fits as well.
        EXPECT_EQ(a.Locate(f, {0, scroll}, Search::Narrow), notOK) << scroll;
    }
}

TEST_F(TextPage, SeveralThreadsReadOneAnchor) {
    const Anchor a = anchorAt({400, 260});
    const std::vector<Point> moves = {{0, 0}, {0, 37}, {23, 31}, {-50, 0}};
    std::vector<Frame> frames;
    std::vector<Match> alone;
    for (Point m : moves) {
        frames.push_back(moved(m.x, m.y));
        // Single-threaded results are the reference for every thread.
        alone.push_back(a.Locate(frames.back(), {0, 0}, Search::Wide));
    }
    std::vector<std::vector<Match>> seen(4);
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 2; ++round) {
                    for (const Frame& f : frames)
                        seen[t].push_back(a.Locate(f, {0, 0}, Search::Wide));
                }
            });
        }
    }
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), 2 * alone.size());
        // Index modulo the frame count maps both rounds onto the same reference result.
        for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i], alone[i % alone.size()]);
    }
}

}  // namespace
}  // namespace scribolta::screenanchor
