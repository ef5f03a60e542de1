// The ink clipboard payload: its exact form, every limit with its error text,
// and the picture on white.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/Png.h"
#include "ink/InkClipboard.h"
#include "support/Matchers.h"

namespace scribolta::ink {
namespace {

using testing::ErrorIs;
using testing::Succeeds;

// Copies the characters with no trailing zero, so decode sees exactly the JSON text and nothing
// the clipboard would add.
Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Colour 255, 65, 85 and width 4 are fixed so that tests vary only the points; the expected JSON
// text and the picture's blended pixel both depend on these values.
Stroke chalk(std::vector<Point> points) {
    Stroke s;
    s.Tool = Tool::Chalk;
    s.Color = {255, 65, 85};
    s.Width = 4;
    s.Points = std::move(points);
    return s;
}

// A payload of one stroke whose members are the given JSON text.
std::string payloadWith(const std::string& members) {
    // The members must be JSON object members without their braces; the result is a version-1
    // payload holding exactly that one stroke.
    return R"({"Version":1,"Strokes":[{)" + members + "}]}";
}

// A smallest stroke that decode accepts. It is the template for the valid case and is copied 10001
// times for the stroke-count limit.
constexpr const char* kValid =
    R"("Tool":1,"Color":{"R":1,"G":2,"B":3},"Width":4,"Points":[{"X":1,"Y":2}])";

// The expected text fixes the key order: Version and Strokes, then Tool, Color, Width and Points.
// Whole numbers print without a decimal point and 12.5 as written. The CollabID set below must not
// appear at all.
TEST(InkClipboard, EncodesVersionStrokesAndNoCollabID) {
    Stroke s = chalk({{10, 20}, {12.5, 21}});
    s.CollabID = "mark-1";
    const auto bytes = encodeInkClipboard(std::vector{s});
    ASSERT_THAT(bytes, Succeeds());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
              R"({"Version":1,"Strokes":[{"Tool":1,"Color":{"R":255,"G":65,"B":85},"Width":4,)"
              R"("Points":[{"X":10,"Y":20},{"X":12.5,"Y":21}]}]})");
}

TEST(InkClipboard, TextNoteRoundTripsWithItsMask) {
    Stroke note;
    note.Tool = Tool::Text;
    note.Width = 30;
    note.Points = {{5, 6}};
    note.Text = "ciao";
    note.MaskWidth = 2;
    note.MaskHeight = 3;
    note.Mask = {0, 255, 1, 2, 3, 128};
    note.CollabID = "x";
    // A text note also carries Text and its mask through the payload; the comparison below checks
    // every field that survives.
    const auto bytes = encodeInkClipboard(std::vector{note});
    ASSERT_THAT(bytes, Succeeds());
    Bytes block = *bytes;
    block.push_back(0);  // as the clipboard holds it
    const auto back = decodeInkClipboard(block);
    ASSERT_THAT(back, Succeeds());
    // Decode yields an empty CollabID, so the expected stroke is cleared before the whole-vector
    // comparison.
    note.CollabID.clear();
    EXPECT_EQ(*back, std::vector{note});
}

// Encode applies the decode limits: the mouse tool is not one of the accepted tools. Y = 100001
// lies beyond the ±100000 that decode accepts, and an empty list fails just as a payload with no
// strokes does.
TEST(InkClipboard, EncodeRefusesWhatCouldNotBePastedBack) {
    Stroke mouse = chalk({{1, 1}});
    mouse.Tool = Tool::Mouse;
    EXPECT_THAT(encodeInkClipboard(std::vector{mouse}), ErrorIs("Tratti negli Appunti non validi"));
    EXPECT_THAT(encodeInkClipboard(std::vector{chalk({{1, 100001}})}),
                ErrorIs("Coordinate negli Appunti non valide"));
    EXPECT_THAT(encodeInkClipboard(std::vector<Stroke>{}), ErrorIs("Appunti Scribolta non validi"));
}

// A null error means the payload must decode. Otherwise the exact error text is expected. Together
// the cases pin each limit at its edge: version exactly 1, one to 10000 strokes, tool 1 to 9, a
// width above 0 up to 512, masks up to 2000 × 1000 whose byte count matches their size, 250000
// points in total, and coordinates within ±100000.
TEST(InkClipboard, DecodeChecksEveryLimit) {
    struct Case {
        const char* name;
        std::string json;
        const char* error;  // nullptr: accepted
    };
    // 10001 copies of kValid, one stroke over the count that decode allows.
    std::string manyStrokes = R"({"Version":1,"Strokes":[)";
    for (int i = 0; i < 10001; ++i) manyStrokes += std::string(i ? "," : "") + "{" + kValid + "}";
    manyStrokes += "]}";
    // Builds stroke members with n identical points and no Color member, so these cases also show
    // that the colour may be left out.
    auto points = [](int n) {
        std::string s = R"("Tool":1,"Width":4,"Points":[)";
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"X":1,"Y":2})";
        return s + "]";
    };
    // 250000 points in all are fine, one more is not.
    std::string pointsAtLimit =
        R"({"Version":1,"Strokes":[{)" + points(125000) + "},{" + points(125000) + "}]}";
    std::string pointsOverLimit =
        R"({"Version":1,"Strokes":[{)" + points(125000) + "},{" + points(125001) + "}]}";
    const Case cases[] = {
        {"valid", payloadWith(kValid), nullptr},
        {"version 2", R"({"Version":2,"Strokes":[{)" + std::string(kValid) + "}]}",
         "Appunti Scribolta non validi"},
        {"version missing", R"({"Strokes":[{)" + std::string(kValid) + "}]}",
         "Appunti Scribolta non validi"},
        {"no strokes", R"({"Version":1,"Strokes":[]})", "Appunti Scribolta non validi"},
        {"strokes null", R"({"Version":1,"Strokes":null})", "Appunti Scribolta non validi"},
        {"10001 strokes", manyStrokes, "Appunti Scribolta non validi"},
        {"tool 0", payloadWith(R"("Tool":0,"Width":4,"Points":[{"X":1,"Y":2}])"),
         "Tratti negli Appunti non validi"},
        {"tool 10", payloadWith(R"("Tool":10,"Width":4,"Points":[{"X":1,"Y":2}])"),
         "Tratti negli Appunti non validi"},
        {"tool 9", payloadWith(R"("Tool":9,"Width":4,"Points":[{"X":1,"Y":2}])"), nullptr},
        {"no points", payloadWith(R"("Tool":1,"Width":4,"Points":null)"),
         "Tratti negli Appunti non validi"},
        {"width 0", payloadWith(R"("Tool":1,"Width":0,"Points":[{"X":1,"Y":2}])"),
         "Tratti negli Appunti non validi"},
        {"width 512", payloadWith(R"("Tool":1,"Width":512,"Points":[{"X":1,"Y":2}])"), nullptr},
        {"width 512.5", payloadWith(R"("Tool":1,"Width":512.5,"Points":[{"X":1,"Y":2}])"),
         "Tratti negli Appunti non validi"},
        {"negative mask width",
         payloadWith(R"("Tool":9,"Width":4,"Points":[{"X":1,"Y":2}],"MaskWidth":-1)"),
         "Tratti negli Appunti non validi"},
        {"mask 2000 × 1000",
         payloadWith(R"("Tool":9,"Width":4,"Points":[{"X":1,"Y":2}],"Mask":")" +
                     base64Encode(Bytes(2000 * 1000, 7)) +
                     R"(","MaskWidth":2000,"MaskHeight":1000)"),
         nullptr},
        {"mask 2001 wide",
         payloadWith(R"("Tool":9,"Width":4,"Points":[{"X":1,"Y":2}],"Mask":")" +
                     base64Encode(Bytes(2001, 7)) + R"(","MaskWidth":2001,"MaskHeight":1)"),
         "Tratti negli Appunti non validi"},
        {"mask 1001 high",
         payloadWith(R"("Tool":9,"Width":4,"Points":[{"X":1,"Y":2}],"Mask":")" +
                     base64Encode(Bytes(1001, 7)) + R"(","MaskWidth":1,"MaskHeight":1001)"),
         "Tratti negli Appunti non validi"},
        {"mask length disagrees",
         payloadWith(
             R"("Tool":9,"Width":4,"Points":[{"X":1,"Y":2}],"Mask":"AAAA","MaskWidth":2,"MaskHeight":2)"),
         "Tratti negli Appunti non validi"},
        {"250000 points", pointsAtLimit, nullptr},
        {"250001 points", pointsOverLimit, "Tratti negli Appunti non validi"},
        {"x 100000", payloadWith(R"("Tool":1,"Width":4,"Points":[{"X":-100000,"Y":100000}])"),
         nullptr},
        {"x 100000.5", payloadWith(R"("Tool":1,"Width":4,"Points":[{"X":100000.5,"Y":2}])"),
         "Coordinate negli Appunti non valide"},
        {"y -1e6", payloadWith(R"("Tool":1,"Width":4,"Points":[{"X":1,"Y":-1e6}])"),
         "Coordinate negli Appunti non valide"},
        // A later stroke's bad tool is found after an earlier one's bad point.
        {"stroke by stroke",
         R"({"Version":1,"Strokes":[{"Tool":1,"Width":4,"Points":[{"X":1e7,"Y":0}]},{"Tool":0}]})",
         "Coordinate negli Appunti non valide"},
    };
    // SCOPED_TRACE attaches the case name to any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = decodeInkClipboard(bytesOf(c.json));
        if (c.error)
            EXPECT_THAT(r, ErrorIs(c.error));
        else
            EXPECT_THAT(r, Succeeds());
    }
}

