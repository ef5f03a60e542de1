#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Base64.h"

namespace scribolta {

// Lower-case hexadecimal.
std::string hexEncode(std::span<const std::uint8_t> data);
// Accepts upper and lower case; an odd length or another character is an error.
Result<Bytes> hexDecode(std::string_view text);

}  // namespace scribolta
