#pragma once
// Fetches the certificate a TLS server presents, without trusting it: for
// a user who types a server's address and then compares the certificate's
// fingerprint with the one the server's owner reads out.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "net/Address.h"

namespace scribolta::net {

struct CertificateFetch {
    std::string_view serverName;              // sent in the handshake
    std::chrono::milliseconds timeout{3000};  // the connection and the handshake together
    // The error when the server presents no certificate or more than one:
    // the handshake is then refused.
    std::string_view notOneCertificateText;
};

// Connects over TCP to ip:port and runs a TLS 1.3 handshake that checks no
// chain; the server must present exactly one certificate, which comes back
// as a PEM "CERTIFICATE" block (empty when none was seen). The connection is
// closed at once. Transport failures carry the system's or OpenSSL's text.
Result<std::string> fetchServerCertificate(const IpAddress& ip, std::uint16_t port,
                                           const CertificateFetch& how);

}  // namespace scribolta::net
