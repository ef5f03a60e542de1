#pragma once
// The session panel's page: its HTML, scripts, style sheet, logo and marker
// font, carried inside the program and served by the panel under their paths.

#include <cstdint>
#include <span>
#include <string_view>

namespace scribolta::collab {

struct PanelPageFile {
    std::string_view path;  // with the leading "/"; the page itself is "/index.html"
    std::string_view contentType;
    std::span<const std::uint8_t> bytes;
};

// Every file of the page, each under one path.
std::span<const PanelPageFile> panelPageFiles();

}  // namespace scribolta::collab
