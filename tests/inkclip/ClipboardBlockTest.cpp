// What a paste accepts from the clipboard, which other programs fill: the
// limits and error texts of each kind of block.
#include <gmock/gmock.h>

#include <string>

#include "inkclip/ClipboardTransfer.h"
#include "platform/fake/FakePlatform.h"
#include "support/Matchers.h"

namespace scribolta::inkclip {
namespace {

using scribolta::testing::ErrorIs;

// The item's bytes are the view's characters as they are, with no terminating zero added.
platform::ClipboardItem block(std::string_view format, std::string_view data) {
    return {std::string(format), {data.begin(), data.end()}};
}

// A private ink block ends with a zero byte, so one is appended after the JSON.
platform::ClipboardItem privateBlock(std::string_view json) {
    auto b = block(inkClipboardFormat(), json);
    b.data.push_back(0);
    return b;
}

platform::ClipboardItem textBlock(std::string_view text) {
    return block(platform::kClipboardText, text);
}

// A valid payload of one stroke; tool 5 is read back as Marker in AcceptedBlocks.
constexpr std::string_view kOneStroke =
    R"({"Version":1,"Strokes":[{"Tool":5,"Color":{"R":1,"G":2,"B":3},"Width":8,"Points":[{"X":1,"Y":2}]}]})";

TEST(ClipboardBlock, RefusedBlocksNameWhatIsWrong) {
    struct Case {
        const char* name;
        platform::ClipboardItem block;
        const char* error;
    };
    // 16 MiB is 16777216 bytes, so 16777218 is one byte past 16 MiB plus its terminating zero.
    std::string huge(16777218, ' ');
    std::string version2(kOneStroke);
    // Each variant finds one key and replaces exactly its length (11 characters for "Version":1, 8
    // for "Tool":5, 5 for "X":1), so only that value changes.
    version2.replace(version2.find("\"Version\":1"), 11, "\"Version\":2");
    std::string tool0(kOneStroke);
    tool0.replace(tool0.find("\"Tool\":5"), 8, "\"Tool\":0");
    std::string farPoint(kOneStroke);
    farPoint.replace(farPoint.find("\"X\":1"), 5, "\"X\":100001");
    // Empty and oversized blocks of either kind share one error text, and each other error text
    // names the part that is wrong: the payload, a stroke, a coordinate, the text encoding or the
    // text's length.
    const Case cases[] = {
        {"empty private block", block(inkClipboardFormat(), ""),
         "Appunti non validi o troppo grandi"},
        {"block above 16 MiB and its zero", block(inkClipboardFormat(), huge),
         "Appunti non validi o troppo grandi"},
        {"text block above the limit", textBlock(huge), "Appunti non validi o troppo grandi"},
        {"version 2", privateBlock(version2), "Appunti Scribolta non validi"},
        {"no strokes", privateBlock(R"({"Version":1,"Strokes":[]})"),
         "Appunti Scribolta non validi"},
        {"a stroke of tool 0", privateBlock(tool0), "Tratti negli Appunti non validi"},
        {"a point too far", privateBlock(farPoint), "Coordinate negli Appunti non valide"},
        {"text that is not UTF-8", textBlock("caff\xe8"), "Testo negli Appunti non valido"},
        {"2001 characters", textBlock(std::string(2001, 'a')), "Il testo supera 2000 caratteri"},
        // A character beyond U+FFFF counts twice, as in the editor.
        {"1999 characters and an emoji", textBlock(std::string(1999, 'a') + "😀"),
         "Il testo supera 2000 caratteri"},
        {"an empty text", textBlock(std::string_view("\0abc", 4)),
         "Copia prima dei tratti Scribolta o un testo"},
    };
    // The case name is added to the failure message, so a failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_THAT(readClipboardBlock(c.block), ErrorIs(c.error)) << c.name;
}

TEST(ClipboardBlock, AcceptedBlocks) {
    auto strokes = readClipboardBlock(privateBlock(kOneStroke));
    ASSERT_TRUE(strokes.has_value()) << strokes.error().text();
    const auto& list = std::get<std::vector<ink::Stroke>>(*strokes);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Tool, ink::Tool::Marker);

    struct Case {
        std::string in, out;
    };
    // Both texts sit exactly at the 2000 limit: the emoji adds two to the 1998, and its bytes come
    // back unchanged.
    const Case texts[] = {
        {std::string(2000, 'a'), std::string(2000, 'a')},
        {std::string(1998, 'a') + "😀", std::string(1998, 'a') + "😀"},
        {"è così", "è così"},
        // The text ends at its first zero, as some programs end it.
        {std::string("prima\0dopo", 10), "prima"},
    };
    for (const auto& c : texts) {
        auto text = readClipboardBlock(textBlock(c.in));
        ASSERT_TRUE(text.has_value()) << text.error().text();
        EXPECT_EQ(std::get<std::string>(*text), c.out);
    }
}

// Each step adds to the clipboard and reads it again, from an empty clipboard up to one that holds
// both kinds of block.
TEST(ClipboardBlock, APastePrefersInkToTextAndNeedsOneOfThem) {
    platform::fake::FakeClipboard clipboard;
    EXPECT_THAT(readInkClipboard(clipboard),
                ErrorIs("Copia prima dei tratti Scribolta o un testo"));
    // A block of another format alone gives the same error as an empty clipboard.
    clipboard.items = {block("image/png", "\x89PNG")};
    EXPECT_THAT(readInkClipboard(clipboard),
                ErrorIs("Copia prima dei tratti Scribolta o un testo"));
    clipboard.items.push_back(textBlock("testo"));
    auto pasted = readInkClipboard(clipboard);
    ASSERT_TRUE(pasted.has_value());
    EXPECT_EQ(std::get<std::string>(*pasted), "testo");
    // The private block is added after the text and still wins, so ink is chosen whatever its
    // position in the items.
    clipboard.items.push_back(privateBlock(kOneStroke));
    pasted = readInkClipboard(clipboard);
    ASSERT_TRUE(pasted.has_value());
    EXPECT_TRUE(std::holds_alternative<std::vector<ink::Stroke>>(*pasted));
    // A busy clipboard fails with its own error, even though it still holds valid blocks.
    clipboard.busy = true;
    EXPECT_THAT(readInkClipboard(clipboard), ErrorIs("Appunti occupati: riprova"));
}

}  // namespace
}  // namespace scribolta::inkclip
