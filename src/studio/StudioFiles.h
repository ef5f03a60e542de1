#pragma once
// The studio page's files, carried inside the program: looked up by their
// path on the studio server ("/index.html", "/vendor/pdf.mjs", ...). The
// server serves "/" as "/index.html".

#include "net/EmbeddedFile.h"

namespace scribolta::studio {

using StudioFile = net::EmbeddedFile;

// The file at that exact path, or nullptr.
const StudioFile* findStudioFile(std::string_view path);

}  // namespace scribolta::studio
