#pragma once
// The gate every request to the studio passes: the server listens on the
// loopback address, where any page the user opens could reach it, so only
// the browser that came in through the desktop's /start address gets in, and
// only the studio page itself can make changes.

#include <optional>
#include <string>
#include <string_view>

#include "net/Http.h"

namespace scribolta::studio {

inline constexpr std::string_view studioContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "data: blob:; worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri "
    "'none'; frame-ancestors 'none'; form-action 'self'";

inline constexpr std::string_view invalidHostText = "Host non valido";
inline constexpr std::string_view startRefusedText = "Apri Progetti dalla barra Scribolta";
inline constexpr std::string_view signInNeededText = "Apri Progetti o AI dalla barra Scribolta";
inline constexpr std::string_view requestRefusedText = "Richiesta non autorizzata";

struct AppSecrets {
    std::string address;  // "127.0.0.1:" and the port
    std::string token;    // of the /start address, the cookie and the CSRF header
    std::string cookie;   // "scribolta_studio_" and 12 digits
};

void setStudioSecurityHeaders(net::Headers& headers);

// None when the request may go on to the page files or the API; otherwise
// the whole answer: the sign-in redirect or a refusal.
std::optional<net::Response> appGate(const net::Request& request, const AppSecrets& secrets);

}  // namespace scribolta::studio
