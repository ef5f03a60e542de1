#include <gtest/gtest.h>

#include <limits>

#include "base/JsonMapping.h"
#include "collab/Fixtures.h"
#include "collab/StateCache.h"

namespace scribolta::collab {
namespace {

State stateAt(std::uint64_t revision) {
    State s;
    s.ID = "session";
    s.Revision = revision;
    s.Marks = {testing::makeMark("mark-revision-" + std::to_string(revision), 3)};
    return s;
}

// Polls take their view, then queue for the cache: a poll that took an
// older view may reach it after one that took a newer view.
TEST(StateCache, ViewsFinishingOutOfOrderNeverPutAnOlderStateBack) {
    StateCache cache;
    auto five = cache.encoded(stateAt(5)).value();
    EXPECT_EQ(five->text(), json::encode(stateAt(5)).value());

    auto six = cache.encoded(stateAt(6)).value();
    EXPECT_EQ(six->text(), json::encode(stateAt(6)).value());

    // The slower poll's view of revision 5 arrives last: it is answered
    // with revision 6, which stays, so the next poll of 6 encodes nothing.
    EXPECT_EQ(cache.encoded(stateAt(5)).value(), six);
    EXPECT_EQ(cache.encoded(stateAt(6)).value(), six);
    EXPECT_EQ(cache.encoded(stateAt(7))->get()->text(), json::encode(stateAt(7)).value());
}

TEST(StateCache, AStateThatCannotBeWrittenIsNotKept) {
    StateCache cache;
    auto held = cache.encoded(stateAt(1)).value();
    State bad = stateAt(2);
    bad.Marks[0].Width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(cache.encoded(bad).has_value());
    EXPECT_EQ(cache.encoded(stateAt(1)).value(), held);
    EXPECT_EQ(cache.encoded(stateAt(2))->get()->text(), json::encode(stateAt(2)).value());
}

}  // namespace
}  // namespace scribolta::collab
