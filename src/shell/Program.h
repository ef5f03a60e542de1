#pragma once
// The program's entry on any platform: arguments, single instance, start-up,
// the message loop and clean-up. Returns the process exit code.

#include <string>
#include <vector>

#include "platform/Ports.h"
#include "shell/Features.h"

namespace scribolta::shell {

int runProgram(platform::Platform& platform, Features features,
               const std::vector<std::string>& args);

}  // namespace scribolta::shell
