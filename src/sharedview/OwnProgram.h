#pragma once
// Starting a copy of this program beside the running one: the panel's
// "install" runs the executable again with "--install", without waiting.

#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace scribolta::sharedview {

// The path of the running executable.
[[nodiscard]] Result<std::string> ownExecutablePath();

// Starts the program with the arguments, its standard streams on /dev/null,
// and returns without waiting; a thread of ours reaps it when it ends.
[[nodiscard]] Result<void> startDetached(const std::string& path,
                                         const std::vector<std::string>& args);

// What the panel's install callback does.
[[nodiscard]] Result<void> startOwnInstaller();

}  // namespace scribolta::sharedview
