#pragma once
// The end of the studio servers that browser tests start: the /start
// address on the first line of the output, then serving until the test
// closes this process's input.

#include <cstdio>
#include <iostream>
#include <string>

#include "studio/App.h"

namespace scribolta::studio {

inline int serveUntilInputCloses(Options options) {
    auto app = App::New(std::move(options));
    if (!app) {
        std::fprintf(stderr, "%s\n", app.error().text().c_str());
        return 1;
    }
    std::cout << (*app)->startURL(false) << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    (*app)->Close();
    return 0;
}

}  // namespace scribolta::studio
