#pragma once
// A page's files carried inside the program and served by their path.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

namespace scribolta::net {

struct EmbeddedFile {
    std::string_view path;  // with the leading "/"
    std::string_view contentType;
    std::span<const std::uint8_t> bytes;
};

namespace contentType {
inline constexpr std::string_view html = "text/html; charset=utf-8";
inline constexpr std::string_view script = "text/javascript; charset=utf-8";
inline constexpr std::string_view css = "text/css; charset=utf-8";
inline constexpr std::string_view text = "text/plain; charset=utf-8";
}  // namespace contentType

// The file at that exact path, or nullptr.
inline const EmbeddedFile* findEmbeddedFile(std::span<const EmbeddedFile> files,
                                            std::string_view path) {
    auto it = std::ranges::find(files, path, &EmbeddedFile::path);
    return it == files.end() ? nullptr : &*it;
}

}  // namespace scribolta::net
