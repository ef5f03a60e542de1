/*
 * Tests the JSON helpers for handlers and the request gate. readJSON decodes a request body into a
 * struct described by its jsonFields, and gives each class of failure its own error text.
 * writeJSON and writeJSONError fill status, headers and body, turning a value that cannot be
 * encoded into a 500. RequestCounter limits requests per address and second and prunes its table
 * once it grows past 1024 entries. isBrowserOriginated tells from Origin or Sec-Fetch-Site whether
 * a browser sent the request.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "net/JsonBody.h"
#include "net/RequestGate.h"
#include "support/Matchers.h"

namespace scribolta::net {
namespace {

using scribolta::testing::ErrorIs;

struct Sample {
    std::string Name;
    std::int64_t At = 0;
    // Pairs each JSON name with a member; readJSON and json::encode both use this list.
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &Sample::Name), json::field("at", &Sample::At)};
    }
};

// An empty type leaves out Content-Type entirely, to test a request without one.
Request jsonRequest(std::string body, std::string_view type = "application/json") {
    Request r;
    r.method = "POST";
    if (!type.empty()) r.headers.set("Content-Type", type);
    r.body = std::move(body);
    return r;
}

TEST(ReadJSON, DecodesExactlyOneValueOfTheTargetsMembers) {
    Sample s;
    // Whitespace around the single value, including CR, LF and tab, is accepted.
    ASSERT_TRUE(readJSON(jsonRequest(" {\"name\":\"a\",\"at\":5}\r\n\t "), s));
    EXPECT_EQ(s.Name, "a");
    EXPECT_EQ(s.At, 5);
}

TEST(ReadJSON, GivesEachFailureItsText) {
    struct Case {
        std::string body;
        std::string type;
        bool tooLarge;
        const char* error;
    };
    // The wrapper around the name's value is 11 bytes, so fits is exactly maxJsonBodyBytes long
    // and over is one byte longer.
    const std::string fits = "{\"name\":\"" + std::string(maxJsonBodyBytes - 11, 'x') + "\"}";
    const std::string over = "{\"name\":\"" + std::string(maxJsonBodyBytes - 10, 'x') + "\"}";
    const Case cases[] = {
        {"{}", "application/json; charset=utf-8", false, "Formato richiesta non valido"},
        {"{}", "", false, "Formato richiesta non valido"},
        {"{}", "text/plain", false, "Formato richiesta non valido"},
        {"{\"name\":\"a\",\"extra\":1}", "application/json", false,
         "Richiesta troppo grande o non valida"},
        {"{\"name\":5}", "application/json", false, "Richiesta troppo grande o non valida"},
        {"{\"name\":\"a\"", "application/json", false, "Richiesta troppo grande o non valida"},
        {"", "application/json", false, "Richiesta troppo grande o non valida"},
        {"[1,2]", "application/json", false, "Richiesta troppo grande o non valida"},
        {over, "application/json", false, "Richiesta troppo grande o non valida"},
        {"{}", "application/json", true, "Richiesta troppo grande o non valida"},
        {"{} {}", "application/json", false, "Richiesta non valida"},
        {"{\"name\":\"a\"}x", "application/json", false, "Richiesta non valida"},
        {"{\"name\":\"}\"}]", "application/json", false, "Richiesta non valida"},
    };
    for (const auto& c : cases) {
        auto req = jsonRequest(c.body, c.type);
        req.bodyTooLarge = c.tooLarge;
        Sample s;
        EXPECT_THAT(readJSON(req, s), ErrorIs(c.error)) << c.body.substr(0, 40) << " / " << c.type;
    }
    Sample s;
    ASSERT_EQ(fits.size(), maxJsonBodyBytes);
    EXPECT_TRUE(readJSON(jsonRequest(fits), s));
}

TEST(WriteJSON, AnswersCompactJsonWithALineFeedAndEscapes) {
    Response res;
    writeJSON(res, 201, Sample{"<a&b>", 1});
    EXPECT_EQ(res.status, 201);
    EXPECT_EQ(res.headers.get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res.headers.get("Cache-Control"), "no-store");
    EXPECT_EQ(res.body, "{\"name\":\"\\u003ca\\u0026b\\u003e\",\"at\":1}\n");
    writeJSONError(res, 403, "Accesso non autorizzato");
    EXPECT_EQ(res.body, "{\"error\":\"Accesso non autorizzato\"}\n");
}

TEST(WriteJSON, AValueThatCannotBeWrittenIsAServerErrorWithTheWritersText) {
    struct Reading {
        double Value = 0;
        static constexpr auto jsonFields() {
            return std::tuple{json::field("value", &Reading::Value)};
        }
    };
    const Reading unwritable{std::numeric_limits<double>::quiet_NaN()};
    // NaN has no JSON form, so encoding fails; its text is what the answer must carry.
    auto failed = json::encode(unwritable);
    ASSERT_FALSE(failed);
    Response res;
    writeJSON(res, 200, unwritable);
    // The status asked for, 200, gives way to 500.
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.headers.get("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(res.body, "{\"error\":\"" + failed.error().text() + "\"}\n");
}

TEST(RequestCounter, AllowsOneHundredPerAddressAndSecond) {
    RequestCounter counter;
    // Requests 1 to 100 in second 1000 pass; the 101st and any later ones in that second are
    // refused.
    for (int i = 1; i <= 100; ++i) ASSERT_TRUE(counter.allow("10.0.0.2", 1000)) << i;
    EXPECT_FALSE(counter.allow("10.0.0.2", 1000));
    EXPECT_FALSE(counter.allow("10.0.0.2", 1000));
    EXPECT_TRUE(counter.allow("10.0.0.3", 1000));
    // A new second starts a fresh count for the same address.
    EXPECT_TRUE(counter.allow("10.0.0.2", 1001));
}

TEST(RequestCounter, PrunesOldAddressesOnceMoreThan1024AreKnown) {
    RequestCounter counter;
    for (int i = 0; i < 1024; ++i) counter.allow("old-" + std::to_string(i), 100);
    counter.allow("recent", 105);
    // 1024 entries is not more than the limit, so nothing is pruned yet.
    EXPECT_EQ(counter.size(), 1025u);
    counter.allow("new", 111);  // 1026 entries; the old ones are 11 s old
    // Only "recent", 6 s old, and "new" remain; the 11-second-old entries are dropped.
    EXPECT_EQ(counter.size(), 2u);
}

TEST(BrowserOrigin, AnyNonEmptyOriginOrFetchSiteCounts) {
    Request r;
    EXPECT_FALSE(isBrowserOriginated(r));
    // An empty Origin is no origin.
    r.headers.set("Origin", "");
    EXPECT_FALSE(isBrowserOriginated(r));
    // Any non-empty value counts, even the literal "null".
    r.headers.set("Origin", "null");
    EXPECT_TRUE(isBrowserOriginated(r));
    Request f;
    f.headers.set("Sec-Fetch-Site", "none");
    // Sec-Fetch-Site counts by itself, even with the value "none".
    EXPECT_TRUE(isBrowserOriginated(f));
}

}  // namespace
}  // namespace scribolta::net
