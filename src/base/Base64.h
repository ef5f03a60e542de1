#pragma once
// Standard padded base64 and unpadded base64url. The decoders are strict:
// a byte outside the alphabet, padding where there is none, a wrong length
// and non-zero trailing bits are all errors.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace scribolta {

using Bytes = std::vector<std::uint8_t>;

std::string base64Encode(std::span<const std::uint8_t> data);
Result<Bytes> base64Decode(std::string_view text);

std::string base64UrlEncode(std::span<const std::uint8_t> data);
Result<Bytes> base64UrlDecode(std::string_view text);

// Appends the padded standard form; used by the JSON writer for byte arrays.
void base64Append(std::string& out, std::span<const std::uint8_t> data);

inline std::span<const std::uint8_t> asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace scribolta
