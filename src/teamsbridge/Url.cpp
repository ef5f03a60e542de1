/*
 * Reads URLs the way the relay checks need them. parseUrl refuses control bytes, then cuts off the
 * fragment, the scheme and the query, in that order. Next it separates an authority, whose host is
 * checked through validHost, from the path, which is percent-decoded. Mode chooses how characters
 * are treated when decoding and escaping the host, the path and the query. Re-escaping the decoded
 * path and comparing the result with the raw text sets pathNeedsRawForm. parseQuery splits a raw
 * query on "&" and decodes keys and values, reading "+" as a space.
 */
#include "teamsbridge/Url.h"

namespace scribolta::teamsbridge::detail {

namespace {

enum class Mode { Path, Host, Query };

bool isAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Alphanumerics and "-_.~" are never escaped. In Host mode, the sub-delimiters, ":", brackets and
// "<>\"" are also kept. The reserved characters "$&+,/:;=@" are kept only in Path mode. Everything
// else is escaped.
bool shouldEscape(char c, Mode mode) {
    if (isAlnum(c)) return false;
    if (mode == Mode::Host) {
        switch (c) {
            case '!':
            case '$':
            case '&':
            case '\'':
            case '(':
            case ')':
            case '*':
            case '+':
            case ',':
            case ';':
            case '=':
            case ':':
            case '[':
            case ']':
            case '<':
            case '>':
            case '"':
                return false;
            default:
                break;
        }
    }
    switch (c) {
        case '-':
        case '_':
        case '.':
        case '~':
            return false;
        case '$':
        case '&':
        case '+':
        case ',':
        case '/':
        case ':':
        case ';':
        case '=':
        case '@':
            // For example, "/" gives false in Path mode and true in Query mode. In Host mode, "/"
            // and "@" also reach this switch and give true, so unescape refuses them.
            return mode != Mode::Path;
        default:
            return true;
    }
}

// Returns -1 for any byte that is not a hex digit, which unescape treats as a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view s, Mode mode) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // Escapes in a host name are refused outright: only IPv6 zones
            // may use them, and no relay address needs one.
            if (mode == Mode::Host || i + 2 >= s.size()) return std::nullopt;
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // The decoded byte can take any value from 0 to 255.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+' && mode == Mode::Query) {
            out.push_back(' ');
        } else {
            // In a host, any ASCII character that would need escaping (a space, "/", "@" and so
            // on) makes the host invalid. Bytes of 0x80 and above pass through, so UTF-8 names are
            // accepted.
            if (mode == Mode::Host && static_cast<unsigned char>(c) < 0x80 && shouldEscape(c, mode))
                return std::nullopt;
            out.push_back(c);
        }
    }
    return out;
}

