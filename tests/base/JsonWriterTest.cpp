/*
 * Checks the JSON writer's text for numbers and strings against fixed expected outputs, and
 * against a reference layout rebuilt from std::to_chars, then checks record encoding in compact
 * and indented styles. numberText and stringText wrap appendNumber and appendString so that each
 * case yields a plain string. goLayout derives the expected number text independently, which lets
 * a randomized test compare hundreds of thousands of values. Records list their keys through
 * jsonFields tuples built with field(), optionally with NullIfEmpty or OmitEmpty. encode returns
 * either the text or an error, and a NaN anywhere inside a record produces the error.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <limits>

#include "base/JsonMapping.h"
#include "support/Matchers.h"

namespace scribolta::json {
namespace {

using scribolta::testing::ErrorStartsWith;

// A refused value still returns the untouched, empty string, so the caller's comparison fails as
// well as the EXPECT_TRUE here.
std::string numberText(double v) {
    std::string out;
    EXPECT_TRUE(appendNumber(out, v));
    return out;
}

std::string stringText(std::string_view s) {
    std::string out;
    appendString(out, s);
    return out;
}

struct NumberCase {
    double value;
    const char* expected;
};

TEST(JsonWriter, NumbersAsGoWritesThem) {
    // The layout switches at 1e-6 and 1e21: 1e-6 stays decimal but 9.99e-7 does not, and 1e20 is
    // spelled out but 1e21 is not; 1234567890123456789.0 keeps only its shortest round-trip digits
    // and is padded with zeros.
    const NumberCase cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {1, "1"},
        {10, "10"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {1e-6, "0.000001"},
        {9.99e-7, "9.99e-7"},
        {1e-7, "1e-7"},
        {1.5e-10, "1.5e-10"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {123456789, "123456789"},
        {1234567890123456789.0, "1234567890123456800"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1.0 / 3, "0.3333333333333333"},
        {-2.5e-8, "-2.5e-8"},
        {0.07, "0.07"},
        {-123.45, "-123.45"},
        {799.9, "799.9"},
        {0.1 + 0.2, "0.30000000000000004"},
        {999999999999.99, "999999999999.99"},
        {1e12 + 0.5, "1000000000000.5"},
    };
    // Streaming the expected text names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.expected) << c.expected;
}

// Go's layout worked out the plain way, from the shortest scientific form
// std::to_chars gives: d.ddde±X, plain decimal from 1e-6 up to 1e21.
std::string goLayout(double v) {
    char buf[64];
    // Scientific format without a precision gives the shortest digits that read back to the same
    // double, e.g. 12.5 becomes "1.25e+01".
    std::string sci(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr);
    std::string sign = sci[0] == '-' ? "-" : "";
    if (!sign.empty()) sci.erase(0, 1);
    auto e = sci.find('e');
    // std::stoi accepts the leading '+' or '-', so "+01" gives 1 and "-07" gives -7.
    int exponent = std::stoi(sci.substr(e + 1));
    std::string digits;
    // Dropping the point leaves only the significant digits: "1.25" becomes "125".
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    double a = std::fabs(v);
    // Zero is kept out of the exponent form here; it takes the plain branch below whatever its
    // sign.
    if (a != 0 && (a < 1e-6 || a >= 1e21)) {
        std::string mantissa = digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "");
        // For 1.5e-10: digits "15", mantissa "1.5", exponent -10, giving "1.5e-10"; a single digit
        // gets no point, so 1e21 gives "1e+21".
        return sign + mantissa + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    }
    // to_chars writes -0.0 with a leading '-', so the sign survives and the result is "-0".
    if (a == 0) return sign + "0";
    // For 0.07: to_chars gives "7e-02", exponent -2, one zero after the point, giving "0.07".
    if (exponent < 0) return sign + "0." + std::string(-exponent - 1, '0') + digits;
    auto whole = static_cast<std::size_t>(exponent) + 1;
    // For 1e20: digits "1" and 21 whole places, so 20 zeros are appended.
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    // For 12.5: exponent 1, two whole places, "125" splits into "12.5".
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

TEST(JsonWriter, NumbersMatchTheShortestFormEverywhere) {
    // A fixed seed makes any failing value reproducible.
    std::mt19937_64 rng(20261215);
    // decade spans -9 to 23, across both layout boundaries at 1e-6 and 1e21.
    std::uniform_int_distribution<int> decade(-9, 23), places(0, 17);
    std::uniform_real_distribution<double> unit(1, 10);
    for (int i = 0; i < 400000; ++i) {
        double v;
        switch (i % 4) {
            case 0:  // any bit pattern: mostly very large or very small
                // Random 64-bit patterns reach every exponent; NaN and infinities are skipped
                // because appendNumber refuses them, which is tested separately.
                v = std::bit_cast<double>(rng());
                if (!std::isfinite(v)) continue;
                break;
            case 1:  // around the switch between the two layouts
                v = unit(rng) * std::pow(10.0, decade(rng));
                break;
            case 2: {  // hundredths as the studio page writes them, and their neighbours
                // The C++ remainder keeps the sign of decade, so the upper bound ranges from 1e-9
                // to 1e12.
                std::uniform_real_distribution<double> span(0, std::pow(10.0, decade(rng) % 13));
                v = std::round(span(rng) * 100) / 100;
                // Stepping one ulp toward 0 or toward 1e13 turns a round value into one needing up
                // to 17 digits.
                if (rng() % 4 == 0) v = std::nextafter(v, rng() & 1 ? 0.0 : 1e13);
                break;
            }
            default: {  // few digits, as hand-written values have
                double scale = std::pow(10.0, places(rng));
                // decade % 8 lies between -7 and 7; dividing by scale leaves at most places
                // fractional digits.
                v = std::round(unit(rng) * std::pow(10.0, decade(rng) % 8) * scale) / scale;
            }
        }
        if (rng() & 1) v = -v;
        std::string text;
        ASSERT_TRUE(appendNumber(text, v));
        // ASSERT stops at the first mismatch, and hexfloat prints the exact bits of the offending
        // value.
        ASSERT_EQ(text, goLayout(v)) << std::hexfloat << v;
    }
}

TEST(JsonWriter, RefusesNaNAndInfinities) {
    // For each refused value appendNumber returns false and appends nothing; through Writer the
    // calls go on, and the refusal only appears at finish as an error.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        std::string out;
        EXPECT_FALSE(appendNumber(out, v));
        EXPECT_TRUE(out.empty());
        Writer w;
        w.beginArray();
        w.number(v);
        w.endArray();
        EXPECT_THAT(std::move(w).finish(), ErrorStartsWith("json:"));
    }
}

struct StringCase {
    std::string value;
    const char* expected;
};

TEST(JsonWriter, StringsAsGoWritesThem) {
    const StringCase cases[] = {
        {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
        {std::string("\x00\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
        {"line\nfeed\ttab\rcr", R"("line\nfeed\ttab\rcr")"},
        {"quote\" back\\", R"("quote\" back\\")"},
        {"\u2028\u2029", R"("\u2028\u2029")"},
        {"bad\xffutf8", R"("bad\ufffdutf8")"},
        {"trunc\xe2\x82", R"("trunc\ufffd\ufffd")"},
        {"é€😀", "\"é€😀\""},
        {"/slash", "\"/slash\""},
        {"\x7f", "\"\x7f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringText(c.value), c.expected) << c.expected;
}

// Each field shows one encoding rule: an empty Nil with NullIfEmpty writes null while an empty
// Empty writes []; an unset optional writes null; an empty Skipped with OmitEmpty loses its key.
struct Sample {
    std::map<std::string, int> Map;
    Bytes Data;
    std::vector<int> Nil;
    std::vector<int> Empty;
    std::optional<double> Maybe;
    std::string Skipped;

    static constexpr auto jsonFields() {
        // The tuple order is the key order in the output, as the expected text shows.
        return std::tuple{field("map", &Sample::Map), field("data", &Sample::Data),
                          field("nil", &Sample::Nil, NullIfEmpty), field("empty", &Sample::Empty),
                          field("maybe", &Sample::Maybe), field("skipped", &Sample::Skipped, OmitEmpty)};
    }
};

TEST(JsonWriter, RecordsMapsBytesAndLists) {
    Sample s;
    // std::map compares chars as unsigned, so "Z" sorts before "a" and "é", whose first byte is
    // above 0x7f, sorts last.
    s.Map = {{"b", 1}, {"a", 2}, {"é", 3}, {"Z", 4}};
    // Five bytes become eight standard base64 characters ending in one '='.
    s.Data = {0x00, 0x01, 0x02, 0xFA, 0xFB};
    EXPECT_EQ(encode(s).value(),
              R"({"map":{"Z":4,"a":2,"b":1,"é":3},"data":"AAEC+vs=","nil":null,"empty":[],"maybe":null})");
}

struct Spot {
    double x = 0, y = 0;
    static constexpr auto jsonFields() { return std::tuple{field("x", &Spot::x), field("y", &Spot::y)}; }
};

struct Trail {
    Spot first;
    std::vector<Spot> spots;
    static constexpr auto jsonFields() {
        return std::tuple{field("first", &Trail::first), field("spots", &Trail::spots)};
    }
};

// Records of numbers only take a shorter way when compact; both forms and
// the refusal of NaN must be those of every other record.
TEST(JsonWriter, RecordsOfNumbersOnly) {
    // The values reach -0, 1e+21 and 1e-7 inside nested records and inside a list of records.
    Trail t{{0.5, -0.0}, {{1e21, 1e-7}, {12.5, 0.1}}};
    EXPECT_EQ(encode(t).value(), R"({"first":{"x":0.5,"y":-0},"spots":[{"x":1e+21,"y":1e-7},{"x":12.5,"y":0.1}]})");
    EXPECT_EQ(encode(t, Style::Indented).value(),
              "{\n  \"first\": {\n    \"x\": 0.5,\n    \"y\": -0\n  },\n  \"spots\": [\n    {\n      \"x\": 1e+21,\n"
              "      \"y\": 1e-7\n    },\n    {\n      \"x\": 12.5,\n      \"y\": 0.1\n    }\n  ]\n}");
    // A NaN deep inside a list element must still fail the whole encode.
    t.spots[1].y = std::nan("");
    EXPECT_THAT(encode(t), ErrorStartsWith("json:"));
}

struct Placement {
    // Non-zero defaults make every plain field appear in the output.
    int X = 812, Y = 50;
    bool Positioned = true;
    int Color = 2;
    bool Private = true;
    std::vector<int> List;
    std::map<std::string, int> Map;
    static constexpr auto jsonFields() {
        return std::tuple{field("X", &Placement::X), field("Y", &Placement::Y),
                          field("Positioned", &Placement::Positioned), field("Color", &Placement::Color),
                          field("Private", &Placement::Private), field("List", &Placement::List, OmitEmpty),
                          field("Map", &Placement::Map, OmitEmpty)};
    }
};

TEST(JsonWriter, IndentedFormTwoSpacesNoTrailingNewline) {
    Placement p;
    // Two spaces per level and ": " after each key; the omitted empty List and Map leave no comma
    // after "Private" and no newline at the end.
    EXPECT_EQ(encode(p, Style::Indented).value(),
              "{\n  \"X\": 812,\n  \"Y\": 50,\n  \"Positioned\": true,\n  \"Color\": 2,\n  \"Private\": true\n}");
    p.List = {1, 2};
    p.Map = {{"k", 3}};
    EXPECT_EQ(encode(p, Style::Indented).value(),
              "{\n  \"X\": 812,\n  \"Y\": 50,\n  \"Positioned\": true,\n  \"Color\": 2,\n  \"Private\": true,\n"
              "  \"List\": [\n    1,\n    2\n  ],\n  \"Map\": {\n    \"k\": 3\n  }\n}");
    // Used directly in indented style, empty containers stay as [] and {} with nothing inside
    // them.
    Writer w(Style::Indented);
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.endArray();
    w.key("b");
    w.beginObject();
    w.endObject();
    w.endObject();
    EXPECT_EQ(std::move(w).finish().value(), "{\n  \"a\": [],\n  \"b\": {}\n}");
}

}  // namespace
}  // namespace scribolta::json
