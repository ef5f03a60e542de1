/*
 * Decodes UTF-8 one code point at a time and builds validation, counting, trimming and
 * lower-casing on decode, so they all treat an invalid sequence alike: one byte consumed, U+FFFD
 * reported. append is the encoder toLower writes its output with, and lower-casing beyond ASCII
 * goes through a C.UTF-8 locale opened once.
 */
#include "base/Utf8.h"

#include <clocale>
#include <cwctype>

namespace scribolta::utf8 {

// The caller must pass i < s.size(). Example: C3 A9 takes the two-byte branch with cp = 0x03, then
// (0x03 << 6) | 0x29 = 0xE9.
Decoded decode(std::string_view s, std::size_t i) {
    constexpr Decoded bad{0xFFFD, 1, false};
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes C0, C1 and F5 to FF could only start overlong or out-of-range sequences, so they
    // fall through to bad.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        // Narrowing the first continuation byte rejects overlong three- and four-byte forms (after
        // E0 and F0) and code points above U+10FFFF (after F4).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return bad;
    }
    // The need continuation bytes sit at i+1 to i+need, so i + need must be below the size.
    if (i + need >= s.size()) return bad;  // truncated
    for (std::size_t k = 1; k <= need; ++k) {
        unsigned char b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return bad;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1, true};
}

bool isValid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto d = decode(s, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) i += decode(s, i).length;
    return n;
}

std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto d = decode(s, i);
        // Code points above U+FFFF take a surrogate pair, so U+1F600 counts 2.
        n += d.valid && d.codePoint > 0xFFFF ? 2 : 1;
        i += d.length;
    }
    return n;
}

bool isSpace(char32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trimSpace(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        auto d = decode(s, start);
        if (!d.valid || !isSpace(d.codePoint)) break;
        start += d.length;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the start of the last code point.
        std::size_t k = end - 1;
        while (k > start && end - k < 4 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
        auto d = decode(s, k);
        // A sequence that decodes but does not end exactly at end means the last bytes are stray
        // continuation bytes.
        if (!d.valid || k + d.length != end) {
            break;  // an invalid trailing byte is not space
        }
        if (!isSpace(d.codePoint)) break;
        end = k;
    }
    return s.substr(start, end - start);
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// glibc's C.UTF-8 locale carries the Unicode simple case mappings; it is
// opened once and never freed.
locale_t unicodeLocale() {
    // A static local, so newlocale runs once; if it fails loc is null and lowerCodePoint leaves
    // non-ASCII code points unchanged.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

char32_t lowerCodePoint(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (locale_t loc = unicodeLocale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    return c;
}

}  // namespace

std::string toLower(std::string_view s) {
    bool ascii = true;
    // Pure ASCII is copied byte by byte; otherwise each invalid byte becomes the three bytes of
    // U+FFFD, so the output can be longer than the input.
    for (char ch : s) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    std::string out;
    out.reserve(s.size());
    if (ascii) {
        for (char ch : s) out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
        return out;
    }
    for (std::size_t i = 0; i < s.size();) {
        auto d = decode(s, i);
        append(out, d.valid ? lowerCodePoint(d.codePoint) : char32_t{0xFFFD});
        i += d.length;
    }
    return out;
}

}  // namespace scribolta::utf8
