#pragma once
// The panel page's files, carried inside the program: looked up by their
// path on the panel server ("/index.html", "/app.js", ...). The server
// serves "/" as "/index.html".

#include "net/EmbeddedFile.h"

namespace scribolta::collab {

using PanelFile = net::EmbeddedFile;

// The file at that exact path, or nullptr.
const PanelFile* findPanelFile(std::string_view path);

}  // namespace scribolta::collab
