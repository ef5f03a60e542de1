/*
 * Builds a fresh Ed25519 key and a one-year self-signed certificate for it, and returns both as
 * PEM text so tests can hand them to servers or parse them back. The certificate is its own issuer
 * and carries the extensions the header comment describes. The DNS name can be chosen.
 */
#pragma once
// Self-signed Ed25519 certificates for tests of TLS servers and clients,
// shaped like the presenter's: a certification authority for itself with the
// DNS name "scribolta.local".

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace scribolta::testing {

struct TestCertificate {
    std::string certificatePEM;
    std::string privateKeyPEM;
};

// Copies the memory BIO's contents out, so the text outlives the BIOs freed when
// makeTestCertificate returns.
inline std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

inline TestCertificate makeTestCertificate(const char* dnsName = "scribolta.local") {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
    // Version numbers count from zero, so 2 means X.509 v3, the version that carries extensions.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 1);
    // Valid from an hour back, so the certificate is already valid the moment it is made.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600L * 24 * 365);
    X509_set_pubkey(x.get(), key.get());
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    // Subject as issuer makes the certificate self-signed; the extension context below also names
    // it as both issuer and subject.
    X509_set_issuer_name(x.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, x.get(), x.get(), nullptr, nullptr, 0);
    std::string san = std::string("DNS:") + dnsName;
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                              std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"},
                              std::pair{NID_ext_key_usage, "serverAuth"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x.get(), ext, -1);
        // X509_add_ext stores its own copy, so the extension built on each round is freed here.
        X509_EXTENSION_free(ext);
    }
    // Ed25519 signs without a separate digest, hence the null digest.
    X509_sign(x.get(), key.get(), nullptr);
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_X509(certBio.get(), x.get());
    // Written with no cipher, so the key PEM is unencrypted.
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {bioText(certBio.get()), bioText(keyBio.get())};
}

}  // namespace scribolta::testing
