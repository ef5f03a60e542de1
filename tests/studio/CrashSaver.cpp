// Saves one project in a loop until it is killed: the child of the crash
// test.

#include "CrashSaver.h"

#include <unistd.h>

#include <cstdio>

#include "studio/Store.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    scribolta::studio::Store store(argv[1]);
    for (;;) {
        auto p = store.Read(argv[2]);
        if (!p) {
            std::fprintf(stderr, "%s\n", p.error().text().c_str());
            return 1;
        }
        scribolta::studio::testing::fillForRevision(*p, p->Revision + 1);
        auto saved = store.Save(std::move(*p)).project;
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.error().text().c_str());
            return 1;
        }
        // One byte per save tells the test that the child is saving.
        if (::write(1, "s", 1) != 1) return 1;
    }
}
