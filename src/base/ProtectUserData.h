#pragma once
// Sealing small secrets (device keys, linked-PC credentials) to the current
// user on this machine, for one purpose.

#include <span>
#include <string>
#include <string_view>

#include "base/Base64.h"
#include "base/Error.h"

namespace scribolta {

// Where the sealing key material comes from. The defaults are the user's
// secret under $XDG_CONFIG_HOME (else the home folder's .config, never a
// shared folder) and /etc/machine-id; tests point both elsewhere.
struct ProtectionKeys {
    std::string secretPath;
    std::string machineIdPath = "/etc/machine-id";

    static ProtectionKeys forCurrentUser();
};

// Seals when unseal is false and unseals when it is true. Empty data or an
// empty purpose fail before anything else happens.
Result<Bytes> protectUserData(std::span<const std::uint8_t> data, std::string_view purpose, bool unseal);
Result<Bytes> protectUserData(const ProtectionKeys& keys, std::span<const std::uint8_t> data,
                              std::string_view purpose, bool unseal);

}  // namespace scribolta
