// The one executable of Scribolta: the Qt platform on X11, and the desktop
// shell running on its ports.
#include <string>
#include <vector>

#include "platform/qt/QtPlatform.h"
#ifdef SCRIBOLTA_HAS_SHELL
#include "shell/Program.h"
#endif

int main(int argc, char** argv) {
    // The arguments as given, before Qt takes out the options it knows.
    std::vector<std::string> args(argv + 1, argv + argc);
    scribolta::platform::qt::QtPlatform platform(argc, argv);
#ifdef SCRIBOLTA_HAS_SHELL
    return scribolta::shell::runProgram(platform.ports(), args);
#else
    (void)args;
    return 0;
#endif
}
