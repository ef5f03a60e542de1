/*
 * Keeps this PC's key and certificate in one sealed file. On load, a path that does not exist
 * leads to create. create generates a key, makes a certificate from it and writes the three values
 * as JSON sealed by protectUserData. Otherwise the file is read, unsealed and decoded, and the key
 * length is checked against collab::PrivateKey. Both paths pass the same purpose text to
 * protectUserData.
 */
#include "sharedview/BetaDevice.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "base/Files.h"
#include "base/JsonMapping.h"
#include "collab/Certificate.h"

namespace scribolta::sharedview {

namespace {

// The same for sealing and unsealing; 20 ASCII characters.
constexpr std::string_view purpose = "Scribolta beta key 1";
// Pins the length that the comment above states.
static_assert(purpose.size() == 20);
// The most bytes readFile is allowed to read from the sealed file.
constexpr std::size_t deviceFileLimit = 64 * 1024;

// The file's JSON: each member a byte string in standard Base64.
struct SecretFile {
    Bytes Key;
    Bytes Cert;
    Bytes CertKey;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("Key", &SecretFile::Key),
                          json::field("Cert", &SecretFile::Cert),
                          json::field("CertKey", &SecretFile::CertKey)};
    }
};

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Each step returns on its first failure, so the file is only replaced after the key, the
// certificate, the JSON and the sealing have all succeeded. The secret returned is the one just
// made, not read back from disk.
Result<DeviceSecret> create(const std::string& path, const ProtectionKeys& keys) {
    DeviceSecret secret;
    secret.Key = TRY(collab::GenerateKey());
    auto pem = TRY(collab::NewCertificate(secret.Key));
    secret.Cert = std::move(pem.Certificate);
    secret.CertKey = std::move(pem.Key);
    SecretFile file{Bytes(secret.Key.begin(), secret.Key.end()), bytesOf(secret.Cert),
                    bytesOf(secret.CertKey)};
    auto text = TRY(json::encode(file));
    // The last argument chooses the direction: false seals here, true unseals in
    // loadOrCreateDevice.
    auto sealed = TRY(protectUserData(keys, asBytes(text), purpose, false));
    TRY(replaceFile(path, sealed, FileSync::ToDisk));
    return secret;
}

}  // namespace

Result<DeviceSecret> loadOrCreateDevice(const std::string& path, const ProtectionKeys& keys) {
    std::error_code ec;
    // Only a path reported as not found is created. Any other status, including a dangling symlink
    // or a status error, goes on to reading, so an existing file is never overwritten.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return create(path, keys);
    auto sealed = TRY(readFile(path, deviceFileLimit));
    auto text = protectUserData(keys, sealed, purpose, true);
    // An unsealing failure, such as a file sealed for another user, is reported with its cause
    // behind a user-facing prefix instead of being passed through unchanged.
    if (!text) return failure(std::string(deviceUnreadablePrefix) + text.error().text());
    auto file = TRY(json::decode<SecretFile>(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size())));
    DeviceSecret secret;
    // The decoded key must have exactly PrivateKey's fixed size. Otherwise loading fails, and the
    // file is left as it is.
    if (file.Key.size() != secret.Key.size()) return failure(std::string(badDeviceKeyText));
    std::ranges::copy(file.Key, secret.Key.begin());
    secret.Cert.assign(file.Cert.begin(), file.Cert.end());
    secret.CertKey.assign(file.CertKey.begin(), file.CertKey.end());
    return secret;
}

}  // namespace scribolta::sharedview
