// The table of a server's open connections: its two limits, and the moment
// it hands memory back after a burst.
#include <gtest/gtest.h>

#include <vector>

#include "net/ConnectionTable.h"

namespace scribolta::net::detail {
namespace {

TEST(ConnectionTable, RefusesBeyondEachLimitAndAdmitsAgainOnceASlotIsFree) {
    ConnectionTable table({.perAddress = 2, .total = 3}, 100, nullptr);
    auto a1 = table.admit("10.0.0.1");
    auto a2 = table.admit("10.0.0.1");
    ASSERT_TRUE(a1 && a2);
    EXPECT_FALSE(table.admit("10.0.0.1")) << "a third from one address";
    auto b1 = table.admit("10.0.0.2");
    ASSERT_TRUE(b1);
    EXPECT_FALSE(table.admit("10.0.0.3")) << "a fourth in all";
    EXPECT_EQ(table.size(), 3u);

    table.release(*a1);
    table.release(*a1);  // a second release of one slot changes nothing
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.admit("10.0.0.1")) << "the slot freed, and the address's count";
    EXPECT_FALSE(table.admit("10.0.0.3")) << "the total is reached again";
    table.release(*b1);
    EXPECT_FALSE(table.admit("10.0.0.1")) << "still two from that address";
}

TEST(ConnectionTable, HandsMemoryBackWhenABurstHasHalvedButNotAfterASmallRise) {
    int burstsOver = 0;
    ConnectionTable table({.perAddress = 100, .total = 100}, 8, [&] { ++burstsOver; });
    std::vector<std::uint64_t> slots;
    for (int i = 0; i < 20; ++i) slots.push_back(*table.admit("10.0.0.1"));
    // Down to 11 of a peak of 20: not yet half.
    for (int i = 0; i < 9; ++i) table.release(slots[static_cast<std::size_t>(i)]);
    EXPECT_EQ(burstsOver, 0);
    table.release(slots[9]);  // 10 open, half the peak
    EXPECT_EQ(burstsOver, 1);
    for (int i = 10; i < 20; ++i) table.release(slots[static_cast<std::size_t>(i)]);

    // A small rise and fall is no burst.
    burstsOver = 0;
    slots.clear();
    for (int i = 0; i < 6; ++i) slots.push_back(*table.admit("10.0.0.1"));
    for (auto slot : slots) table.release(slot);
    EXPECT_EQ(burstsOver, 0);
}

}  // namespace
}  // namespace scribolta::net::detail
