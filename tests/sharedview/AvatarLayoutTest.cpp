/*
 * Checks the avatar strip's geometry and its texts. AvatarLayout::of sizes the strip for a member
 * count and a dpi, stripRect places it on the shared monitor, and memberAt maps a pointer back to
 * a member. The free functions build initials and hover texts. Every expected size comes from a
 * 96-dpi layout of 43-unit cells, scaled by dpi.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>

#include "sharedview/AvatarLayout.h"

namespace scribolta::sharedview {
namespace {

TEST(AvatarLayoutTest, TheStripGrowsBy43UnitCellsUpTo16Columns) {
    struct Case {
        std::size_t members;
        int dpi, columns, rows, width, height;
    };
    // At 96 dpi one column is 61 wide and each further column adds 43, so 3 members give 61 + 2·43
    // = 147 and 16 give 706. A 17th member starts a second row, 51 + 43 = 94 high, and zero
    // members still get one cell. At 120 dpi two columns are (61 + 43)·1.25 = 130, and 51·1.25 =
    // 63.75 comes out as 63. Both 144 and 192 dpi give 91, because the scale stops at 1.5.
    for (const Case c :
         {Case{1, 96, 1, 1, 61, 51}, Case{0, 96, 1, 1, 61, 51}, Case{3, 96, 3, 1, 147, 51},
          Case{16, 96, 16, 1, 706, 51}, Case{17, 96, 16, 2, 706, 94}, Case{1, 144, 1, 1, 91, 76},
          Case{1, 192, 1, 1, 91, 76}, Case{2, 120, 2, 1, 130, 63}}) {
        SCOPED_TRACE(std::to_string(c.members) + " at " + std::to_string(c.dpi));
        auto l = AvatarLayout::of(c.members, c.dpi);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.width(), c.width);
        EXPECT_EQ(l.height(), c.height);
    }
    // 1.5 at most: the third member's circle at 192 dpi.
    EXPECT_EQ(AvatarLayout::of(3, 192).circle(2), (platform::Rect{144, 10, 190, 56}));
}

TEST(AvatarLayoutTest, TheStripSitsAtTheBottomLeftOfTheSharedMonitor) {
    // The two-member strip is 104 by 51. It starts 14 right of the monitor's left edge and ends 78
    // above its bottom, at 1000 − 78 = 922.
    EXPECT_EQ(stripRect(AvatarLayout::of(2, 96), {1920, 0, 3200, 1000}),
              (platform::Rect{1934, 871, 1934 + 104, 922}));
}

TEST(AvatarLayoutTest, ThePointerFindsTheMemberWhoseCellHoldsIt) {
    const auto l = AvatarLayout::of(17, 96);
    struct Case {
        double x, y;
        std::optional<std::size_t> member;
    };
    // Cells start at x 10 and step by 43, so x 53 = 10 + 43 is the second member. x 9 lies in the
    // left margin and y 6 lies above the first row. The second row starts near y 50, and with 17
    // members it holds one cell only, so x 60 there hits nobody.
    for (const Case c : {Case{10, 7, 0}, Case{45, 20, 0},  // the gap right of the first circle
                         Case{53, 7, 1}, Case{9, 20, {}}, Case{20, 6, {}},
                         Case{10 + 43 * 15 + 42, 20, 15},  // last column
                         Case{10 + 43 * 16 + 2, 20, {}},   // right margin, not the next row
                         Case{12, 52, 16}, Case{60, 52, {}}}) {
        EXPECT_EQ(l.memberAt(c.x, c.y, 17), c.member) << c.x << "," << c.y;
    }
}

TEST(AvatarLayoutTest, InitialsAreTheFirstLettersOfTwoWords) {
    const std::pair<std::string_view, std::string_view> table[] = {
        {"mario rossi", "MR"},      {"Élodie", "É"}, {"élodie", "É"},
        {"  anna  ", "A"},          {"", ""},        {"   ", ""},
        {"anna maria rossi", "AM"}, {"łukasz", "Ł"}, {"x\tY", "XY"},
    };
    // Words split on any whitespace, tabs included, and only the first two words count. Letters
    // are upper-cased beyond ASCII too, and a blank name gives no initials.
    for (const auto& [name, initials] : table) EXPECT_EQ(betaInitials(name), initials) << name;
}

TEST(AvatarLayoutTest, HoverTextsNameTheMemberAndTheMarksLocalTime) {
    collab::Member anna;
    anna.Name = "Anna Bianchi";
    anna.Email = "anna@example.com";
    EXPECT_EQ(memberHoverText(anna), "Anna Bianchi · anna@example.com");
    std::tm at{};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 2;
    at.tm_mday = 4;
    at.tm_hour = 9;
    at.tm_min = 5;
    // A value of −1 lets mktime decide daylight saving itself, so 09:05 is expected whatever the
    // time zone.
    at.tm_isdst = -1;
    collab::Mark m;
    m.Author = "Bruno";
    m.Email = "bruno@example.com";
    // Created is in milliseconds. The extra 999 ms must not carry the shown time into the next
    // minute.
    m.Created = static_cast<std::int64_t>(std::mktime(&at)) * 1000 + 999;
    EXPECT_EQ(markHoverText(m), "Bruno\nbruno@example.com · 09:05");
}

}  // namespace
}  // namespace scribolta::sharedview
