#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Matchers.h"
#include "teamsbridge/Origin.h"

namespace scribolta::teamsbridge {
namespace {

using testing::ErrorIs;

constexpr const char* badAddress =
    "Inserisci l’indirizzo HTTPS del server, senza credenziali o parametri";
constexpr const char* badPath = "Percorso del server non valido";
constexpr const char* notHttps = "Il server deve usare HTTPS con un certificato valido";

struct OriginCase {
    const char* address;
    const char* origin;  // nullptr: refused with error
    const char* error;
};

constexpr OriginCase kOriginCases[] = {
    {"http://127.0.0.1:8080/relay/", "http://127.0.0.1:8080/relay", nullptr},
    {"  https://relay.example.com/  ", "https://relay.example.com", nullptr},
    {"HTTPS://Relay.Example.com/a-b_c/D9", "https://Relay.Example.com/a-b_c/D9", nullptr},
    {"https://relay.example.com//", "https://relay.example.com", nullptr},
    {"http://127.45.0.9", "http://127.45.0.9", nullptr},
    {"http://[::1]:9000/r", "http://[::1]:9000/r", nullptr},
    // Plain HTTP only on a loopback address written as an IP.
    {"http://localhost:8080/relay", nullptr, notHttps},
    {"http://192.168.1.5/relay", nullptr, notHttps},
    {"http://[::2]/relay", nullptr, notHttps},
    {"ftp://relay.example.com", nullptr, notHttps},
    {"//relay.example.com", nullptr, notHttps},
    // Credentials, parameters, and what is not an address.
    {"https://user:secret@relay.example.com", nullptr, badAddress},
    {"https://@relay.example.com", nullptr, badAddress},
    {"https://relay.example.com/r?x=1", nullptr, badAddress},
    {"https://relay.example.com/r?", nullptr, badAddress},
    {"https://relay.example.com/r#top", nullptr, badAddress},
    {"relay.example.com/r", nullptr, badAddress},
    {"https://", nullptr, badAddress},
    {"https://:443", nullptr, badAddress},
    {"https:relay.example.com", nullptr, badAddress},
    {"https://relay example.com", nullptr, badAddress},
    {"https://relay.example.com:44a3", nullptr, badAddress},
    {"https://relay.example.com/a%zz", nullptr, badAddress},
    {"https://relay.example.com/a%41", nullptr, badAddress},  // "A" needs no escape
    {"https://relay.example.com/a\tb", nullptr, badAddress},
    {"", nullptr, badAddress},
    // Paths with anything but letters, digits, "-", "_" and "/".
    {"https://relay.example.com/a.b", nullptr, badPath},
    {"https://relay.example.com/a%20b", nullptr, badPath},
    {"https://relay.example.com/a//b", nullptr, badPath},
    {"https://relay.example.com/a:b", nullptr, badPath},
    {"https://relay.example.com/~me", nullptr, badPath},
};

TEST(PublicOriginTest, NormalisesOrRefuses) {
    for (const auto& c : kOriginCases) {
        SCOPED_TRACE(c.address);
        auto origin = PublicOrigin(c.address);
        if (c.origin)
            EXPECT_EQ(origin.value_or("refused: " + (origin ? "" : origin.error().text())),
                      c.origin);
        else
            EXPECT_THAT(origin, ErrorIs(c.error));
    }
}

TEST(PairCodeTest, TrimsRemovesSpacesAndUpperCases) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    constexpr Case cases[] = {
        {"  ab c1 23 4x \t", "ABC1234X"},
        {"ABCDE12345", "ABCDE12345"},
        {"\u00a0abc\u00a0", "ABC"},  // Unicode blanks around it
        {"a\tb", "A\tB"},            // only spaces are removed inside
    };
    for (const auto& c : cases) EXPECT_EQ(normalizePairCode(c.typed), c.sent) << c.typed;
}

constexpr const char* relay = "https://relay.example.com/r";
constexpr const char* code32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

std::string link(const std::string& query) {
    return "scribolta://link?" + query;
}

TEST(DeviceLinkTest, AcceptsTheConfiguredRelay) {
    const std::string variants[] = {
        link("server=https://relay.example.com/r&code=" + std::string(code32)),
        link("code=" + std::string(code32) + "&server=https://relay.example.com/r/"),
        link("server=https%3A%2F%2Frelay.example.com%2Fr&code=" + std::string(code32)),
        "SCRIBOLTA://link?server=https://relay.example.com/r&code=" + std::string(code32),
    };
    for (const auto& text : variants) {
        SCOPED_TRACE(text);
        auto parsed = ParseDeviceLink(text, relay);
        ASSERT_TRUE(parsed) << parsed.error().text();
        EXPECT_EQ(parsed->Origin, relay);
        EXPECT_EQ(parsed->Code, code32);
    }
}

TEST(DeviceLinkTest, RefusesMalformedOrForeignLinks) {
    const std::string server = "server=https://relay.example.com/r";
    const std::string code = "code=" + std::string(code32);
    struct Case {
        std::string link;
        const char* error;
    };
    const Case cases[] = {
        {link(server + "&" + code + "&x=1"), "Collegamento non valido"},
        {link(server + "&" + code + "&" + code), "Collegamento non valido"},
        {link(server + "&code=" + std::string(code32).substr(1)), "Collegamento non valido"},
        {link(server + "&code=" + std::string(code32) + "6"), "Collegamento non valido"},
        {link(server + "&code=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123+5"),
         "Collegamento non valido"},  // "+" is a space
        {link(server + "&code=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123%2F5"), "Collegamento non valido"},
        {link(server + "&code=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123=5"), "Collegamento non valido"},
        {link(server + ";" + code), "Collegamento non valido"},
        {link(server + "&code=%zz"), "Collegamento non valido"},
        {link(code), "Collegamento non valido"},
        {"scribolta://link", "Collegamento non valido"},
        {link("server=https://other.example.com/r&" + code),
         "Server diverso da quello configurato sul PC"},
        {link("server=https://relay.example.com&" + code),
         "Server diverso da quello configurato sul PC"},
        {link("server=http://relay.example.com/r&" + code),
         "Server diverso da quello configurato sul PC"},
        {link("server=&" + code), "Server diverso da quello configurato sul PC"},
        {"https://link?" + server + "&" + code, "Collegamento Scribolta non valido"},
        {"scribolta://LINK?" + server + "&" + code, "Collegamento Scribolta non valido"},
        {"scribolta://link/?" + server + "&" + code, "Collegamento Scribolta non valido"},
        {"scribolta://me@link?" + server + "&" + code, "Collegamento Scribolta non valido"},
        {link(server + "&" + code) + "#x", "Collegamento Scribolta non valido"},
        {"scribolta:link?" + server + "&" + code, "Collegamento Scribolta non valido"},
        {link(server + "&" + code + "\n"), "Collegamento Scribolta non valido"},
        {link(server + "&" + code + "&pad=" + std::string(2048, 'x')), "Collegamento troppo lungo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.substr(0, 200));
        EXPECT_THAT(ParseDeviceLink(c.link, relay), ErrorIs(c.error));
    }
}

TEST(DeviceLinkTest, LengthLimitIsInclusive) {
    std::string base = link("server=https://relay.example.com/r&code=" + std::string(code32));
    std::string exact = base + "&" + std::string(2048 - base.size() - 1, 'x');
    ASSERT_EQ(exact.size(), 2048u);
    // At the limit the link is read (and refused for its third key only).
    EXPECT_THAT(ParseDeviceLink(exact, relay), ErrorIs("Collegamento non valido"));
    EXPECT_THAT(ParseDeviceLink(exact + "x", relay), ErrorIs("Collegamento troppo lungo"));
}

}  // namespace
}  // namespace scribolta::teamsbridge
