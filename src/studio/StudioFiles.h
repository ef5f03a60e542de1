#pragma once
// The studio page's files, carried inside the program: looked up by their
// path on the studio server ("/index.html", "/vendor/pdf.mjs", ...). The
// server serves "/" as "/index.html".

#include <cstdint>
#include <span>
#include <string_view>

namespace scribolta::studio {

struct StudioFile {
    std::string_view path;  // with the leading "/"
    std::string_view contentType;
    std::span<const std::uint8_t> bytes;
};

// The file at that exact path, or nullptr.
const StudioFile* findStudioFile(std::string_view path);

}  // namespace scribolta::studio
