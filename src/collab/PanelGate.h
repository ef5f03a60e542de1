#pragma once
// The gate every request to the session panel passes before the page files
// or the API: the panel listens on the loopback address, where any web page
// the user opens could reach it, so only the browser that came in through
// the desktop's /start address gets through.

#include <optional>
#include <string>
#include <string_view>

#include "net/Http.h"

namespace scribolta::collab {

inline constexpr std::string_view panelContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "blob: data:; font-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri "
    "'none'; form-action 'self'";

inline constexpr std::string_view invalidHostText = "Host non valido";
inline constexpr std::string_view startRefusedText =
    "Apri il pannello dal pulsante persone nella barra Scribolta";
inline constexpr std::string_view signInNeededText =
    "Apri questo pannello dal pulsante persone nella barra Scribolta.";
inline constexpr std::string_view requestRefusedText = "Richiesta non autorizzata";

struct PanelSecrets {
    std::string address;     // "127.0.0.1:" and the port
    std::string csrf;        // the token of the /start address and the cookie's value
    std::string cookieName;  // "scribolta_beta_" and 12 characters
};

// The headers every answer of the panel carries.
void setPanelSecurityHeaders(net::Headers& headers);

// None when the request may go on to the page files or the API; otherwise
// the whole answer (the sign-in redirect or a refusal), security headers
// included.
std::optional<net::Response> panelGate(const net::Request& request, const PanelSecrets& secrets);

}  // namespace scribolta::collab
