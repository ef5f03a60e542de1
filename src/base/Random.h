#pragma once
// Secure random bytes from the kernel (getrandom), and the identifiers made
// from them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Base64.h"

namespace scribolta {

// Fills the span from getrandom(2). The kernel's source does not fail once
// seeded; a failure here aborts rather than hand out predictable bytes.
void secureRandom(std::span<std::uint8_t> out);
Bytes secureRandomBytes(std::size_t n);

// 24 random bytes as 32 base64url characters without padding.
std::string RandomID();

// 16 random bytes as 32 lower-case hexadecimal digits.
std::string newHexID();

// True for exactly 32 characters of [a-f0-9].
bool isHexID(std::string_view id);

// A uniformly random decimal string of the given number of digits.
std::string randomDigits(std::size_t count);

}  // namespace scribolta