TEST(InkClipboard, DecodeSizeAndJsonErrors) {
    // 16 MiB of JSON text is the limit, after trailing zero bytes are removed.
    std::string big = payloadWith(kValid);
    // The spaces go before the final closing brace, so the JSON stays valid while reaching exactly
    // 16777216 bytes.
    big.insert(big.size() - 1, std::string(16777216 - big.size(), ' '));
    ASSERT_EQ(big.size(), 16777216u);
    Bytes block = bytesOf(big);
    // The two trailing zero bytes are removed before the size check, so this 16777218-byte block
    // still decodes.
    block.push_back(0);
    block.push_back(0);
    EXPECT_THAT(decodeInkClipboard(block), Succeeds());
    // A leading space is not removed, so the text becomes 16777217 bytes and the size error
    // follows.
    block.insert(block.begin(), ' ');
    EXPECT_THAT(decodeInkClipboard(block), ErrorIs("Appunti troppo grandi"));

    // Empty text, truncated JSON and a fractional Tool must all fail; only the absence of a value
    // is checked here, not the error text.
    EXPECT_FALSE(decodeInkClipboard(bytesOf("")).has_value());
    EXPECT_FALSE(decodeInkClipboard(bytesOf("{\"Version\":1,")).has_value());
    EXPECT_FALSE(decodeInkClipboard(bytesOf(payloadWith(R"("Tool":1.5)"))).has_value());
}

