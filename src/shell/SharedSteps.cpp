// The steps of the desktop that the session panel's choices take.
#include "shell/Application.h"

namespace scribolta::shell {

void application::toggleNotebook() {
    features.notebook.toggleNotebook();
}

// The panel already keeps the look it chose; only the toolbar follows.
void application::applyLook(sharedview::Look look) {
    flat = look == sharedview::Look::Classic;
    compact = false;
    layoutStrip();
}

}  // namespace scribolta::shell
