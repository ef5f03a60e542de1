/*
 * Seals and unseals small byte strings with AES-256-GCM, under a key derived by HKDF-SHA256 from a
 * per-user random secret, the machine id and a purpose text. protectUserData checks its arguments,
 * loads or creates the secret, reads the machine id, then hands both to seal or unsealBlob. Each
 * of those derives its key through deriveKey from the salt stored in the blob, so every blob has
 * its own key. The header and the purpose are authenticated but not encrypted. Every error text
 * starts with a prefix saying whether sealing or unsealing failed.
 */
#include "base/ProtectUserData.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/Files.h"
#include "base/Random.h"

// Sealed blob, version 1 (all lengths in bytes):
//
//   "SBSEAL"  magic                                   6
//   0x01      version                                 1
//   salt      random, input to the key derivation     16
//   nonce     random, AES-GCM initialisation vector   12
//   ciphertext                                        len(data)
//   tag       AES-GCM authentication tag              16
//
// key = HKDF-SHA256(ikm = the user's 32-byte secret, salt = salt,
//                   info = "scribolta seal v1\0" + machine id + "\0" + purpose)
// The authenticated data is the header (magic, version, salt, nonce) followed
// by the purpose text, so another purpose, user, machine or a changed byte
// all fail the tag check.

namespace scribolta {
namespace {

constexpr char kMagic[] = "SBSEAL";
constexpr std::size_t kMagicLen = 6, kSaltLen = 16, kNonceLen = 12, kTagLen = 16;
// 6 + 1 + 16 + 12 = 35 bytes, so the shortest blob unsealBlob accepts is 35 + 16 = 51 bytes.
constexpr std::size_t kHeaderLen = kMagicLen + 1 + kSaltLen + kNonceLen;
constexpr std::uint8_t kVersion = 1;
// An existing secret file of any other size is refused, never truncated or padded.
constexpr std::size_t kSecretLen = 32;

const char* kSealFailed = "impossibile proteggere i dati: ";
const char* kUnsealFailed = "impossibile leggere i dati protetti: ";

// Larger than any secret or machine id: a wrong file is told apart by its
// size, a huge one is not read.
constexpr std::size_t kKeyFileLimit = 4096;

// The per-user secret, created on first use in an owner-only folder.
Result<Bytes> loadOrCreateSecret(const std::string& path) {
    // An empty path is what forCurrentUser gives when no base folder is known.
    if (path.empty())
        return failure("nessuna cartella per la chiave utente: imposta HOME o XDG_CONFIG_HOME");
    // Checked before reading: a secret in a folder that someone else
    // controls would be theirs.
    TRY(ensurePrivateDir(std::filesystem::path(path).parent_path().string()));
    struct stat st {};
    // Anything present at the path is read as the secret; only a failing lstat leads to creating a
    // new one.
    if (::lstat(path.c_str(), &st) == 0) {
        Bytes existing = TRY(readFile(path, kKeyFileLimit));
        if (existing.size() != kSecretLen) return failure("chiave utente non valida: " + path);
        return existing;
    }
    // The secret goes first into a sibling file named with 8 random digits, so the final name only
    // ever appears with the full contents.
    Bytes secret = secureRandomBytes(kSecretLen);
    // A new file only: two processes racing here must not replace each
    // other's secret after one of them has sealed with it.
    std::string tmp = path + ".new-" + randomDigits(8);
    TRY(atomicFile(tmp, secret));
    // Unlike rename, link fails with EEXIST when the path already exists, so at most one process's
    // secret ends up at path.
    if (::link(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        // On EEXIST another process won the race; the recursive call takes the lstat branch and
        // returns that process's secret.
        if (err != EEXIST) return fileError("link", path, err);
        return loadOrCreateSecret(path);
    }
    ::unlink(tmp.c_str());
    return secret;
}

Result<std::string> readMachineId(const std::string& path) {
    auto bytes = readFile(path, kKeyFileLimit);
    if (!bytes) return std::unexpected(bytes.error());
    std::string id(bytes->begin(), bytes->end());
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (id.empty()) return failure("identificativo della macchina mancante: " + path);
    return id;
}

Result<Bytes> deriveKey(const Bytes& secret, std::span<const std::uint8_t> salt, const std::string& machineId,
                        std::string_view purpose) {
    // The NUL bytes keep the fields apart: machine id "ab" with purpose "c" and machine id "a"
    // with purpose "bc" give different info texts and so different keys.
    std::string info = "scribolta seal v1";
    info += '\0';
    info += machineId;
    info += '\0';
    info.append(purpose);

    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    if (!kdf) return failure("HKDF non disponibile");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    if (!ctx) return failure("HKDF non disponibile");
    // A writable array because OSSL_PARAM_construct_utf8_string takes a non-const pointer; the
    // size 0 passed below lets OpenSSL take the length from the terminator.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    // 32 bytes, the key length AES-256 needs.
    Bytes key(32);
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) return failure("derivazione della chiave non riuscita");
    return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<Bytes> seal(const Bytes& secret, const std::string& machineId, std::span<const std::uint8_t> data,
                   std::string_view purpose) {
    Bytes out(kHeaderLen + data.size() + kTagLen);
    std::memcpy(out.data(), kMagic, kMagicLen);
    out[kMagicLen] = kVersion;
    // salt and nonce are views into out, so filling them also completes the header that is later
    // fed in as authenticated data.
    std::span<std::uint8_t> salt(out.data() + kMagicLen + 1, kSaltLen);
    std::span<std::uint8_t> nonce(salt.data() + kSaltLen, kNonceLen);
    secureRandom(salt);
    secureRandom(nonce);
    // The key depends on the salt just drawn, so two seals with the same secret and purpose still
    // use different keys.
    Bytes key = TRY(deriveKey(secret, salt, machineId, purpose));

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    std::uint8_t* cipher = out.data() + kHeaderLen;
    // Updates with a null output buffer add authenticated data, first the 35-byte header and then
    // the purpose; only data is encrypted, into out right after the header. GCM's final step adds
    // no ciphertext bytes, and the 16-byte tag is written after the ciphertext.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(kHeaderLen)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const std::uint8_t*>(purpose.data()),
                                static_cast<int>(purpose.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), cipher, &len, data.data(), static_cast<int>(data.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, cipher + data.size()) == 1;
    if (!ok) return failure(std::string(kSealFailed) + "errore di cifratura");
    return out;
}

Result<Bytes> unsealBlob(const Bytes& secret, const std::string& machineId, std::span<const std::uint8_t> blob,
                         std::string_view purpose) {
    // The size is checked before any subspan, so cipherLen below cannot wrap around.
    if (blob.size() < kHeaderLen + kTagLen || std::memcmp(blob.data(), kMagic, kMagicLen) != 0)
        return failure(std::string(kUnsealFailed) + "formato sconosciuto");
    if (blob[kMagicLen] != kVersion) return failure(std::string(kUnsealFailed) + "versione sconosciuta");
    auto salt = blob.subspan(kMagicLen + 1, kSaltLen);
    auto nonce = blob.subspan(kMagicLen + 1 + kSaltLen, kNonceLen);
    // For example a 60-byte blob holds 60 - 35 - 16 = 9 bytes of ciphertext.
    std::size_t cipherLen = blob.size() - kHeaderLen - kTagLen;
    auto cipher = blob.subspan(kHeaderLen, cipherLen);
    Bytes tag(blob.end() - kTagLen, blob.end());
    Bytes key = TRY(deriveKey(secret, salt, machineId, purpose));

    Bytes out(cipherLen);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    // The authenticated data must go in the same order as in seal. The tag is set before
    // DecryptFinal, which is where a mismatch is reported; out may already hold decrypted bytes
    // then, but it is returned only when the tag matched.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, blob.data(), static_cast<int>(kHeaderLen)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const std::uint8_t*>(purpose.data()),
                                static_cast<int>(purpose.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out.data(), &len, cipher.data(), static_cast<int>(cipher.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) == 1;
    if (!ok) return failure(std::string(kUnsealFailed) + "dati alterati o di un altro utente, macchina o scopo");
    return out;
}

}  // namespace

// When userBaseFolder gives nothing, secretPath stays empty, which loadOrCreateSecret rejects with
// its own message; machineIdPath keeps its default.
ProtectionKeys ProtectionKeys::forCurrentUser() {
    std::string base = userBaseFolder("XDG_CONFIG_HOME", ".config");
    return ProtectionKeys{base.empty() ? std::string() : base + "/scribolta/user-secret"};
}

Result<Bytes> protectUserData(std::span<const std::uint8_t> data, std::string_view purpose, bool unseal) {
    return protectUserData(ProtectionKeys::forCurrentUser(), data, purpose, unseal);
}

Result<Bytes> protectUserData(const ProtectionKeys& keys, std::span<const std::uint8_t> data,
                              std::string_view purpose, bool unseal) {
    if (data.empty()) return failure("nessun dato da proteggere");
    if (purpose.empty()) return failure("scopo della protezione mancante");
    // The prefix makes a missing secret or machine id read as a failure of the requested
    // direction.
    const char* prefix = unseal ? kUnsealFailed : kSealFailed;
    // The secret is loaded, or created, before the machine id is read, so a call that then fails
    // on the machine id can still leave a new secret file behind.
    auto secret = loadOrCreateSecret(keys.secretPath);
    if (!secret) return failure(prefix + secret.error().text());
    auto machineId = readMachineId(keys.machineIdPath);
    if (!machineId) return failure(prefix + machineId.error().text());
    // When unsealing, data is the whole sealed blob in the layout described above.
    return unseal ? unsealBlob(*secret, *machineId, data, purpose) : seal(*secret, *machineId, data, purpose);
}

}  // namespace scribolta