// Hex is written in upper case, so a raw path with "%2f" or "%41" never matches its re-escaped
// form.
std::string escapePath(std::string_view s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        if (shouldEscape(c, Mode::Path)) {
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// "" or ":" followed by digits only.
bool validOptionalPort(std::string_view port) {
    // A lone ":" counts as valid, because zero digits pass the loop.
    if (port.empty()) return true;
    if (port.front() != ':') return false;
    for (char c : port.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

bool validHost(std::string_view host) {
    // For a bracketed host the port is looked for after the last "]"; otherwise it is whatever
    // follows the last ":". For example, "h:80" passes and "h:x" fails.
    if (!host.empty() && host.front() == '[') {
        auto close = host.rfind(']');
        if (close == std::string_view::npos || !validOptionalPort(host.substr(close + 1)))
            return false;
    } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!validOptionalPort(host.substr(colon))) return false;
    }
    // Having checked the port, the whole host, port included, still has to pass the Host-mode
    // character rules.
    return unescape(host, Mode::Host).has_value();
}

// The scheme and what follows its ":", or no scheme when the text does not
// start with one.
std::optional<std::pair<std::string, std::string_view>> splitScheme(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            if (i == 0) break;
            continue;
        }
        if (c == ':') {
            if (i == 0) return std::nullopt;  // "missing protocol scheme"
            std::string scheme(text.substr(0, i));
            for (char& s : scheme)
                if (s >= 'A' && s <= 'Z') s = static_cast<char>(s + 32);
            return std::pair{std::move(scheme), text.substr(i + 1)};
        }
        break;
    }
    return std::pair{std::string(), text};
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
    // Any byte below 0x20 or equal to 0x7F, tab and newline included, makes the whole text
    // invalid.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    Url url;
    // The fragment is cut off first, so a "?" or "/" inside it affects nothing. It must still
    // decode.
    if (auto hash = text.find('#'); hash != std::string_view::npos) {
        if (!unescape(text.substr(hash + 1), Mode::Path)) return std::nullopt;
        url.hasFragment = true;
        text = text.substr(0, hash);
    }
    auto split = splitScheme(text);
    if (!split) return std::nullopt;
    url.scheme = std::move(split->first);
    std::string_view rest = split->second;
    // hasQuery is set whenever a "?" is present, even with nothing after it.
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.hasQuery = true;
        url.rawQuery = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    // With a scheme but no leading "/", the path stays empty and only the scheme, query and
    // fragment are kept. Without a scheme, the text is read as a relative path. That is how "1a:b"
    // ends up refused.
    if (!rest.starts_with('/')) {
        // Opaque ("mailto:x") or relative: no host either way. A relative
        // reference whose first segment holds a colon is malformed.
        if (url.scheme.empty()) {
            auto segment = rest.substr(0, rest.find('/'));
            if (segment.find(':') != std::string_view::npos) return std::nullopt;
            auto path = unescape(rest, Mode::Path);
            if (!path) return std::nullopt;
            url.path = std::move(*path);
        }
        return url;
    }
    // After a scheme, "//" always opens an authority. Without a scheme, "//h" opens one but "///x"
    // is read as a path.
    if (rest.starts_with("//") && (!url.scheme.empty() || !rest.starts_with("///"))) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        url.hasAuthority = true;
        // The last "@" separates user info from the host. The user info itself is dropped; only
        // the flag is kept, for callers to refuse.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.hasUserInfo = true;
            authority = authority.substr(at + 1);
        }
        if (!validHost(authority)) return std::nullopt;
        url.host = std::string(authority);
    }
    auto path = unescape(rest, Mode::Path);
    if (!path) return std::nullopt;
    // For example, a raw "/a%2Fb" decodes to "/a/b", which re-escapes to "/a/b", so the flag is
    // set.
    url.pathNeedsRawForm = escapePath(*path) != rest;
    url.path = std::move(*path);
    return url;
}

std::string_view hostName(std::string_view host) {
    // A trailing ":digits" is removed first, then enclosing brackets. For example, "[::1]:8080"
    // gives "::1". In "[::1]" the text after the last ":" is "1]", which is not a port, so only
    // the brackets are removed.
    if (auto colon = host.rfind(':');
        colon != std::string_view::npos && validOptionalPort(host.substr(colon)))
        host = host.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

std::optional<std::map<std::string, std::vector<std::string>>> parseQuery(
    std::string_view rawQuery) {
    std::map<std::string, std::vector<std::string>> values;
    bool ok = true;
    // A ";" anywhere marks the whole query as bad, but the loop still runs to the end. Empty parts
    // such as the one in "a=1&&b=2" are skipped. A part without "=" gets an empty value. Repeated
    // keys collect all their values in order.
    while (!rawQuery.empty()) {
        auto amp = rawQuery.find('&');
        std::string_view part = rawQuery.substr(0, amp);
        rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
        if (part.find(';') != std::string_view::npos) {
            ok = false;
            continue;
        }
        if (part.empty()) continue;
        auto eq = part.find('=');
        auto key = unescape(part.substr(0, eq), Mode::Query);
        auto value = unescape(
            eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), Mode::Query);
        if (!key || !value) {
            ok = false;
            continue;
        }
        values[std::move(*key)].push_back(std::move(*value));
    }
    if (!ok) return std::nullopt;
    return values;
}

}  // namespace scribolta::teamsbridge::detail
