/*
 * Checks the join-request signing scheme: how a request is turned into its canonical signed text,
 * how an identity's key pair and ID relate, what a freshly made request carries, and that
 * VerifyJoin refuses each kind of faulty request. Requests are built by Identity::JoinRequest from
 * a clock, changed here field by field, and optionally re-signed with the identity's key before
 * being handed to VerifyJoin. ManualClock keeps time fixed, so signing and checking see the same
 * "now".
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/Utf8.h"
#include "collab/Fixtures.h"
#include "collab/Identity.h"
#include "collab/Signing.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;
using testing::makeIdentity;
using testing::resigned;
using testing::signText;

TEST(IdentityTest, SignedMessageIsCompactJsonWithAnEmptySignature) {
    // The name packs one of each escape class: markup characters, quote, backslash, the three
    // short escapes, control bytes at both ends of the range, DEL, the line and paragraph
    // separators, a valid two-byte character and a lone 0xff byte that is not valid UTF-8.
    JoinRequest r{.Name = "A<b>&\"c\\\n\r\t\x01\x1f\x7f\u2028\u2029é\xff",
                  .Email = "a@b",
                  .Public = "PUB",
                  .Nonce = "NONCE",
                  .At = -5,
                  .Signature = "ignored"};
    EXPECT_EQ(
        signedMessage(r),
        "{\"name\":"
        "\"A\\u003cb\\u003e\\u0026\\\"c\\\\\\n\\r\\t\\u0001\\u001f\x7f\\u2028\\u2029é\\ufffd\","
        "\"email\":\"a@b\",\"public\":\"PUB\",\"nonce\":\"NONCE\",\"at\":-5,\"signature\":\"\"}");
}

TEST(IdentityTest, IDIsTheKeyIDOfThePublicHalf) {
    Identity id = makeIdentity("Anna", "anna@example.com");
    PublicKey pub = id.publicKey();
    // The second 32 bytes of the stored key equal the public key, so the key holds the private
    // half first and the public half after it.
    EXPECT_TRUE(std::equal(pub.begin(), pub.end(), id.Key.begin() + 32));
    EXPECT_EQ(id.ID(), KeyID(pub));
    EXPECT_EQ(id.ID().size(), 64u);
    // The device code is the first 12 characters of the 64-character ID.
    EXPECT_EQ(deviceCode(id.ID()), id.ID().substr(0, 12));
    // The key pair is consistent: requests it signs verify.
    ManualClock clock;
    // VerifyJoin answers with the public key it checked, which proves the private and public
    // halves belong together.
    EXPECT_EQ(VerifyJoin(id.JoinRequest(clock).value(), clock).value(), pub);
}

TEST(IdentityTest, JoinRequestCarriesTheIdentityAndAFreshNonce) {
    // The request time is in whole seconds: 1'700'000'123'456 loses its last three digits and
    // becomes 1'700'000'123.
    ManualClock clock(1'700'000'123'456);
    Identity id = makeIdentity("Anna Bianchi", "anna@example.com");
    auto a = id.JoinRequest(clock).value();
    auto b = id.JoinRequest(clock).value();
    EXPECT_EQ(a.Name, "Anna Bianchi");
    EXPECT_EQ(a.Email, "anna@example.com");
    EXPECT_EQ(a.At, 1'700'000'123);
    EXPECT_EQ(a.Public, base64UrlEncode(id.publicKey()));
    // Unpadded base64url lengths: 32 key bytes give 43 characters and 64 signature bytes give 86.
    EXPECT_EQ(a.Public.size(), 43u);
    EXPECT_EQ(a.Signature.size(), 86u);
    EXPECT_EQ(a.Nonce.size(), 32u);
    // Two requests made at the same instant still differ, because each draws a new nonce.
    EXPECT_NE(a.Nonce, b.Nonce);
}

// Every case is refused with the same text, so a caller cannot tell which check failed.
TEST(IdentityTest, VerifyJoinRefusesEveryFaultWithOneText) {
    ManualClock clock;
    const Identity id = makeIdentity("Anna", "anna@example.com");
    const JoinRequest good = id.JoinRequest(clock).value();
    const std::int64_t now = clock.unixSeconds();
    // Applies a change and then re-signs the request, so the signature stays valid and only the
    // rule under test can reject it.
    auto signedWith = [&](std::function<void(JoinRequest&)> change) {
        JoinRequest r = good;
        change(r);
        return resigned(r, id.Key);
    };
    // Applies a change but keeps the old signature, so the signature check is the one that must
    // fail.
    auto changed = [&](std::function<void(JoinRequest&)> change) {
        JoinRequest r = good;
        change(r);
        return r;
    };
    std::string name80;
    // "è" is two bytes in UTF-8, so this name is 80 characters but 160 bytes; the limit is counted
    // in characters.
    for (int i = 0; i < 80; ++i) name80 += "è";
    struct Case {
        const char* what;
        JoinRequest request;
        bool valid;
    };
    // The time window is ±120 seconds, inclusive at both ends. The extreme int64 times must be
    // refused rather than wrap around when the offset from now is computed.
    const Case cases[] = {
        {"as made", good, true},
        {"120 s ago", signedWith([&](auto& r) { r.At = now - 120; }), true},
        {"120 s ahead", signedWith([&](auto& r) { r.At = now + 120; }), true},
        {"121 s ago", signedWith([&](auto& r) { r.At = now - 121; }), false},
        {"121 s ahead", signedWith([&](auto& r) { r.At = now + 121; }), false},
        {"far past", signedWith([&](auto& r) { r.At = std::numeric_limits<std::int64_t>::min(); }),
         false},
        {"far future",
         signedWith([&](auto& r) { r.At = std::numeric_limits<std::int64_t>::max(); }), false},
        {"name with trailing space", signedWith([](auto& r) { r.Name = "Anna "; }), false},
        {"name with a tab", signedWith([](auto& r) { r.Name = "An\tna"; }), false},
        {"empty name", signedWith([](auto& r) { r.Name = ""; }), false},
        {"80-character name", signedWith([&](auto& r) { r.Name = name80; }), true},
        {"81-character name", signedWith([&](auto& r) { r.Name = name80 + "a"; }), false},
        {"name with markup", signedWith([](auto& r) { r.Name = "A<b> & C"; }), true},
        {"e-mail with a capital", signedWith([](auto& r) { r.Email = "Anna@example.com"; }), false},
        {"e-mail with spaces", signedWith([](auto& r) { r.Email = " anna@example.com"; }), false},
        {"not an e-mail", signedWith([](auto& r) { r.Email = "anna"; }), false},
        {"31-byte nonce", signedWith([](auto& r) { r.Nonce.pop_back(); }), false},
        {"33-byte nonce", signedWith([](auto& r) { r.Nonce += "A"; }), false},
        {"padded public key", signedWith([](auto& r) { r.Public += "="; }), false},
        {"31-byte public key", signedWith([&](auto& r) {
             auto pub = id.publicKey();
             // A key one byte short, encoded correctly, so the only fault is its length.
             r.Public = base64UrlEncode(std::span(pub).first(31));
         }),
         false},
        {"63-byte signature", changed([](auto& r) {
             // Decodes the signature to bytes, drops the last one and encodes it again, leaving 63
             // bytes.
             auto sig = base64UrlDecode(r.Signature).value();
             sig.pop_back();
             r.Signature = base64UrlEncode(sig);
         }),
         false},
        {"name changed after signing", changed([](auto& r) { r.Name = "Anne"; }), false},
        {"e-mail changed after signing", changed([](auto& r) { r.Email = "anne@example.com"; }),
         false},
        {"nonce changed after signing",
         changed([](auto& r) { r.Nonce[0] = r.Nonce[0] == 'A' ? 'B' : 'A'; }), false},
        {"time changed after signing", changed([](auto& r) { r.At -= 1; }), false},
        {"another key",
         changed([](auto& r) { r.Public = base64UrlEncode(makeIdentity("x", "x@y").publicKey()); }),
         false},
        {"spaces after colons", changed([&](auto& r) {
             std::string text = signedMessage(r);
             std::string spaced;
             for (char c : text) {
                 spaced += c;
                 if (c == ':') spaced += ' ';
             }
             // Signs text that differs from the canonical form only by spaces. Verification
             // rebuilds the exact text itself, so this signature cannot match.
             r.Signature = signText(id.Key, spaced);
         }),
         false},
        {"members in another order", changed([&](auto& r) {
             std::string text = "{\"email\":\"" + r.Email + "\",\"name\":\"" + r.Name +
                                "\",\"public\":\"" + r.Public + "\",\"nonce\":\"" + r.Nonce +
                                "\",\"at\":" + std::to_string(r.At) + ",\"signature\":\"\"}";
             // The same members in another order. Verification rebuilds the text in its fixed
             // order, so this signature fails too.
             r.Signature = signText(id.Key, text);
         }),
         false},
        {"markup signed without escapes", changed([&](auto& r) {
             r.Name = "A<b> & C";
             std::string text = "{\"name\":\"A<b> & C\",\"email\":\"" + r.Email +
                                "\",\"public\":\"" + r.Public + "\",\"nonce\":\"" + r.Nonce +
                                "\",\"at\":" + std::to_string(r.At) + ",\"signature\":\"\"}";
             r.Signature = signText(id.Key, text);
         }),
         false},
    };
    for (const auto& c : cases) {
        auto result = VerifyJoin(c.request, clock);
        if (c.valid) {
            // ASSERT stops the test here, so the following line never dereferences an empty
            // result.
            ASSERT_TRUE(result.has_value()) << c.what;
            EXPECT_EQ(*result, id.publicKey()) << c.what;
        } else {
            EXPECT_THAT(result, ErrorIs("Accesso non autorizzato")) << c.what;
        }
    }
}

}  // namespace
}  // namespace scribolta::collab
