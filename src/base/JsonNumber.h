#pragma once
// Fast conversion of the plain decimals that make up most of our documents
// (point coordinates such as 0.4182736450918273): no exponent, at most 19
// digits. Eight fraction digits are taken at a time; the exact conversion of
// the digits and the power of ten is exactDecimal's. Whatever this does not
// handle is left to the parser's general number reading.

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace scribolta::json {
namespace detail {

inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline bool eightDigits(std::uint64_t v) {
    return (((v & 0xF0F0F0F0F0F0F0F0ULL) | (((v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) ==
            0x3333333333333333ULL);
}

// The value of eight ASCII digits, the first one most significant.
inline std::uint32_t eightDigitsValue(std::uint64_t v) {
    constexpr std::uint64_t mask = 0x000000FF000000FFULL;
    constexpr std::uint64_t mul1 = 0x000F424000000064ULL;  // 100 + (1000000ULL << 32)
    constexpr std::uint64_t mul2 = 0x0000271000000001ULL;  // 1 + (10000ULL << 32)
    v -= 0x3030303030303030ULL;
    v = (v * 10) + (v >> 8);
    return static_cast<std::uint32_t>((((v & mask) * mul1) + (((v >> 16) & mask) * mul2)) >> 32);
}

// The double nearest to mantissa x 10^power, negated when negative, for
// powers from -342 to 308. False when it cannot be decided this way; out is
// then to be ignored. This is the parser's own conversion (Clinger's fast
// path, then Eisel-Lemire), which simdjson does not offer as a public
// interface: it is reached here only, and its test pins what it does.
inline bool exactDecimal(std::uint64_t mantissa, std::int64_t power, bool negative, double& out) {
    return simdjson::builtin::numberparsing::compute_float_64(power, mantissa, negative, out);
}

// What may follow a number inside a JSON text.
inline bool endsNumber(char c) {
    return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace detail

// Reads -?(0|[1-9][0-9]*)(.[0-9]+)? followed by white space, ',', ']' or '}'
// from p, which must be followed by at least eight readable bytes (the
// parser's padding guarantees it). False when it cannot: the caller then
// reads the number the general way, which also reports malformed ones.
inline bool parsePlainDecimal(const char* p, double& out) {
    using detail::isDigit;
    bool negative = *p == '-';
    p += negative;
    std::uint64_t mantissa = 0;
    int digits = 0;
    if (*p == '0') {
        ++p;
        digits = 1;
    } else {
        if (!isDigit(*p)) return false;
        for (; isDigit(*p) && digits <= 19; ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    std::int64_t power = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        std::uint64_t eight;
        while (digits <= 19) {
            std::memcpy(&eight, p, sizeof eight);
            if (!detail::eightDigits(eight)) break;
            mantissa = mantissa * 100000000 + detail::eightDigitsValue(eight);
            p += 8;
            digits += 8;
        }
        for (; isDigit(*p) && digits <= 19; ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        if (p == fraction) return false;
        power = fraction - p;
    }
    // More than 19 digits could overflow the mantissa; exponents and anything
    // malformed are the general reader's.
    if (digits > 19 || !detail::endsNumber(*p)) return false;
    return detail::exactDecimal(mantissa, power, negative, out);
}

}  // namespace scribolta::json
