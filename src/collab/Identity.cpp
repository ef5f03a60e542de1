/*
 * Signs and checks the Ed25519 join requests that members send to a presenter. GenerateKey fills
 * the 32-byte seed from the secure random source and asks OpenSSL for the matching public key,
 * keeping both halves in one PrivateKey. Identity::JoinRequest signs signedMessage of a fresh
 * request with that seed. VerifyJoin, on the presenter's side, rebuilds the same message from the
 * received fields and checks it against the public key the request itself carries. Both sides must
 * build byte-identical text from signedMessage, so its member order and formatting are part of
 * what is signed.
 */
#include "collab/Identity.h"

#include <openssl/err.h>

#include <algorithm>

#include "base/JsonMapping.h"
#include "base/Random.h"
#include "base/Utf8.h"
#include "collab/Email.h"
#include "collab/OpenSsl.h"
#include "collab/Validation.h"

namespace scribolta::collab {

namespace detail {

PKey ed25519FromSeed(std::span<const std::uint8_t> seed) {
    return PKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

PKey ed25519FromPublic(std::span<const std::uint8_t> publicKey) {
    return PKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
}

// Takes the oldest queued OpenSSL error and then empties the queue, so a later call cannot report
// a stale error. With nothing queued, the text is just `what`.
std::string lastOpenSslError(const char* what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = what;
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    return text;
}

}  // namespace detail

namespace {

constexpr std::size_t seedBytes = 32;
constexpr std::size_t signatureBytes = 64;

Result<std::array<std::uint8_t, signatureBytes>> sign(const PrivateKey& key,
                                                      std::string_view message) {
    // Only the first 32 bytes are the seed; the public half stored after it plays no part in
    // signing.
    auto pkey = detail::ed25519FromSeed(std::span(key).first(seedBytes));
    detail::MdCtx ctx(EVP_MD_CTX_new());
    std::array<std::uint8_t, signatureBytes> signature{};
    // EVP_DigestSign writes the real length back here; anything other than 64 counts as failure.
    std::size_t length = signature.size();
    // Pure Ed25519: no digest, no context.
    if (!pkey || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, asBytes(message).data(),
                       message.size()) != 1 ||
        length != signature.size())
        return failure(detail::lastOpenSslError("ed25519"));
    return signature;
}

bool verify(std::span<const std::uint8_t> publicKey, std::span<const std::uint8_t> signature,
            std::string_view message) {
    auto pkey = detail::ed25519FromPublic(publicKey);
    detail::MdCtx ctx(EVP_MD_CTX_new());
    bool ok = pkey && ctx &&
              EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
              EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                               asBytes(message).data(), message.size()) == 1;
    // A failed check leaves entries on OpenSSL's error queue; clearing them keeps them out of a
    // later lastOpenSslError.
    ERR_clear_error();
    return ok;
}

std::unexpected<Error> unauthorized() {
    return failure(std::string(unauthorizedText));
}

}  // namespace

PublicKey Identity::publicKey() const {
    PublicKey pub{};
    // Bytes 32 to 63 of Key, where GenerateKey wrote the public key.
    std::copy(Key.begin() + seedBytes, Key.end(), pub.begin());
    return pub;
}

std::string Identity::ID() const {
    return KeyID(publicKey());
}

Result<collab::JoinRequest> Identity::JoinRequest(const Clock& clock) const {
    collab::JoinRequest request;
    request.Name = Name;
    request.Email = Email;
    request.Public = base64UrlEncode(publicKey());
    request.Nonce = RandomID();
    request.At = clock.unixSeconds();
    // The signature covers the request while its Signature member is still empty.
    auto signature = TRY(sign(Key, signedMessage(request)));
    request.Signature = base64UrlEncode(signature);
    return request;
}

Result<PrivateKey> GenerateKey() {
    PrivateKey key{};
    secureRandom(std::span(key).first(seedBytes));
    auto pkey = detail::ed25519FromSeed(std::span(key).first(seedBytes));
    std::size_t length = seedBytes;
    // OpenSSL writes the public key straight into the second half of key.
    if (!pkey || EVP_PKEY_get_raw_public_key(pkey.get(), key.data() + seedBytes, &length) != 1 ||
        length != seedBytes)
        return failure(detail::lastOpenSslError("ed25519"));
    return key;
}

std::string signedMessage(const JoinRequest& request) {
    std::string out;
    // A size hint only: the fixed text and room for key, nonce and time, plus the variable name
    // and email.
    out.reserve(160 + request.Name.size() + request.Email.size());
    out += "{\"name\":";
    json::appendString(out, request.Name);
    out += ",\"email\":";
    json::appendString(out, request.Email);
    out += ",\"public\":";
    json::appendString(out, request.Public);
    out += ",\"nonce\":";
    json::appendString(out, request.Nonce);
    out += ",\"at\":";
    json::appendInt(out, request.At);
    // Signature is always written as empty, whatever the request holds, so the verifier can pass
    // the received request unchanged.
    out += ",\"signature\":\"\"}";
    return out;
}

Result<PublicKey> VerifyJoin(const JoinRequest& request, const Clock& clock) {
    auto email = NormalizeEmail(request.Email);
    // Only an address already in normalized form passes, so the signed email is exactly the one
    // later compared.
    if (!email || *email != request.Email) return unauthorized();
    if (request.Name.empty() || utf8::codePointCount(request.Name) > maxNameCodePoints)
        return unauthorized();
    // The name must come back from ValidName unchanged.
    if (ValidName(request.Name) != request.Name) return unauthorized();
    if (request.Nonce.size() != 32) return unauthorized();
    // "at" is whatever 64-bit number the sender wrote, so the window is
    // moved around our time rather than subtracting theirs.
    const std::int64_t now = clock.unixSeconds();
    // Example: with now = 1000, At from 880 to 1120 passes and 1121 is refused.
    if (request.At < now - joinClockSkewSeconds || request.At > now + joinClockSkewSeconds)
        return unauthorized();
    auto publicKey = base64UrlDecode(request.Public);
    // A raw Ed25519 public key is 32 bytes, the same size as the seed.
    if (!publicKey || publicKey->size() != seedBytes) return unauthorized();
    auto signature = base64UrlDecode(request.Signature);
    if (!signature || signature->size() != signatureBytes) return unauthorized();
    if (!verify(*publicKey, *signature, signedMessage(request))) return unauthorized();
    PublicKey result{};
    std::copy(publicKey->begin(), publicKey->end(), result.begin());
    return result;
}

}  // namespace scribolta::collab
