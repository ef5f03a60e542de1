#include "base/JsonWriter.h"

#include <dragonbox/dragonbox.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Base64.h"
#include "base/Utf8.h"

namespace scribolta::json {

void appendString(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;  // first byte not yet copied
    std::size_t i = 0;
    auto flush = [&](std::size_t upTo) { out.append(s.data() + start, upTo - start); };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
                ++i;
                continue;
            }
            flush(i);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
            }
            start = ++i;
            continue;
        }
        auto d = utf8::decode(s, i);
        if (!d.valid) {
            flush(i);
            out += "\\ufffd";
            start = ++i;
            continue;
        }
        if (d.codePoint == 0x2028 || d.codePoint == 0x2029) {
            flush(i);
            out += d.codePoint == 0x2028 ? "\\u2028" : "\\u2029";
            i += d.length;
            start = i;
            continue;
        }
        i += d.length;
    }
    flush(i);
    out += '"';
}

namespace {

#if defined(__SSE2__)
// Writes hi * 10^8 + lo as exactly sixteen digits (hi, lo < 10^8), in vector
// registers: the scalar way needs more multiplications than the one integer
// multiplier can do at the speed numbers are written.
void sixteenDigits(char* p, std::uint32_t hi, std::uint32_t lo) {
    const __m128i v = _mm_set_epi64x(lo, hi);
    // x / 10000 is (x * 3518437209) >> 45 for every 32-bit x.
    const __m128i quads = _mm_srli_epi64(_mm_mul_epu32(v, _mm_set1_epi64x(3518437209u)), 45);
    const __m128i rest = _mm_sub_epi64(v, _mm_mul_epu32(quads, _mm_set1_epi64x(10000)));
    const __m128i fours = _mm_or_si128(quads, _mm_slli_epi64(rest, 32));  // four values < 10^4
    // x / 100 is (x * 5243) >> 19, x / 10 is (x * 6554) >> 16 in these ranges.
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi32(5243)), 3);
    const __m128i ones = _mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100)));
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(ones, 16));  // eight values < 100
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
    const __m128i units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(units, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_add_epi8(digits, _mm_set1_epi8('0')));
}
#else
using detail::digitPairs;

// Writes v < 10^8 as exactly eight digits.
void eightDigits(char* p, std::uint32_t v) {
    const std::uint32_t high = v / 10000, low = v % 10000;
    std::memcpy(p, digitPairs + 2 * (high / 100), 2);
    std::memcpy(p + 2, digitPairs + 2 * (high % 100), 2);
    std::memcpy(p + 4, digitPairs + 2 * (low / 100), 2);
    std::memcpy(p + 6, digitPairs + 2 * (low % 100), 2);
}

void sixteenDigits(char* p, std::uint32_t hi, std::uint32_t lo) {
    eightDigits(p, hi);
    eightDigits(p + 8, lo);
}
#endif

// Writes s < 10^17 as exactly seventeen digits, leading zeros included.
void seventeenDigits(char* p, std::uint64_t s) {
    const std::uint64_t top = s / 100000000;  // below 10^9
    const std::uint32_t lead = static_cast<std::uint32_t>(top) / 100000000;
    p[0] = static_cast<char>('0' + lead);
    sixteenDigits(p + 1, static_cast<std::uint32_t>(top - lead * 100000000ull),
                  static_cast<std::uint32_t>(s - top * 100000000));
}

int decimalDigits(std::uint64_t v) {  // v >= 1
    static constexpr std::uint64_t powers[] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000,
                                               10000000000000000,
                                               100000000000000000,
                                               1000000000000000000,
                                               10000000000000000000u};
    const int estimate = (std::bit_width(v) * 1233) >> 12;  // about log10(v)
    return estimate + (v >= powers[estimate]);
}

}  // namespace

char* formatNumber(char* p, double v) {
    if (char* end = detail::formatHundredths(p, v)) return end;
    return detail::formatShortest(p, v);
}