TEST(InkClipboard, DecodeDropsCollabID) {
    // A CollabID in the input is accepted and then discarded, not rejected.
    const auto r =
        decodeInkClipboard(bytesOf(payloadWith(std::string(R"("CollabID":"m",)") + kValid)));
    ASSERT_THAT(r, Succeeds());
    EXPECT_EQ(r->at(0).CollabID, "");
}

TEST(InkClipboard, PictureIsOpaqueOverWhiteWithAMargin) {
    // One dot of width 4 at (100, 50): bounds 95..105 with the 5-pixel pad,
    // so the picture is 10 + 8 pixels square and the dot lands at (9, 9).
    const auto pic = inkClipboardPicture(std::vector{chalk({{100, 50}})});
    ASSERT_THAT(pic, Succeeds());
    EXPECT_EQ(pic->width, 18);
    EXPECT_EQ(pic->height, 18);
    // Reads the four bytes of pixel (x, y) from the row-major buffer, which holds four bytes per
    // pixel.
    auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * pic->width + x) * 4;
        return std::vector<int>{pic->rgba[i], pic->rgba[i + 1], pic->rgba[i + 2], pic->rgba[i + 3]};
    };
    // Pixels outside the ink are opaque white, not transparent.
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 255, 255}));
    // Premultiplied (245, 245, 62, 82) over white: channel + 255 − 245.
    EXPECT_EQ(at(9, 9), (std::vector<int>{255, 72, 92, 255}));

    // The PNG of the same strokes must decode to the same size and to byte-identical pixels, so
    // the PNG carries the picture without loss.
    const auto png = inkClipboardPNG(std::vector{chalk({{100, 50}})});
    ASSERT_THAT(png, Succeeds());
    const auto decoded = image::decodePng(*png);
    ASSERT_THAT(decoded, Succeeds());
    EXPECT_EQ(decoded->width(), 18);
    EXPECT_TRUE(std::ranges::equal(decoded->rgba(), pic->rgba));
}

TEST(InkClipboard, PictureAbove16MillionPixelsIsRefused) {
    // 3992 + 8 = 4000 pixels a side: exactly 16,000,000.
    EXPECT_THAT(inkClipboardPicture(std::vector{chalk({{0, 0}, {3982, 3982}})}), Succeeds());
    // X = 3983 makes the picture 4001 × 4000 = 16,004,000 pixels, which is over the limit.
    EXPECT_THAT(inkClipboardPicture(std::vector{chalk({{0, 0}, {3983, 3982}})}),
                ErrorIs("Selezione troppo grande per gli Appunti"));
    // The PNG path refuses an oversized selection with the same message.
    EXPECT_THAT(inkClipboardPNG(std::vector{chalk({{0, 0}, {90000, 90000}})}),
                ErrorIs("Selezione troppo grande per gli Appunti"));
}

}  // namespace
}  // namespace scribolta::ink
