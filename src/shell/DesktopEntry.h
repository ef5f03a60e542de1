#pragma once
// Desktop entries (the XDG launchers of the applications menu and the
// desktop) for the installed program.

#include <string>
#include <string_view>

namespace scribolta::shell {

// The general escapes of a string value: a backslash, a line break, a tab
// and a carriage return would otherwise end or change the value.
std::string escapeEntryValue(std::string_view value);

// One argument of an Exec value before the general escapes: "%" doubled
// (it starts a field code), and quoted with `"`, `` ` ``, `$` and `\`
// escaped wherever a reserved character would split or change it.
std::string quoteExecArgument(std::string_view argument);

// The Exec value (before the general escapes) that starts the program.
std::string launcherExec(std::string_view program);

struct LauncherEntry {
    std::string program;  // absolute path of the executable
    std::string icon;     // absolute path of an icon file
    std::string folder;   // the working folder
};

// The content of the launcher named "ScriboltaBeta".
std::string launcherEntry(const LauncherEntry& entry);

}  // namespace scribolta::shell
