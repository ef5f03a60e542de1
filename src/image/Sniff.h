#pragma once
// Recognises a file by its first bytes, whatever its name says.

#include <cstdint>
#include <span>

namespace scribolta::image {

enum class Format { Unknown, Png, Jpeg, Gif, Pdf };

Format sniffFormat(std::span<const std::uint8_t> data);

}  // namespace scribolta::image
