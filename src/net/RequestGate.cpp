/*
 * Request-level checks and helpers: spotting browser requests, comparing secrets in constant time,
 * reading query parameters and cookies, finding the request's host, setting a page's security
 * headers, and a per-address, per-second request counter guarded by a mutex.
 */
#include "net/RequestGate.h"

#include <openssl/crypto.h>

#include "net/HttpMessage.h"

namespace scribolta::net {

namespace {

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isCookieValueByte(char c) {
    // Printable ASCII other than the double quote, ';' and backslash.
    return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
}

}  // namespace

bool isBrowserOriginated(const Request& request) {
    // Either header on its own is enough.
    return !request.headers.get("Origin").empty() || !request.headers.get("Sec-Fetch-Site").empty();
}

bool sameSecret(std::string_view sent, std::string_view secret) {
    // The length is no secret: ours are all of one known size.
    if (sent.size() != secret.size()) return false;
    // CRYPTO_memcmp takes the same time whichever byte differs.
    return CRYPTO_memcmp(sent.data(), secret.data(), sent.size()) == 0;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Pairs with a ';' in them are skipped, and a pair without '=' gives an empty value.
        if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
        auto eq = pair.find('=');
        auto key = detail::percentDecode(pair.substr(0, eq), detail::PlusSign::Space);
        auto value = detail::percentDecode(
            eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1),
            detail::PlusSign::Space);
        // A pair whose key or value cannot be decoded is skipped; the first matching key wins, so
        // "a=1&b=x+y" gives "x y" for b.
        if (!key || !value) continue;
        if (*key == name) return value;
    }
    return std::nullopt;
}

std::optional<std::string> cookieValue(const Headers& headers, std::string_view name) {
    for (const auto& [field, line] : headers.fields()) {
        if (!equalsIgnoringCase(field, "Cookie")) continue;
        std::string_view rest = line;
        while (!rest.empty()) {
            auto semi = rest.find(';');
            std::string_view part = trimSpaces(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
            auto eq = part.find('=');
            // Names are compared exactly, case included, and every Cookie header is searched.
            if (eq == std::string_view::npos || part.substr(0, eq) != name) continue;
            std::string_view value = part.substr(eq + 1);
            // One pair of surrounding double quotes is removed.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            bool valid = true;
            for (char c : value) valid = valid && isCookieValueByte(c);
            // A value with a forbidden byte is passed over, and the search goes on to later
            // cookies of the same name.
            if (valid) return std::string(value);
        }
    }
    return std::nullopt;
}

std::string_view requestHost(const Request& request) {
    std::string_view target = request.target;
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() >= scheme.size() &&
            equalsIgnoringCase(target.substr(0, scheme.size()), scheme)) {
            target.remove_prefix(scheme.size());
            return target.substr(0, target.find_first_of("/?#"));
        }
    }
    return request.headers.get("Host");
}

void setPageSecurityHeaders(Headers& headers, std::string_view contentSecurityPolicy) {
    headers.set("Cache-Control", "no-store");
    headers.set("X-Content-Type-Options", "nosniff");
    headers.set("X-Frame-Options", "DENY");
    headers.set("Referrer-Policy", "no-referrer");
    headers.set("Content-Security-Policy", contentSecurityPolicy);
}

bool RequestCounter::allow(const std::string& address, std::int64_t unixSecond) {
    std::lock_guard lock(mu_);
    auto& c = counts_[address];
    // Saturates instead of wrapping: an address that keeps sending within
    // one second must stay refused.
    c.N = c.At == unixSecond ? (c.N < limitPerSecond + 1 ? c.N + 1 : c.N) : 1;
    c.At = unixSecond;
    std::uint32_t n = c.N;
    // Once the map grows past pruneAbove, entries unseen for over pruneAfterSeconds are erased; n
    // is read before the prune so the result does not depend on it.
    if (counts_.size() > pruneAbove)
        std::erase_if(counts_,
                      [&](const auto& e) { return unixSecond - e.second.At > pruneAfterSeconds; });
    // With a limit of 10, the eleventh request in one second has N 11 and is refused, as is every
    // later one in that second.
    return n <= limitPerSecond;
}

std::size_t RequestCounter::size() const {
    std::lock_guard lock(mu_);
    return counts_.size();
}

}  // namespace scribolta::net
