/*
 * Pairs each embedded PNG of the program's icon with its side length in pixels, seven sizes in
 * ascending order from 16 to 256, for whichever desktop asks for one of them.
 */
#include "shell/ProgramIcons.h"

#include "embedded/programIcon128.h"
#include "embedded/programIcon16.h"
#include "embedded/programIcon24.h"
#include "embedded/programIcon256.h"
#include "embedded/programIcon32.h"
#include "embedded/programIcon48.h"
#include "embedded/programIcon64.h"

namespace scribolta::shell {

std::array<ProgramIcon, 7> programIcons() {
    namespace e = scribolta::embedded;
    return {{{16, e::programIcon16()},
             {24, e::programIcon24()},
             {32, e::programIcon32()},
             {48, e::programIcon48()},
             {64, e::programIcon64()},
             {128, e::programIcon128()},
             {256, e::programIcon256()}}};
}

}  // namespace scribolta::shell
