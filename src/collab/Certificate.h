#pragma once
// The presenter's self-signed TLS certificate, made from the PC's Ed25519 key,
// and its pin: the SHA-256 of its public key, which participants trust
// instead of any certification authority.

#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Error.h"
#include "collab/Identity.h"

namespace scribolta::collab {

inline constexpr std::string_view certificateCommonName = "Scribolta Beta LAN";
inline constexpr std::string_view certificateDNSName = "scribolta.local";

struct CertificatePEM {
    std::string Certificate;  // one "CERTIFICATE" block
    std::string Key;          // one PKCS #8 "PRIVATE KEY" block
};

Result<CertificatePEM> NewCertificate(const PrivateKey& key, const Clock& clock = systemClock());

// SHA-256 of the DER SubjectPublicKeyInfo of the first PEM block, which must
// be a certificate; 64 lower-case hexadecimal digits.
Result<std::string> CertificatePin(std::string_view pem);

}  // namespace scribolta::collab
