#include "shell/DesktopEntry.h"

namespace scribolta::shell {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

std::string escapeEntryValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    // A leading space would be taken for the space around "=".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

std::string quoteExecArgument(std::string_view argument) {
    const bool quote =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    std::string out = quote ? "\"" : "";
    for (char c : argument) {
        if (c == '%')
            out += "%%";
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += std::string("\\") + c;
        else
            out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string launcherExec(std::string_view program) {
    // GLib looks the program up by the path as written, before "%%" becomes
    // "%", and refuses a launcher whose program it cannot find; the shell
    // starts such a program, its path an argument like any other.
    if (program.contains('%'))
        return "sh -c " + quoteExecArgument("exec \"$0\"") + " " + quoteExecArgument(program);
    return quoteExecArgument(program);
}

std::string launcherEntry(const LauncherEntry& entry) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=ScriboltaBeta\n"
           "Comment=Disegna sullo schermo durante le presentazioni\n"
           "Exec=" +
           escapeEntryValue(launcherExec(entry.program)) +
           "\n"
           "Icon=" +
           escapeEntryValue(entry.icon) +
           "\n"
           "Path=" +
           escapeEntryValue(entry.folder) +
           "\n"
           "Terminal=false\n"
           "Categories=Graphics;\n";
}

}  // namespace scribolta::shell
