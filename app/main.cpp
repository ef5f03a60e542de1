// The one executable of Scribolta: the desktop shell running on the Qt
// platform on X11.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "inkclip/DesktopEditCommands.h"
#include "net/DescriptorLimit.h"
#include "platform/qt/QtPlatform.h"
#include "shell/Program.h"
#include "textnotes/DesktopTextNotes.h"

namespace {

// The first of the switches that decide the run, or empty.
std::string firstSwitch(const std::vector<std::string>& args) {
    auto it = std::ranges::find_if(args, [](const std::string& a) {
        return a == "--install" || a == "--uninstall" || a == "--quit";
    });
    return it == args.end() ? std::string() : *it;
}

}  // namespace

int main(int argc, char** argv) {
    namespace qt = scribolta::platform::qt;
    // The session's server may hold many connections at once.
    scribolta::net::raiseDescriptorLimit();
    // The arguments as given, before Qt takes out the options it knows.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Asking the running copy to close needs neither a display nor a window.
    if (firstSwitch(args) == "--quit") {
        (void)qt::messageRunningCopy(argc, argv, "quit");
        return 0;
    }
    // Without a display no message box can tell why the program ends.
    if (auto display = qt::checkDisplay(); !display) {
        std::fprintf(stderr, "Impossibile avviare la barra: %s\n", display.error().text().c_str());
        return 1;
    }
    qt::QtPlatform platform(argc, argv);
    scribolta::shell::DefaultFeatures defaults;
    scribolta::textnotes::DesktopTextNotes text(platform.ports());
    scribolta::inkclip::DesktopEditCommands clipboard(platform.ports().clipboard);
    scribolta::shell::Features features{
        text, clipboard, defaults.tracking, defaults.capture, defaults.notebook, defaults.shared};
    return scribolta::shell::runProgram(platform.ports(), features, args);
}
