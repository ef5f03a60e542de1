/*
 * Turns an address typed by a person into a presenter record. It trims the text and accepts only a
 * private or loopback IP with a usable port. It then fetches the certificate the server offers,
 * waiting at most three seconds, and derives its pin. Each failing step returns an Italian message
 * for the user.
 */
#include "collab/Probe.h"

#include <cctype>
#include <chrono>

#include "collab/Certificate.h"
#include "collab/Client.h"
#include "net/Address.h"
#include "net/ServerCertificate.h"

namespace scribolta::collab {

Result<HostInfo> Probe(std::string_view typed) {
    // Surrounding white space is dropped, so a pasted address ending in a space or line feed still
    // parses. The cast keeps std::isspace defined for bytes above 127.
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front())))
        typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back())))
        typed.remove_suffix(1);
    auto hostPort = net::splitHostPort(typed);
    if (!hostPort) return failure("Usa indirizzo:porta, come 10.0.0.12:47831");
    auto ip = net::parseIp(hostPort->host);
    auto port = net::parseUserPort(hostPort->port);
    // Host names fail parseIp, and public addresses fail the range check, so only addresses inside
    // a private network or on this PC are probed.
    if (!ip || !net::isPrivateOrLoopback(*ip) || !port)
        return failure("Usa l’indirizzo privato o VPN del PC presentatore");

    net::CertificateFetch how;
    how.serverName = serverName;
    how.timeout = std::chrono::seconds(3);
    how.notOneCertificateText = "Certificato inatteso";
    // A fetch error passes up unchanged through TRY. An empty PEM with no error becomes a failure
    // of its own below.
    auto pem = TRY(net::fetchServerCertificate(*ip, *port, how));
    if (pem.empty()) return failure("Identità non disponibile");
    auto pin = TRY(CertificatePin(pem));
    HostInfo info;
    // Rebuilt from the split host and port rather than copied from the typed text. Session stays
    // empty.
    info.Address = net::joinHostPort(hostPort->host, hostPort->port);
    info.Name = "PC presentatore";
    info.Certificate = std::move(pem);
    info.Pin = std::move(pin);
    return info;
}

}  // namespace scribolta::collab
