#include "collab/Email.h"

#include "base/Utf8.h"

namespace scribolta::collab {

namespace {

// The characters of an address atom: visible ASCII except the specials
// ()<>[]:;@\,". and every non-ASCII character; the dot only inside a dot-atom.
bool isAtext(char32_t c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case ':':
        case ';':
        case '@':
        case '\\':
        case ',':
        case '"':
        case '.':
            return false;
        default:
            return (c >= '!' && c <= '~') || c >= 0x80;
    }
}

// A dot-atom: atoms of atext joined by single dots, with no dot at either end.
bool isDotAtom(std::string_view text) {
    if (text.empty()) return false;
    bool afterDot = true;  // a leading dot is as wrong as a double one
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode(text, i);
        if (!d.valid) return false;
        i += d.length;
        if (d.codePoint == '.') {
            if (afterDot) return false;
            afterDot = true;
            continue;
        }
        if (!isAtext(d.codePoint)) return false;
        afterDot = false;
    }
    return !afterDot;
}

}  // namespace

Result<std::string> NormalizeEmail(std::string_view text) {
    std::string email = utf8::toLower(utf8::trimSpace(text));
    if (email.size() > maxEmailBytes) return failure("Email troppo lunga");
    // A parsed address equals its whole text only when the text is a bare
    // addr-spec: dot-atom "@" dot-atom. A quoted local part loses its quotes
    // when parsed, and a display name, angle brackets, a comment or a group
    // all leave text around the address, so each of them is refused here.
    auto at = email.find('@');
    if (at == std::string::npos) return failure("Inserisci un indirizzo email valido");
    std::string_view local = std::string_view(email).substr(0, at);
    std::string_view domain = std::string_view(email).substr(at + 1);
    if (!isDotAtom(local) || !isDotAtom(domain))
        return failure("Inserisci un indirizzo email valido");
    return email;
}

}  // namespace scribolta::collab
