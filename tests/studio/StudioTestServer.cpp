// A studio server for the browser tests: projects in the folder given as the
// first argument, its /start address printed on the first line of the
// output. Runs until its input closes.

#include <cstdio>
#include <iostream>
#include <string>

#include "ServeUntilInputCloses.h"
#include "studio/App.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <projects folder>\n", argv[0]);
        return 2;
    }
    scribolta::studio::Options options;
    options.Root = argv[1];
    return scribolta::studio::serveUntilInputCloses(std::move(options));
}
