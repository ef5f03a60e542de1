#pragma once
// Owning handles for the OpenSSL objects this module uses, and the one place
// that turns a raw Ed25519 key into an OpenSSL key. Private to the module.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace scribolta::collab::detail {

template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};

inline void opensslFree(void* p) {
    OPENSSL_free(p);
}

using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;

// The key from its 32-byte seed; null when OpenSSL refuses it.
PKey ed25519FromSeed(std::span<const std::uint8_t> seed);
PKey ed25519FromPublic(std::span<const std::uint8_t> publicKey);

// The text of OpenSSL's latest error, for errors handed on unchanged.
std::string lastOpenSslError(const char* what);

}  // namespace scribolta::collab::detail
