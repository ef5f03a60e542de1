/*
 * Tests the JSON form of the collaboration records (Mark, Member, Command, JoinReply and State)
 * through json::encode and json::decode. Members are written in a fixed order, and some optional
 * ones are left out when empty or unset. Decoding with refuseUnknown rejects extra members at any
 * depth. encodeState, the fast path for polls, is compared with json::encode byte for byte on
 * random states. The remaining tests pin UsesSharedView's statuses, KeyID with deviceCode, and
 * RandomID's shape.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/JsonMapping.h"
#include "collab/Records.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorStartsWith;

TEST(RecordsTest, MarkOmitsTextAndFontSizeOnlyWhenEmpty) {
    Mark m;
    m.ID = "abcdefghijkl";
    m.Tool = "pen";
    m.Width = 0.01;
    m.Points = {{0, 1}, {0.5, 0.25}};
    m.Epoch = 3;
    // Members with zero values, such as author "" and created 0, are still written. Only text and
    // fontSize drop out here.
    EXPECT_EQ(
        json::encode(m).value(),
        R"({"id":"abcdefghijkl","authorId":"","author":"","email":"","color":"","tool":"pen",)"
        R"("width":0.01,"points":[{"x":0,"y":1},{"x":0.5,"y":0.25}],"done":false,"created":0,"epoch":3})");
    m.Tool = "text";
    m.Text = "a<b";
    m.FontSize = 0.02;
    EXPECT_NE(json::encode(m).value().find(R"("text":"a\u003cb","fontSize":0.02,"done")"),
              std::string::npos);
}

TEST(RecordsTest, CursorIsAbsentWhenUnknownAndReadsBackFromNull) {
    Member member{.ID = "m", .Name = "Anna", .Email = "a@b", .Color = "#438fff", .CanDraw = true};
    // With no cursor the member is left out rather than written as null.
    EXPECT_EQ(
        json::encode(member).value(),
        R"({"id":"m","name":"Anna","email":"a@b","color":"#438fff","host":false,"online":false,"canDraw":true})");
    member.Cursor = Point{0.25, 0.5};
    EXPECT_NE(json::encode(member).value().find(R"("cursor":{"x":0.25,"y":0.5})"),
              std::string::npos);

    // A null cursor decodes to no value, and encoding that command omits the member again.
    auto cmd = json::decode<Command>(R"({"kind":"cursor","epoch":2,"cursor":null})").value();
    EXPECT_FALSE(cmd.Cursor.has_value());
    EXPECT_EQ(json::encode(cmd).value(), R"({"kind":"cursor","epoch":2})");
    cmd = json::decode<Command>(R"({"kind":"cursor","epoch":2,"cursor":{"x":1,"y":0}})").value();
    EXPECT_EQ(cmd.Cursor, (Point{1, 0}));
}

TEST(RecordsTest, CommandAndReplyOmitEmptyMembers) {
    Command cmd{.Kind = "delete", .Epoch = 1, .ID = "abcdefghijkl"};
    // The unset members of Command and JoinReply do not appear at all.
    EXPECT_EQ(json::encode(cmd).value(), R"({"kind":"delete","epoch":1,"id":"abcdefghijkl"})");
    JoinReply reply{.Status = "pending", .ID = "x", .Code = "y"};
    EXPECT_EQ(json::encode(reply).value(), R"({"status":"pending","id":"x","code":"y"})");
}

TEST(RecordsTest, StateRoundTripsAndRefusesUnknownMembersAtAnyDepth) {
    State s;
    s.ID = "sess";
    s.Revision = 4;
    s.InkRevision = 2;
    s.Epoch = 1;
    s.Screen = {
        .ID = "mon", .Name = "Schermo", .Left = -1920, .Top = 0, .Width = 1920, .Height = 1080};
    s.HostID = "h";
    s.Members = {Member{.ID = "h", .Host = true, .Cursor = Point{0.1, 0.2}}};
    Mark m;
    m.ID = "abcdefghijkl";
    m.Points = {{0.125, 0.5}};
    s.Marks = {m};
    auto text = json::encode(s).value();
    // Re-encoding the decoded state gives the same text, so the encoding is one fixed form for
    // each value.
    auto back = json::decode<State>(text, {.refuseUnknown = true}).value();
    EXPECT_EQ(back, s);
    EXPECT_EQ(json::encode(back).value(), text);

    // The unknown member sits inside the nested mark and is still refused.
    EXPECT_THAT(json::decode<Command>(R"({"kind":"stroke","epoch":1,"mark":{"id":"x","extra":1}})",
                                      {.refuseUnknown = true}),
                ErrorStartsWith("json: campo sconosciuto"));
}

TEST(RecordsTest, PointsThatCannotBeWrittenFailTheEncoding) {
    Mark m;
    m.Points = {{std::numeric_limits<double>::quiet_NaN(), 0}};
    // NaN has no JSON number form, so encoding fails instead of producing text.
    EXPECT_FALSE(json::encode(m).has_value());
}

// encodeState is the fast path for polls; json::encode is the reference it
// must match byte for byte.
TEST(RecordsTest, EncodedStateMatchesTheGeneralEncoder) {
    // A fixed seed makes all 40 rounds repeat identically from run to run.
    std::mt19937_64 rng(20240229);
    auto pick = [&](std::initializer_list<const char*> texts) {
        return std::string(texts.begin()[rng() % texts.size()]);
    };
    auto number = [&] { return std::uniform_real_distribution<double>(0, 1)(rng); };
    for (int round = 0; round < 40; ++round) {
        State s;
        s.ID = RandomID();
        s.Revision = rng();
        s.InkRevision = rng() % 1000;
        s.Epoch = rng() % 5;
        s.Screen = {.ID = pick({"", "mon<1>"}),
                    .Name = "Schermo è",
                    .Left = -1920,
                    .Width = 1920,
                    .Height = 1080};
        s.HostID = pick({"h", "host&co"});
        s.Closed = rng() % 2;
        // The picked texts exercise escaping: '<', '&', a quote, non-ASCII letters, U+2028, a
        // control byte and a newline.
        s.ClearReason = pick({"", "Pulizia del presentatore", "a\u2028b\x01"});
        for (std::size_t i = 0, n = rng() % 4; i < n; ++i) {
            Member m{.ID = RandomID(), .Name = pick({"Anna", "Zoë \"Z\""}), .Host = i == 0};
            if (rng() % 2) m.Cursor = Point{number(), number()};
            s.Members.push_back(m);
        }
        for (std::size_t i = 0, n = rng() % 6; i < n; ++i) {
            Mark m;
            m.ID = RandomID();
            m.AuthorID = pick({"", "a"});
            m.Tool = pick({"pen", "text"});
            m.Width = number() / 10;
            if (m.Tool == "text") {
                m.Text = pick({"", "nota\n<b>"});
                // Half the text marks keep fontSize 0, covering the omitted-member case in both
                // encoders.
                m.FontSize = rng() % 2 ? 0.0 : number();
            }
            std::vector<Point> pts(rng() % 50);
            // About one y value in four is 1e-7, so both encoders must format very small numbers
            // identically.
            for (auto& p : pts) p = {number(), rng() % 4 == 0 ? 1e-7 : number()};
            m.Points = PointList(std::move(pts));
            m.Done = rng() % 2;
            // Created ranges from -1 up to just under 2 × 10^12, covering negative values and
            // large ones.
            m.Created = static_cast<std::int64_t>(rng() % 2'000'000'000'000) - 1;
            m.Epoch = rng() % 3;
            s.Marks.push_back(m);
        }
        auto fast = encodeState(s).value();
        const std::string reference = json::encode(s).value();
        EXPECT_EQ(fast.text(), reference) << round;
        // The fast result's size must agree with its text, not only its bytes.
        EXPECT_EQ(fast.size(), reference.size());
    }
    State bad;
    bad.Marks.push_back(Mark{.Points = {{std::numeric_limits<double>::infinity(), 0}}});
    // Infinity in a point, and in the next step NaN in the width, must fail encodeState just as
    // they fail json::encode.
    EXPECT_FALSE(encodeState(bad).has_value());
    bad.Marks[0].Points = {{0, 0}};
    bad.Marks[0].Width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(encodeState(bad).has_value());
}

TEST(RecordsTest, UsesSharedViewWhileTakingPartInAnotherSession) {
    struct Case {
        const char* status;
        bool uses;
    };
    // True only for the four statuses of taking part in another session; any other status, empty
    // included, gives false.
    for (auto c : {Case{"pending", true}, Case{"connected", true}, Case{"connecting", true},
                   Case{"reconnecting", true}, Case{"idle", false}, Case{"hosting", false},
                   Case{"error", false}, Case{"", false}}) {
        EXPECT_EQ(JoinReply{.Status = c.status}.UsesSharedView(), c.uses) << c.status;
    }
}

TEST(RecordsTest, KeyIDIsTheHexSHA256OfTheRawKey) {
    std::array<std::uint8_t, 32> zeros{};
    // KeyID is the SHA-256 of the raw key as lowercase hex, and deviceCode keeps its first 12
    // characters.
    const std::string id = KeyID(zeros);
    EXPECT_EQ(id, "66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925");
    EXPECT_EQ(deviceCode(id), "66687aadf862");
}

TEST(RecordsTest, RandomIDHas32Base64UrlCharacters) {
    // Two calls must differ, and each result has 32 characters from the base64url alphabet only.
    auto a = RandomID(), b = RandomID();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(
        a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
}

}  // namespace
}  // namespace scribolta::collab
