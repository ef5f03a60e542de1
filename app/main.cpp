// The one executable of Scribolta: the desktop shell running on the Qt
// platform on X11.
#include <string>
#include <vector>

#include "platform/qt/QtPlatform.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    // The arguments as given, before Qt takes out the options it knows.
    std::vector<std::string> args(argv + 1, argv + argc);
    scribolta::platform::qt::QtPlatform platform(argc, argv);
    scribolta::shell::DefaultFeatures features;
    return scribolta::shell::runProgram(platform.ports(), features.features(), args);
}
