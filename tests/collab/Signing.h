#pragma once
// Signs arbitrary bytes with an identity's key, so that tests can make
// requests whose signature covers some other text than the canonical one.

#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "base/Base64.h"
#include "collab/Identity.h"

namespace scribolta::collab::testing {

inline std::string signText(const PrivateKey& key, std::string_view text) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), 32);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t length = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey);
    EVP_DigestSign(ctx, sig, &length, reinterpret_cast<const unsigned char*>(text.data()),
                   text.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return base64UrlEncode(std::span<const std::uint8_t>(sig, length));
}

// Signs the request's canonical text again after a test changed its fields.
inline JoinRequest resigned(JoinRequest request, const PrivateKey& key) {
    request.Signature = signText(key, signedMessage(request));
    return request;
}

}  // namespace scribolta::collab::testing
