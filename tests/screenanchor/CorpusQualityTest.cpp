// Measures how often the matcher finds moved content, and checks that it
// never accepts a wrong displacement. The shares are reported, not
// required: only a wrong accepted displacement fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "screenanchor/CorpusGenerator.h"

namespace scribolta::screenanchor {
namespace {

using corpus::Motion;
using synthetic::Content;

struct Tally {
    int cases = 0;
    int findable = 0;
    int correct = 0;
    int wrong = 0;
    int refused = 0;
};

// What the tracking loop does: a narrow search from the last displacement
// (none yet), and a wide one when that finds nothing.
Match track(const Anchor& anchor, const Frame& frame) {
    const Match narrow = anchor.Locate(frame, {0, 0}, Search::Narrow);
    return narrow.OK ? narrow : anchor.Locate(frame, {0, 0}, Search::Wide);
}

void report(Content content, Motion motion, const Tally& t) {
    std::printf(
        "corpus %-11s %-19s cases %4d findable %4d correct OK %4d (%5.1f%% of findable) "
        "wrong OK %d not OK %4d\n",
        std::string(synthetic::nameOf(content)).c_str(),
        std::string(corpus::nameOf(motion)).c_str(), t.cases, t.findable, t.correct,
        t.findable > 0 ? 100.0 * t.correct / t.findable : 0.0, t.wrong, t.refused);
}

class Corpus : public ::testing::TestWithParam<Content> {};

TEST_P(Corpus, NeverAcceptsAWrongDisplacement) {
    const corpus::Screen screen = corpus::makeScreen(GetParam(), 31);
    const Frame reference = corpus::referenceFrame(screen);
    // Points where ink is typically drawn: the middle and towards a corner.
    const std::vector<Anchor> anchors = {New(reference, {400, 260}), New(reference, {230, 170})};
    for (const Anchor& a : anchors) ASSERT_TRUE(a.Ready());

    std::map<Motion, Tally> tallies;
    for (const corpus::Case& c : corpus::makeCases(77)) {
        const Frame f = corpus::frameOf(screen, c);
        for (const Anchor& a : anchors) {
            Tally& t = tallies[c.motion];
            ++t.cases;
            t.findable += corpus::findable(a, c) ? 1 : 0;
            const Match m = track(a, f);
            if (!m.OK) {
                ++t.refused;
            } else if (m.DX == c.move.x && m.DY == c.move.y) {
                ++t.correct;
            } else {
                ++t.wrong;
                ADD_FAILURE() << corpus::nameOf(c.motion) << " move " << c.move.x << "," << c.move.y
                              << " accepted as " << m.DX << "," << m.DY;
            }
        }
    }
    Tally all;
    for (Motion motion : corpus::allMotions) {
        const Tally& t = tallies[motion];
        report(GetParam(), motion, t);
        all.cases += t.cases;
        all.findable += t.findable;
        all.correct += t.correct;
        all.wrong += t.wrong;
        all.refused += t.refused;
    }
    std::printf("corpus %-11s %-19s ", std::string(synthetic::nameOf(GetParam())).c_str(), "all");
    std::printf("correct OK %.1f%% of all cases, %.1f%% of findable; wrong OK %d of %d\n",
                100.0 * all.correct / all.cases, 100.0 * all.correct / all.findable, all.wrong,
                all.cases);
    EXPECT_EQ(all.wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, Corpus,
                         ::testing::Values(Content::Text, Content::Spreadsheet, Content::Photo),
                         [](const auto& info) {
                             return std::string(synthetic::nameOf(info.param));
                         });

}  // namespace
}  // namespace scribolta::screenanchor
