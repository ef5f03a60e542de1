/*
 * Tests the JSON reader on records whose jsonFields tuples map member names to fields. It covers
 * strict refusal of malformed or trailing text, number conversion that must match strtod bit for
 * bit, and name matching rules. It also covers the refuseUnknown and skipWrongTypes options, null
 * handling, and the Value walking API with forEachMember, forEachElement and skip.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/JsonMapping.h"
#include "support/Matchers.h"

namespace scribolta::json {
namespace {

using scribolta::testing::ErrorIs;
using scribolta::testing::ErrorStartsWith;

struct Inner {
    double x = 0, y = 0;
    static constexpr auto jsonFields() { return std::tuple{field("x", &Inner::x), field("y", &Inner::y)}; }
};

// Outer covers a string, signed and unsigned integers, a list of nested records, an optional
// record, bytes written as Base64 text and a bool.
struct Outer {
    std::string Name;
    std::int64_t Count = 0;
    std::uint32_t Small = 0;
    std::vector<Inner> Points;
    std::optional<Inner> Cursor;
    Bytes Mask;
    bool Flag = false;
    static constexpr auto jsonFields() {
        return std::tuple{field("Name", &Outer::Name),     field("Count", &Outer::Count),
                          field("Small", &Outer::Small),   field("Points", &Outer::Points),
                          field("Cursor", &Outer::Cursor), field("Mask", &Outer::Mask),
                          field("Flag", &Outer::Flag)};
    }
};

TEST(JsonReader, ReadsARecordAndItsMembers) {
    auto r = decode<Outer>(
        R"( {"Name":"a\u00e9","Count":-9223372036854775808,"Small":4294967295,)"
        R"("Points":[{"x":0.1,"y":2.2250738585072011e-308}],"Cursor":{"x":1,"y":2},"Mask":"AAEC+vs=","Flag":true} )");
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->Name, "aé");
    EXPECT_EQ(r->Count, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(r->Small, 4294967295u);
    ASSERT_EQ(r->Points.size(), 1u);
    EXPECT_EQ(r->Points[0].x, 0.1);
    EXPECT_EQ(r->Points[0].y, 2.2250738585072011e-308);
    ASSERT_TRUE(r->Cursor.has_value());
    EXPECT_EQ(r->Cursor->y, 2);
    EXPECT_EQ(r->Mask, (Bytes{0, 1, 2, 0xFA, 0xFB}));
    EXPECT_TRUE(r->Flag);
}

// The round trip compares re-encoded text, so any character the writer escapes must decode to the
// same value.
TEST(JsonReader, RoundTripsWhatTheWriterWrites) {
    Outer o{"<tag> & \u2028", 42, 7, {{1.5e-10, 1e21}, {-2.5, 1.0 / 3}}, Inner{3, 4}, {9, 8, 7}, true};
    auto text = encode(o).value();
    auto back = decode<Outer>(text).value();
    EXPECT_EQ(encode(back).value(), text);
}

struct BadCase {
    const char* text;
    const char* error;
};

TEST(JsonReader, RefusesWhatIsNotExactlyOneValidValue) {
    // A null error only requires that decoding fails, whatever the message.
    const BadCase cases[] = {
        {"", "json: testo vuoto"},
        {"   ", "json: testo vuoto"},
        {R"({"Name":"a"} {"Name":"b"})", nullptr},
        {R"({"Name":"a"},)", nullptr},
        {R"({"Name":"a")", nullptr},
        {"{\"Name\":\"\xff\"}", "json: UTF-8 non valido"},
        {"{\"Na\xffme\":1}", "json: UTF-8 non valido"},
        {"{\"Na\x01me\":1}", nullptr},
        {"{\"Na\\qme\":1}", nullptr},
        {R"({"Count":9223372036854775808})", "json: numero intero fuori intervallo"},
        {R"({"Count":1.0})", "json: atteso un numero intero"},
        {R"({"Count":1e2})", "json: atteso un numero intero"},
        {R"({"Small":4294967296})", "json: numero intero fuori intervallo"},
        {R"({"Small":-1})", "json: numero intero fuori intervallo"},
        {R"({"Name":5})", "json: tipo di valore inatteso"},
        {R"({"Points":{}})", "json: tipo di valore inatteso"},
        {R"({"Points":[{"x":"1"}]})", "json: tipo di valore inatteso"},
        {R"({"Mask":"AAEC+vs"})", nullptr},
        {R"({"Points":[{"x":1e400}]})", "json: numero non valido"},
        {R"([1])", "json: atteso un oggetto"},
    };
    for (const auto& c : cases) {
        auto r = decode<Outer>(c.text);
        if (c.error)
            EXPECT_THAT(r, ErrorIs(c.error)) << c.text;
        else
            EXPECT_FALSE(r.has_value()) << c.text;
    }
}

// Each literal is wrapped in an array and compared by bits, so the sign of a negative zero counts
// too.
TEST(JsonReader, NumbersReadAsTheNearestFloat) {
    // Plain decimals take a quicker road than the rest; both must agree with
    // strtod to the last bit, around the 19-digit and 2^53 edges too.
    for (const char* literal :
         {"0", "-0", "-0.0", "0.1", "0.30000000000000004", "0.4182736450918273", "-123.456", "9007199254740993",
          "9007199254740993.0", "1234567890123456789", "12345678901234567890", "0.12345678901234567890123",
          "1.00000000000000011102230246251565404236316680908203125", "0.000001", "5e-324", "1.7976931348623157e308",
          "18446744073709551616", "99999999.99999999", "12345678.12345678"}) {
        std::string text = std::string("[") + literal + "]";
        auto r = decode<std::vector<double>>(text);
        ASSERT_TRUE(r.has_value()) << literal;
        ASSERT_EQ(r->size(), 1u);
        double expected = std::strtod(literal, nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>((*r)[0]), std::bit_cast<std::uint64_t>(expected)) << literal;
    }
    // These fail with the numeric error. The next group is refused by some other route, so only
    // failure is checked.
    for (const char* bad : {"[01]", "[1.]", "[-]", "[1x]", "[1.5.5]", "[1e]", "[0x10]", "[1e400]", "[-1e309]"})
        EXPECT_THAT(decode<std::vector<double>>(std::string_view(bad)), ErrorIs("json: numero non valido")) << bad;
    for (const char* bad : {"[.5]", "[+1]", "[Infinity]", "[NaN]"})
        EXPECT_FALSE(decode<std::vector<double>>(std::string_view(bad)).has_value()) << bad;
    // Too small for a double reads as zero, keeping its sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(decode<double>("-1e-400").value()), std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_EQ(decode<double>("0.0000000000000000000000000001e-390").value(), 0.0);
}

// A value too large for int64 reads as a float into a double field, but is refused for an integer
// field.
TEST(JsonReader, IntegerLiteralsBeyond64BitsReadAsFloats) {
    // The writer writes floats from 2^64 below 1e21 as integer literals.
    for (double v : {1e20, -9999999991138550166.5, 18446744073709551616.0, -9223372036854775809.0}) {
        Inner in{v, 1};
        auto text = encode(in).value();
        auto back = decode<Inner>(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(back->x, v) << text;
    }
    // Integers stay integers where they fit, and strings are left alone.
    auto r = decode<Outer>(R"({"Name":"12345678901234567890123","Count":-9223372036854775808,"Points":[{"x":100000000000000000000}]})");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Name, "12345678901234567890123");
    EXPECT_EQ(r->Points[0].x, 1e20);
    EXPECT_THAT(decode<Outer>(R"({"Count":100000000000000000000})"), ErrorIs("json: atteso un numero intero"));
}

// By default unknown members are skipped, including nested values.
TEST(JsonReader, UnknownMembersRefusedOnlyWhenAsked) {
    const char* text = R"({"Name":"a","Extra":{"deep":[1,2]}})";
    EXPECT_EQ(decode<Outer>(text).value().Name, "a");
    EXPECT_THAT(decode<Outer>(text, {.refuseUnknown = true}), ErrorIs("json: campo sconosciuto \"Extra\""));
    // Nested records obey the same choice.
    EXPECT_THAT(decode<Outer>(R"({"Points":[{"x":1,"z":2}]})", {.refuseUnknown = true}),
                ErrorIs("json: campo sconosciuto \"z\""));
}

TEST(JsonReader, NamesMatchExactlyThenWithoutCaseAndLaterDuplicatesWin) {
    // Exact names win over case-insensitive ones, and a later exact duplicate overrides an earlier
    // one.
    auto r = decode<Outer>(R"({"name":"lower","COUNT":3,"Name":"exact","Count":4,"Count":5})").value();
    EXPECT_EQ(r.Name, "exact");
    EXPECT_EQ(r.Count, 5);
}

TEST(JsonReader, WrongTypesSkippedOnlyWhenAsked) {
    // With skipWrongTypes, fields of the wrong type and an out-of-range Small keep their defaults.
    // Malformed text still fails.
    const char* text = R"({"Name":7,"Count":3,"Flag":"yes","Small":-1})";
    EXPECT_FALSE(decode<Outer>(text).has_value());
    auto r = decode<Outer>(text, {.skipWrongTypes = true});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Name, "");
    EXPECT_EQ(r->Count, 3);
    EXPECT_FALSE(r->Flag);
    EXPECT_FALSE(decode<Outer>("{\"Count\":3", {.skipWrongTypes = true}).has_value());
}

TEST(JsonReader, NullEmptiesListsAndOptionalsAndLeavesScalars) {
    // Null empties lists and optionals and leaves scalars at their defaults.
    auto r = decode<Outer>(R"({"Name":null,"Count":null,"Points":null,"Cursor":null,"Mask":null})").value();
    EXPECT_EQ(r.Name, "");
    EXPECT_TRUE(r.Points.empty());
    EXPECT_FALSE(r.Cursor.has_value());
}

TEST(JsonReader, WalksValuesInOrderAndChecksWhatItSkips) {
    std::vector<Kind> kinds;
    // Only the "k" array is walked. Every other member is skipped, yet skipping still validates
    // its text.
    auto walk = [&](Value root) -> Result<void> {
        return root.forEachMember([&](std::string_view key, Value v) -> Result<void> {
            if (key != "k") return v.skip();
            return v.forEachElement([&](Value item) -> Result<void> {
                kinds.push_back(item.kind());
                return item.skip();
            });
        });
    };
    ASSERT_TRUE(withParsed(std::string_view(R"({"k":[true,"s",null,1.5,[],{}],"other":{"a":[1,{"b":null}]}})"), walk)
                    .has_value());
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Bool, Kind::String, Kind::Null, Kind::Number, Kind::Array,
                                        Kind::Object}));
    // Skipped values are checked as strictly as read ones.
    for (const char* bad : {R"({"other":[tru]})", R"({"other":[01]})", R"({"other":{"a" 1}})",
                            R"({"other":[1,]})", R"({"other":"\x"})", R"({"other":nul})"}) {
        kinds.clear();
        EXPECT_FALSE(withParsed(std::string_view(bad), walk).has_value()) << bad;
    }
}

// A lone scalar must be the whole text. Any trailing or stray tokens are refused.
TEST(JsonReader, ReadsALoneScalar) {
    EXPECT_EQ(decode<double>(" 2.5 ").value(), 2.5);
    EXPECT_EQ(decode<std::string>(R"("x")").value(), "x");
    EXPECT_FALSE(decode<double>("1 2").has_value());
    EXPECT_FALSE(decode<double>("1],[2").has_value());
    EXPECT_FALSE(decode<double>("]").has_value());
    EXPECT_FALSE(decode<double>("],[1").has_value());
    EXPECT_FALSE(decode<double>(R"(]"a":1})").has_value());
}

}  // namespace
}  // namespace scribolta::json
