/*
 * Builds the presenter's self-signed X.509 v3 certificate and computes the pin that participants
 * compare against it. NewCertificate rebuilds the Ed25519 key from the first 32 bytes of the
 * stored key and checks it against the stored public half. It then fills in the serial, names,
 * validity and extensions, signs the certificate and writes it and the key as PEM text.
 * CertificatePin reads only the first PEM block, parses it as DER and hashes its
 * SubjectPublicKeyInfo. OpenSSL objects are held by unique_ptr wrappers, and failures turn
 * OpenSSL's error queue into an Error.
 */
#include "collab/Certificate.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <ctime>

#include "base/Hex.h"
#include "base/Random.h"
#include "collab/Digest.h"
#include "collab/OpenSsl.h"

namespace scribolta::collab {

namespace {

using detail::Bio;
using detail::PKey;
using detail::X509Ptr;

std::unexpected<Error> openSslFailure(const char* what) {
    return failure(detail::lastOpenSslError(what));
}

// A serial drawn uniformly from [0, 2^120): 15 random bytes.
Result<void> setRandomSerial(X509* cert) {
    // 15 bytes give 120 random bits; BN_bin2bn reads them big-endian as a non-negative number.
    std::array<std::uint8_t, 15> bytes{};
    secureRandom(bytes);
    std::unique_ptr<BIGNUM, detail::Deleter<BN_free>> bn(
        BN_bin2bn(bytes.data(), bytes.size(), nullptr));
    if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)))
        return openSslFailure("x509");
    return {};
}

// Two calendar years later; a 29 February lands on 1 March, as adding years
// to a date does elsewhere.
std::time_t twoYearsLater(std::time_t t) {
    std::tm tm{};
    // Works in UTC and lets timegm normalise the result: 29 February 2024 plus two years is 29
    // February 2026, which becomes 1 March 2026.
    gmtime_r(&t, &tm);
    tm.tm_year += 2;
    return timegm(&tm);
}

Result<void> addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    // The value text is parsed in the given context; -1 appends the extension after those already
    // present.
    std::unique_ptr<X509_EXTENSION, detail::Deleter<X509_EXTENSION_free>> ext(
        X509V3_EXT_conf_nid(nullptr, ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) return openSslFailure("x509");
    return {};
}

Result<std::string> bioText(BIO* bio) {
    char* data = nullptr;
    // The returned pointer refers to the BIO's own buffer, so the text is copied into a string
    // before the BIO is freed.
    long length = BIO_get_mem_data(bio, &data);
    if (length <= 0 || !data) return openSslFailure("pem");
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

Result<CertificatePEM> NewCertificate(const PrivateKey& key, const Clock& clock) {
    PKey pkey = detail::ed25519FromSeed(std::span(key).first(32));
    X509Ptr cert(X509_new());
    if (!pkey || !cert) return openSslFailure("x509");
    // The public half of the stored key is what the PC announces; the key
    // made from the seed must agree with it, or peers would pin a key that
    // never signs.
    PublicKey derived{};
    // On input this is the buffer size; on output it is the number of bytes written.
    std::size_t derivedLength = derived.size();
    // The stored key's bytes from offset 32 onward must equal the public key derived from the
    // seed.
    if (EVP_PKEY_get_raw_public_key(pkey.get(), derived.data(), &derivedLength) != 1 ||
        !std::equal(derived.begin(), derived.end(), key.begin() + 32))
        return failure("ed25519: chiave privata non valida");

    if (X509_set_version(cert.get(), X509_VERSION_3) != 1) return openSslFailure("x509");
    TRY(setRandomSerial(cert.get()));

    // The subject name is also set as the issuer, which makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_UTF8,
            reinterpret_cast<const unsigned char*>(certificateCommonName.data()),
            static_cast<int>(certificateCommonName.size()), -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1)
        return openSslFailure("x509");

    std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
    // Backdating notBefore by an hour lets a peer whose clock is up to an hour behind still accept
    // a certificate made just now.
    if (!ASN1_TIME_set(X509_getm_notBefore(cert.get()), now - 3600) ||
        !ASN1_TIME_set(X509_getm_notAfter(cert.get()), twoYearsLater(now)))
        return openSslFailure("x509");
    // The public key must be set before the extensions, because the "hash" subject key identifier
    // is computed from it.
    if (X509_set_pubkey(cert.get(), pkey.get()) != 1) return openSslFailure("x509");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, so extensions resolve against its own
    // key and names.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    std::string san = "DNS:" + std::string(certificateDNSName);
    TRY(addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,keyCertSign"));
    TRY(addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth"));
    TRY(addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE"));
    TRY(addExtension(cert.get(), &ctx, NID_subject_alt_name, san.c_str()));
    TRY(addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash"));

    // Ed25519 signs the certificate itself: no separate digest.
    if (X509_sign(cert.get(), pkey.get(), nullptr) <= 0) return openSslFailure("x509");

    Bio certOut(BIO_new(BIO_s_mem()));
    Bio keyOut(BIO_new(BIO_s_mem()));
    // The private key is written as unencrypted PKCS #8, with no cipher and no passphrase.
    if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), cert.get()) != 1 ||
        PEM_write_bio_PKCS8PrivateKey(keyOut.get(), pkey.get(), nullptr, nullptr, 0, nullptr,
                                      nullptr) != 1)
        return openSslFailure("pem");
    CertificatePEM out;
    out.Certificate = TRY(bioText(certOut.get()));
    out.Key = TRY(bioText(keyOut.get()));
    return out;
}

Result<std::string> CertificatePin(std::string_view pem) {
    Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!in) return openSslFailure("pem");
    char* type = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    // Only the first PEM block is read. The error queue is cleared so that a failed read leaves
    // nothing behind for later OpenSSL error reports.
    int ok = PEM_read_bio(in.get(), &type, &header, &data, &length);
    ERR_clear_error();
    // type is owned from here on; header and data are freed by hand on the failure path, and data
    // is then handed to der.
    std::unique_ptr<char, detail::Deleter<detail::opensslFree>> typeOwner(type);
    if (ok != 1 || !type || std::string_view(type) != "CERTIFICATE") {
        OPENSSL_free(header);
        OPENSSL_free(data);
        return failure("Certificato non valido");
    }
    OPENSSL_free(header);
    std::unique_ptr<unsigned char, detail::Deleter<detail::opensslFree>> der(data);

    // d2i_X509 advances cursor past the bytes it parsed; any bytes left before data + length are
    // refused as trailing data.
    const unsigned char* cursor = data;
    X509Ptr cert(d2i_X509(nullptr, &cursor, length));
    if (!cert) return openSslFailure("x509: certificato non analizzabile");
    if (cursor != data + length) return failure("x509: dati in eccesso dopo il certificato");

    unsigned char* spki = nullptr;
    // With a null output pointer, i2d allocates the DER buffer itself, and it is freed with
    // OPENSSL_free once hashed.
    int spkiLength = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &spki);
    if (spkiLength <= 0) return openSslFailure("x509");
    auto digest = detail::sha256({spki, static_cast<std::size_t>(spkiLength)});
    OPENSSL_free(spki);
    // 32 digest bytes become 64 hexadecimal digits.
    return hexEncode(digest);
}

}  // namespace scribolta::collab
