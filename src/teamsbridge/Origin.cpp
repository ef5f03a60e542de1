/*
 * Checks what the user or a device link gives as the relay address and reduces it to a single
 * origin string. PublicOrigin parses the text with the URL reader and refuses credentials,
 * queries, fragments, odd path characters and any scheme other than https. The one exception is
 * http to a loopback IP. ParseDeviceLink runs the link's server parameter through PublicOrigin
 * too, so it can compare normalized forms with the configured origin. normalizePairCode gives a
 * code as typed the form that pairing sends.
 */
#include "teamsbridge/Origin.h"

#include "base/Utf8.h"
#include "net/Address.h"
#include "teamsbridge/Url.h"

namespace scribolta::teamsbridge {

namespace {

// A link longer than this is refused before any parsing.
constexpr std::size_t maxLinkBytes = 2048;
constexpr std::size_t deviceCodeLength = 32;

bool isLoopbackIp(std::string_view host) {
    auto ip = net::parseIp(host);
    if (!ip) return false;
    auto plain = ip->unmapped();
    if (!plain.v6) return plain.bytes[0] == 127;
    static constexpr std::array<std::uint8_t, 16> loopback6{0, 0, 0, 0, 0, 0, 0, 0,
                                                            0, 0, 0, 0, 0, 0, 0, 1};
    return plain.bytes == loopback6;
}

bool validPathCharacters(std::string_view path) {
    // An empty segment ("//") is refused, and so is any character outside letters, digits, "-",
    // "_" and "/".
    if (path.find("//") != std::string_view::npos) return false;
    for (char c : path) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '/';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Result<std::string> PublicOrigin(std::string_view address) {
    auto url = detail::parseUrl(utf8::trimSpace(address));
    if (!url || !url->hasAuthority || detail::hostName(url->host).empty() || url->hasUserInfo ||
        url->hasQuery || url->hasFragment || url->pathNeedsRawForm)
        return failure("Inserisci l’indirizzo HTTPS del server, senza credenziali o parametri");
    std::string_view path = url->path;
    while (path.ends_with('/')) path.remove_suffix(1);
    if (!validPathCharacters(path)) return failure("Percorso del server non valido");
    // The parser has already lower-cased the scheme, so "HTTPS" passes.
    bool secure = url->scheme == "https";
    bool loopbackHttp = url->scheme == "http" && isLoopbackIp(detail::hostName(url->host));
    if (!secure && !loopbackHttp)
        return failure("Il server deve usare HTTPS con un certificato valido");
    // The host is kept as written, port included. The path's allowed characters are all ones that
    // are never escaped, so its decoded form is also its raw form.
    return url->scheme + "://" + url->host + std::string(path);
}

Result<DeviceLink> ParseDeviceLink(std::string_view link, std::string_view expectedOrigin) {
    if (link.size() > maxLinkBytes) return failure("Collegamento troppo lungo");
    auto url = detail::parseUrl(link);
    if (!url || url->scheme != "scribolta" || url->host != "link" || !url->path.empty() ||
        url->hasUserInfo || url->hasFragment)
        return failure("Collegamento Scribolta non valido");
    auto query = detail::parseQuery(url->rawQuery);
    // True only when the key appears exactly once.
    auto single = [&](const char* key) {
        auto it = query->find(key);
        return it != query->end() && it->second.size() == 1;
    };
    // Exactly two distinct keys, each present once, so any extra parameter makes the link invalid.
    if (!query || query->size() != 2 || !single("server") || !single("code"))
        return failure("Collegamento non valido");
    auto origin = PublicOrigin(query->at("server").front());
    if (!origin || *origin != expectedOrigin)
        return failure("Server diverso da quello configurato sul PC");
    const std::string& code = query->at("code").front();
    if (code.size() != deviceCodeLength || code.find_first_of("/+=&? ") != std::string::npos)
        return failure("Collegamento non valido");
    return DeviceLink{std::move(*origin), code};
}

std::string normalizePairCode(std::string_view code) {
    std::string out;
    for (char c : utf8::trimSpace(code)) {
        if (c == ' ') continue;
        // Only ASCII a–z are raised (by subtracting 32); other bytes, tabs included, are kept. For
        // example, " ab 12 " gives "AB12".
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
    return out;
}

}  // namespace scribolta::teamsbridge
