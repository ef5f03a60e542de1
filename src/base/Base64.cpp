/*
 * Converts bytes to and from base64, either in the standard alphabet with '=' padding or in the
 * URL-safe alphabet without padding. Both encoders go through encodeInto with an alphabet and a
 * padding flag. Both decoders go through decodeWith with a 256-entry reverse table built at
 * compile time from the matching alphabet. Decoding is strict and refuses wrong lengths, bytes
 * outside the alphabet and non-zero leftover bits, each with its own error text.
 */
#include "base/Base64.h"

#include <array>

namespace scribolta {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Every byte maps to its 0..63 index in the alphabet, and every other byte maps to -1. That
// includes '=', so a pad in the middle of the text is refused as a bad character.
constexpr std::array<std::int8_t, 256> reverse(const char* alphabet) {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kStdReverse = reverse(kStd);
constexpr auto kUrlReverse = reverse(kUrl);

void encodeInto(std::string& out, std::span<const std::uint8_t> in, const char* alphabet, bool pad) {
    std::size_t i = 0;
    // Every 3 bytes become 4 characters, and rounding up covers the tail. For example, 4 bytes
    // reserve (6/3)*4 = 8 characters.
    out.reserve(out.size() + (in.size() + 2) / 3 * 4);
    for (; i + 3 <= in.size(); i += 3) {
        std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    std::size_t rest = in.size() - i;
    // One leftover byte gives 2 characters and two leftover bytes give 3, with the low bits
    // zero-filled.
    if (rest == 1) {
        std::uint32_t v = in[i] << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        if (pad) out += '=';
    }
}

Result<Bytes> decodeWith(std::string_view text, const std::array<std::int8_t, 256>& table, bool padded) {
    std::size_t dataLen = text.size();
    if (padded) {
        if (text.size() % 4 != 0) return failure("base64 non valido: lunghezza errata");
        if (dataLen > 0 && text[dataLen - 1] == '=') --dataLen;
        // At most two '=' are stripped, and the second only right after the first. For example,
        // "AB==" leaves dataLen 2.
        if (dataLen > 0 && text[dataLen - 1] == '=' && text.size() - dataLen == 1) --dataLen;
    }
    // A remainder of 1 leaves only 6 bits, which is too few for a byte.
    if (dataLen % 4 == 1) return failure("base64 non valido: lunghezza errata");
    Bytes out;
    out.reserve(dataLen * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < dataLen; ++i) {
        std::int8_t v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) return failure("base64 non valido: carattere non ammesso");
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // As soon as 8 bits have gathered, the top byte is emitted and only the remaining bits
        // stay in acc. For example, two characters give 12 bits, so one byte is emitted and 4 bits
        // stay.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // This makes each byte string have exactly one accepted text. For example, "AB==" leaves acc =
    // 1 and is refused, while "AA==" is accepted.
    if (acc != 0) return failure("base64 non valido: bit finali non nulli");
    return out;
}

}  // namespace

void base64Append(std::string& out, std::span<const std::uint8_t> data) { encodeInto(out, data, kStd, true); }

std::string base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    encodeInto(out, data, kStd, true);
    return out;
}

Result<Bytes> base64Decode(std::string_view text) { return decodeWith(text, kStdReverse, true); }

std::string base64UrlEncode(std::span<const std::uint8_t> data) {
    std::string out;
    encodeInto(out, data, kUrl, false);
    return out;
}

Result<Bytes> base64UrlDecode(std::string_view text) { return decodeWith(text, kUrlReverse, false); }

}  // namespace scribolta
