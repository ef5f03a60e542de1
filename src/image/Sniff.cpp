/*
 * Classifies data by fixed signature prefixes, tried in order; data shorter than a prefix does not
 * match it, and anything unmatched is Unknown.
 */
#include "image/Sniff.h"

#include <algorithm>
#include <string_view>

namespace scribolta::image {

namespace {

bool startsWith(std::span<const std::uint8_t> data, std::string_view prefix) {
    return data.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

Format sniffFormat(std::span<const std::uint8_t> data) {
    using namespace std::string_view_literals;
    if (startsWith(data, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
    // The start-of-image marker followed by the first byte of the next marker.
    if (startsWith(data, "\xff\xd8\xff"sv)) return Format::Jpeg;
    if (startsWith(data, "GIF87a"sv) || startsWith(data, "GIF89a"sv)) return Format::Gif;
    // Only the header prefix is checked, not the version that follows.
    if (startsWith(data, "%PDF-"sv)) return Format::Pdf;
    return Format::Unknown;
}

}  // namespace scribolta::image