// Digits are written seventeen at a time and copied with fixed sizes, which
// compile to a few moves: both may write past the number's end, within the
// maxNumberText bytes the caller provides.
char* detail::formatShortest(char* p, double v) {
    if (!std::isfinite(v)) return nullptr;
    if (std::signbit(v)) *p++ = '-';
    if (v == 0) {
        *p++ = '0';
        return p;
    }
    // The shortest digits that read back, |v| = significand x 10^exponent
    // (Dragonbox), laid out as plain decimal from 1e-6 up to 1e21 and in
    // exponent form outside.
    const auto shortest = jkj::dragonbox::to_decimal(v, jkj::dragonbox::policy::sign::ignore);
    const std::uint64_t s = shortest.significand;  // at most 17 digits
    const int exponent = shortest.exponent;
    const double a = std::fabs(v);
    const bool scientific = a < 1e-6 || a >= 1e21;
    // Below 1 with 15 digits or more, as coordinates are: the seventeen
    // digits go straight to their place, their leading zeros (two at most)
    // landing on the "0." or the zeros after it. Where they go and end
    // depends on the exponent alone, so their count is not needed.
    const bool belowOne = exponent == -15   ? s < 1000000000000000
                          : exponent == -16 ? s < 10000000000000000
                                            : exponent <= -17;
    if (!scientific && belowOne && s >= 100000000000000) {
        char* end = p + 2 - exponent;
        std::memcpy(p, "0.00000", 8);
        seventeenDigits(end - 17, s);
        p[1] = '.';
        return end;
    }
    const int n = decimalDigits(s);
    const int point = n + exponent;  // digits before the decimal point
    char all[48] = {};
    seventeenDigits(all, s);
    const char* digits = all + 17 - n;
    if (scientific) {
        *p++ = digits[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, 16);
            p += n - 1;
        }
        // "e-7" and "e+21": always a sign, never a leading zero.
        const int scientificExponent = point - 1;
        *p++ = 'e';
        *p++ = scientificExponent < 0 ? '-' : '+';
        return std::to_chars(p, p + 4, std::abs(scientificExponent)).ptr;
    }
    if (exponent >= 0) {  // an integer below 1e21: at most 21 digits
        std::memcpy(p, digits, 17);
        p += n;
        std::memset(p, '0', 20);
        return p + exponent;
    }
    if (point > 0) {  // point < n
        std::memcpy(p, digits, 17);
        p[point] = '.';
        std::memcpy(p + point + 1, digits + point, 16);
        return p + n + 1;
    }
    // At least 1e-6: at most five zeros after the point.
    std::memcpy(p, "0.00000", 8);
    p += 2 - point;
    std::memcpy(p, digits, 17);
    return p + n;
}

bool appendNumber(std::string& out, double v) {
    char text[maxNumberText];
    char* end = formatNumber(text, v);
    if (!end) return false;
    out.append(text, end);
    return true;
}

void appendInt(std::string& out, std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void appendUint(std::string& out, std::uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void Writer::newline() {
    out_ += '\n';
    out_.append(2 * hasItems_.size(), ' ');
}

void Writer::key(std::string_view name) {
    beforeValue();
    appendString(out_, name);
    out_ += style_ == Style::Indented ? ": " : ":";
    afterKey_ = true;
}

void Writer::string(std::string_view s) {
    beforeValue();
    appendString(out_, s);
}

void Writer::boolean(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
}

void Writer::null() {
    beforeValue();
    out_ += "null";
}

void Writer::integer(std::int64_t v) {
    beforeValue();
    appendInt(out_, v);
}

void Writer::unsignedInteger(std::uint64_t v) {
    beforeValue();
    appendUint(out_, v);
}

void Writer::bytes(std::span<const std::uint8_t> data) {
    beforeValue();
    out_ += '"';
    base64Append(out_, data);
    out_ += '"';
}

void Writer::raw(std::string_view encodedValue) {
    beforeValue();
    out_ += encodedValue;
}

Result<std::string> Writer::finish() && {
    if (!error_.empty()) return failure(error_);
    return std::move(out_);
}

}  // namespace scribolta::json
