/*
 * Converts bytes to lower-case hex, two digits per byte, and back again, accepting either case
 * when reading and refusing odd lengths or other characters with an error instead of partial
 * bytes.
 */
#include "base/Hex.h"

namespace scribolta {

std::string hexEncode(std::span<const std::uint8_t> data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (auto b : data) {
        // High nibble first: byte 0xa7 gives 'a' then '7'.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Result<Bytes> hexDecode(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0) return failure("esadecimale non valido: lunghezza dispari");
    Bytes out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return failure("esadecimale non valido: carattere non ammesso");
        // The pair "3F" gives hi 3 and lo 15, so 3 << 4 | 15 = 63.
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

}  // namespace scribolta
