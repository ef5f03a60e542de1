#pragma once
// This PC's session key and presenter certificate, kept sealed for the
// current user in beta-device.bin in the user data folder. Made once, on
// the first start, so that the PC keeps its identity and certificate.

#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/ProtectUserData.h"
#include "collab/Identity.h"

namespace scribolta::sharedview {

inline constexpr std::string_view deviceFileName = "beta-device.bin";
inline constexpr std::string_view deviceUnreadablePrefix =
    "Chiave beta non leggibile da questo utente Windows: ";
inline constexpr std::string_view badDeviceKeyText = "Chiave beta non valida";

struct DeviceSecret {
    collab::PrivateKey Key{};
    std::string Cert;     // PEM "CERTIFICATE"
    std::string CertKey;  // PEM PKCS #8 "PRIVATE KEY"
};

// Reads the file, or makes a new key and certificate and writes it when
// there is none.
Result<DeviceSecret> loadOrCreateDevice(
    const std::string& path, const ProtectionKeys& keys = ProtectionKeys::forCurrentUser());

}  // namespace scribolta::sharedview
