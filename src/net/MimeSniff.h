#pragma once
// The media type of a file from its first bytes, as browsers sniff images,
// with documents that open with "%PDF-" taken as PDF whatever their name.

#include <string_view>

namespace scribolta::net {

// "image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp",
// "application/pdf", or "application/octet-stream" for anything else.
std::string_view sniffContentType(std::string_view firstBytes);

}  // namespace scribolta::net
