// The JSON form of a stroke, as notebook pages store it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "ink/Stroke.h"
#include "support/Matchers.h"

namespace scribolta::ink {
namespace {

using testing::Succeeds;

// Each expected JSON is compared exactly, then decoded back, and the result must equal the
// original stroke.
TEST(StrokeJson, WritesMembersInOrderAndLeavesOutEmptyOnes) {
    struct Case {
        const char* name;
        Stroke stroke;
        const char* json;
    };
    Stroke chalk;
    chalk.Tool = Tool::Chalk;
    chalk.Color = {255, 65, 85};
    chalk.Width = 4;
    chalk.Points = {{10, 20}, {12.5, 21}};
    chalk.anchor = std::make_shared<inkAnchor>();  // never written

    Stroke note;
    note.CollabID = "m<1>";
    note.Tool = Tool::Text;
    note.Width = 30;
    // The expected text writes 1e21 as 1e+21, and 0.1 must decode back to the same double.
    note.Points = {{0.1, 1e21}};
    note.Text = "a&b";
    // The mask bytes are expected in the JSON as a base64 string, not as an array of numbers.
    note.Mask = {0, 255, 7};
    note.MaskWidth = 3;
    note.MaskHeight = 1;

    // Empty CollabID, Text and Mask are left out, but Tool, Color, Width and Points are written
    // even when zero, with Points written as null.
    Stroke empty;

    const Case cases[] = {
        {"chalk", chalk,
         R"({"Tool":1,"Color":{"R":255,"G":65,"B":85},"Width":4,"Points":[{"X":10,"Y":20},{"X":12.5,"Y":21}]})"},
        {"text note", note,
         R"({"CollabID":"m\u003c1\u003e","Tool":9,"Color":{"R":0,"G":0,"B":0},"Width":30,)"
         R"("Points":[{"X":0.1,"Y":1e+21}],"Text":"a\u0026b","Mask":"AP8H","MaskWidth":3,"MaskHeight":1})"},
        {"no points", empty, R"({"Tool":0,"Color":{"R":0,"G":0,"B":0},"Width":0,"Points":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = encodeStroke(c.stroke);
        ASSERT_THAT(json, Succeeds());
        EXPECT_EQ(*json, c.json);
        auto back = decodeStroke(*json);
        ASSERT_THAT(back, Succeeds());
        Stroke expected = c.stroke;
        // The anchor is not written, so it is cleared before comparing with the decoded stroke.
        expected.anchor.reset();
        EXPECT_EQ(*back, expected);
    }
}

TEST(StrokeJson, ReadingKeepsZeroValuesAndIgnoresUnknownMembers) {
    // The key "points" is lower case, yet it still fills Points; a missing Y becomes 0, Tool 7
    // reads as Brush, and "Extra" is skipped.
    const auto s = decodeStroke(R"({"Tool":7,"Extra":[1,2],"points":[{"X":-3.25}]})");
    ASSERT_THAT(s, Succeeds());
    EXPECT_EQ(s->Tool, Tool::Brush);
    EXPECT_EQ(s->Width, 0);
    EXPECT_EQ(s->Points, (std::vector<Point>{{-3.25, 0}}));
    EXPECT_TRUE(s->Mask.empty());
}

TEST(StrokeJson, RefusesWhatJsonCannotHold) {
    Stroke s;
    s.Points = {{std::numeric_limits<double>::quiet_NaN(), 0}};
    // A NaN coordinate has no JSON form, so encoding fails.
    EXPECT_FALSE(encodeStroke(s).has_value());
    EXPECT_FALSE(decodeStroke(R"({"Mask":"not base64!"})").has_value());
    // A colour component of 256 is outside the 0 to 255 range and fails decoding.
    EXPECT_FALSE(decodeStroke(R"({"Color":{"R":256}})").has_value());
}

}  // namespace
}  // namespace scribolta::ink
