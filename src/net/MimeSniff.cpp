/*
 * Picks a media type from a file's leading bytes by checking a fixed list of signatures in order,
 * falling back to octet-stream.
 */
#include "net/MimeSniff.h"

namespace scribolta::net {

std::string_view sniffContentType(std::string_view b) {
    using namespace std::string_view_literals;
    if (b.starts_with("%PDF-"sv)) return "application/pdf";
    if (b.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (b.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (b.starts_with("GIF87a"sv) || b.starts_with("GIF89a"sv)) return "image/gif";
    // The length check keeps substr(8, 6) inside inputs shorter than 14 bytes.
    if (b.size() >= 14 && b.starts_with("RIFF"sv) && b.substr(8, 6) == "WEBPVP"sv)
        return "image/webp";
    if (b.starts_with("BM"sv)) return "image/bmp";
    return "application/octet-stream";
}

}  // namespace scribolta::net
