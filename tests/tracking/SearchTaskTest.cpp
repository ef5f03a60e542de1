// The background search: answers the matcher accepts on two patches while
// the third, which could be judged, does not fit there are refused.
#include <gtest/gtest.h>

#include "screenanchor/SyntheticScreens.h"
#include "tracking/SearchTask.h"

namespace scribolta::tracking {
namespace {

using namespace screenanchor;

TEST(SearchTaskTest, AnAnswerThatOnePatchContradictsIsRefused) {
    const auto canvas = synthetic::makeCanvas(synthetic::Content::Photo, 3, 1200, 1000);
    auto reference = std::make_shared<Frame>(synthetic::frameView(canvas, 200, 200, 800, 520));
    auto anchor = std::make_shared<const Anchor>(New(*reference, {400, 260}));
    ASSERT_EQ(anchor->patches().size(), 3u);

    // The content scrolls 20 up, except around one patch, which stays as a
    // sticky header would.
    auto moved = std::make_shared<Frame>(synthetic::frameView(canvas, 200, 220, 800, 520));
    auto layered = std::make_shared<Frame>(*moved);
    const patch& still = anchor->patches()[2];
    ASSERT_GE(still.y, 22);
    for (std::int64_t y = still.y - 22; y < still.y + 22; ++y)
        for (std::int64_t x = still.x - 2; x < still.x + 30; ++x)
            layered->Gray[static_cast<std::size_t>(y * 800 + x)] =
                reference->Gray[static_cast<std::size_t>(y * 800 + x)];

    struct Case {
        const char* what;
        std::shared_ptr<Frame> frame;
        bool ok;
    } cases[] = {{"all moved", moved, true}, {"one patch on another layer", layered, false}};
    for (const Case& c : cases) {
        const Match plain = anchor->Locate(*c.frame, {0, 0}, Search::Narrow);
        ASSERT_TRUE(plain.OK) << c.what;  // the matcher alone takes both
        ASSERT_EQ(plain.DY, -20) << c.what;
        const auto results = runSearches({{nullptr, c.frame, {}, {}, anchor}}, Pass::Narrow, 0);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].found.OK, c.ok) << c.what;
        EXPECT_EQ(results[0].found.DY, c.ok ? -20 : 0) << c.what;
    }
}

}  // namespace
}  // namespace scribolta::tracking
