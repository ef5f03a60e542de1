#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "base/Hex.h"
#include "collab/Certificate.h"
#include "collab/Fixtures.h"
#include "support/Matchers.h"

namespace scribolta::collab {
namespace {

using scribolta::testing::ErrorIs;

struct ParsedCertificate {
    explicit ParsedCertificate(const std::string& pem) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    ~ParsedCertificate() { X509_free(cert); }
    X509* cert = nullptr;
};

std::string commonName(const X509_NAME* name) {
    char buf[128] = {};
    X509_NAME_get_text_by_NID(const_cast<X509_NAME*>(name), NID_commonName, buf, sizeof buf);
    return buf;
}

TEST(CertificateTest, NewCertificateFillsEveryItem) {
    ManualClock clock(1'709'164'800'000);  // 2024-02-29 00:00:00 UTC
    auto key = GenerateKey().value();
    auto pem = NewCertificate(key, clock).value();
    EXPECT_TRUE(pem.Certificate.starts_with("-----BEGIN CERTIFICATE-----\n"));
    EXPECT_TRUE(pem.Key.starts_with("-----BEGIN PRIVATE KEY-----\n"));

    ParsedCertificate parsed(pem.Certificate);
    X509* cert = parsed.cert;
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_get_version(cert), X509_VERSION_3);
    EXPECT_EQ(commonName(X509_get_subject_name(cert)), "Scribolta Beta LAN");
    EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(cert)), 1);
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);

    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    EXPECT_LE(BN_num_bits(serial), 120);
    EXPECT_FALSE(BN_is_negative(serial));
    BN_free(serial);

    ASN1_TIME* expectBefore = ASN1_TIME_set(nullptr, 1'709'164'800 - 3600);
    ASN1_TIME* expectAfter = ASN1_TIME_set(nullptr, 1'772'323'200);  // 2026-03-01: no 29 February
    EXPECT_EQ(ASN1_TIME_compare(X509_get0_notBefore(cert), expectBefore), 0);
    EXPECT_EQ(ASN1_TIME_compare(X509_get0_notAfter(cert), expectAfter), 0);
    ASN1_TIME_free(expectBefore);
    ASN1_TIME_free(expectAfter);

    EXPECT_EQ(X509_get_key_usage(cert),
              static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_KEY_CERT_SIGN));
    EXPECT_EQ(X509_get_extended_key_usage(cert), static_cast<uint32_t>(XKU_SSL_SERVER));
    EXPECT_EQ(X509_check_ca(cert), 1);
    EXPECT_EQ(X509_get_pathlen(cert), -1);
    EXPECT_EQ(X509_check_host(cert, "scribolta.local", 0, 0, nullptr), 1);

    EVP_PKEY* pub = X509_get0_pubkey(cert);
    EXPECT_EQ(EVP_PKEY_get_id(pub), EVP_PKEY_ED25519);
    unsigned char raw[32];
    size_t rawLength = sizeof raw;
    EVP_PKEY_get_raw_public_key(pub, raw, &rawLength);
    EXPECT_TRUE(std::equal(raw, raw + 32, key.begin() + 32));
    EXPECT_EQ(X509_verify(cert, pub), 1);

    // The private key block is the same key in PKCS #8.
    BIO* bio = BIO_new_mem_buf(pem.Key.data(), static_cast<int>(pem.Key.size()));
    EVP_PKEY* priv = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(priv, pub), 1);
    EVP_PKEY_free(priv);
}

TEST(CertificateTest, SerialsAreDrawnAnew) {
    auto key = GenerateKey().value();
    auto a = NewCertificate(key).value(), b = NewCertificate(key).value();
    ParsedCertificate pa(a.Certificate), pb(b.Certificate);
    EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(pa.cert), X509_get0_serialNumber(pb.cert)),
              0);
}

TEST(CertificateTest, PinHashesTheSubjectPublicKeyInfo) {
    auto key = GenerateKey().value();
    auto pem = NewCertificate(key).value();
    // RFC 8410: the Ed25519 SubjectPublicKeyInfo is a fixed prefix and the key.
    Bytes spki = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
    spki.insert(spki.end(), key.begin() + 32, key.end());
    std::string expected = CertificatePin(pem.Certificate).value();
    EXPECT_EQ(expected.size(), 64u);
    Identity holder;
    holder.Key = key;
    EXPECT_NE(expected, holder.ID());  // the pin covers more than the raw key
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(spki.data(), spki.size(), digest, &length, EVP_sha256(), nullptr);
    EXPECT_EQ(expected, hexEncode(std::span<const std::uint8_t>(digest, 32)));
}

TEST(CertificateTest, PinTakesTheFirstBlockOnly) {
    auto first = NewCertificate(GenerateKey().value()).value();
    auto second = NewCertificate(GenerateKey().value()).value();
    const std::string pin = CertificatePin(first.Certificate).value();
    EXPECT_EQ(CertificatePin("leading text\n" + first.Certificate + second.Certificate + first.Key)
                  .value(),
              pin);
    EXPECT_THAT(CertificatePin(first.Key + first.Certificate), ErrorIs("Certificato non valido"));
    EXPECT_THAT(CertificatePin(""), ErrorIs("Certificato non valido"));
    EXPECT_THAT(
        CertificatePin("-----BEGIN CERTIFICATE-----\nnot base64!\n-----END CERTIFICATE-----\n"),
        ErrorIs("Certificato non valido"));
    // A well-formed block that holds no certificate fails in the parser.
    auto garbage = CertificatePin("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    ASSERT_FALSE(garbage.has_value());
    EXPECT_TRUE(garbage.error().text().starts_with("x509:")) << garbage.error().text();
}

TEST(CertificateTest, RefusesAKeyWhosePublicHalfDoesNotMatch) {
    auto key = GenerateKey().value();
    key[40] ^= 1;
    EXPECT_FALSE(NewCertificate(key).has_value());
}

}  // namespace
}  // namespace scribolta::collab
