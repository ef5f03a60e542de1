#pragma once
// SHA-256 through OpenSSL, for key identifiers and certificate pins. Kept
// inside this module: nothing else in the program hashes yet.

#include <array>
#include <cstdint>
#include <span>

namespace scribolta::collab::detail {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

}  // namespace scribolta::collab::detail
