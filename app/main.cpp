// The one executable of Scribolta: the desktop shell running on the Qt
// platform on X11.
#include <string>
#include <vector>

#include "net/DescriptorLimit.h"
#include "platform/qt/QtPlatform.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    // The session's server may hold many connections at once.
    scribolta::net::raiseDescriptorLimit();
    // The arguments as given, before Qt takes out the options it knows.
    std::vector<std::string> args(argv + 1, argv + argc);
    scribolta::platform::qt::QtPlatform platform(argc, argv);
    return scribolta::shell::runProgram(platform.ports(), args);
}
