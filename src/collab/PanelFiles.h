#pragma once
// The panel page's files, carried inside the program: looked up by their
// path on the panel server ("/index.html", "/app.js", ...). The server
// serves "/" as "/index.html".

#include <cstdint>
#include <span>
#include <string_view>

namespace scribolta::collab {

struct PanelFile {
    std::string_view path;  // with the leading "/"
    std::string_view contentType;
    std::span<const std::uint8_t> bytes;
};

// The file at that exact path, or nullptr.
const PanelFile* findPanelFile(std::string_view path);

}  // namespace scribolta::collab
