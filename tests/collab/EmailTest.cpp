#include <gtest/gtest.h>

#include "collab/Email.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;

TEST(EmailTest, AcceptsBareAddressesAndNormalisesThem) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c :
         {Case{"  Mario.Rossi@Example.COM ", "mario.rossi@example.com"},
          Case{"mario+tag@example.com", "mario+tag@example.com"},
          Case{"o'brien@example.com", "o'brien@example.com"},
          Case{"mario@localhost", "mario@localhost"}, Case{"a@b", "a@b"},
          Case{"mário@example.com", "mário@example.com"},
          Case{"MÁRIO@ÉXAMPLE.IT", "mário@éxample.it"},
          Case{"a!#$%&'*+/=?^_`{|}~-@example.com", "a!#$%&'*+/=?^_`{|}~-@example.com"},
          Case{"\u00a0anna@example.com\u3000", "anna@example.com"}}) {
        auto r = NormalizeEmail(c.in);
        ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error().text();
        EXPECT_EQ(*r, c.out);
    }
}

TEST(EmailTest, RefusesEverythingButABareAddress) {
    for (const char* in : {"mario",
                           "",
                           "   ",
                           "Mario <mario@example.com>",
                           "<mario@example.com>",
                           "\"mario\"@example.com",
                           "\"\"@example.com",
                           "mario.@example.com",
                           ".mario@example.com",
                           "ma..rio@example.com",
                           "mario@example..com",
                           "mario@example.com (comment)",
                           "(comment)mario@example.com",
                           "mario @example.com",
                           "mario@ example.com",
                           "@example.com",
                           "mario@",
                           "mario@@example.com",
                           "mario@example.com,luigi@example.com",
                           "mario@example.com.",
                           "group: mario@example.com;",
                           "mario@[127.0.0.1]",
                           "ma\\rio@example.com",
                           "ma\"rio@example.com",
                           "mario@exa:mple.com",
                           "mario\r@example.com",
                           "mario@exam\nple.com",
                           "mario\x7f@example.com"}) {
        EXPECT_THAT(NormalizeEmail(in), ErrorIs("Inserisci un indirizzo email valido")) << in;
    }
    EXPECT_THAT(NormalizeEmail(std::string("ma\0rio@example.com", 18)),
                ErrorIs("Inserisci un indirizzo email valido"));
}

TEST(EmailTest, LimitsTheLengthAfterTrimming) {
    std::string at254 = std::string(242, 'a') + "@example.com";
    ASSERT_EQ(at254.size(), 254u);
    EXPECT_EQ(NormalizeEmail("  " + at254 + "  ").value(), at254);
    EXPECT_THAT(NormalizeEmail("a" + at254), ErrorIs("Email troppo lunga"));
    // The length is checked before the form.
    EXPECT_THAT(NormalizeEmail(std::string(300, '<')), ErrorIs("Email troppo lunga"));
}

}  // namespace
}  // namespace scribolta::collab
