#pragma once
// The project the crash test's child saves over and over: its content is a
// function of its revision, so that any state on disk can be checked whole.

#include <string>

#include "studio/Project.h"

namespace scribolta::studio::testing {

inline void fillForRevision(Project& p, std::uint64_t revision) {
    p.Notes = "revisione " + std::to_string(revision);
    p.Pages.emplace();
    // About 750 KB of project.json.
    for (int page = 1; page <= 10; ++page) {
        auto& marks = (*p.Pages)[std::to_string(page)];
        for (int m = 0; m < 100; ++m) {
            Mark mark{std::to_string(revision) + "-" + std::to_string(m),
                      "pen",
                      "#112233",
                      2,
                      {},
                      "",
                      ""};
            for (int i = 0; i < 20; ++i)
                mark.Points.push_back(
                    {static_cast<double>(revision % 1000) + i * 0.25, m + i * 0.5});
            marks.push_back(std::move(mark));
        }
    }
}

}  // namespace scribolta::studio::testing
