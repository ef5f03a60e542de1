#pragma once
// What the program's message boxes said, in order; every one of them under
// the program's title.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/FakePlatform.h"

namespace scribolta::testing {

inline std::vector<std::string> textsTold(const platform::fake::FakeShell& shell) {
    std::vector<std::string> out;
    for (const auto& [title, text] : shell.told) {
        EXPECT_EQ(title, "ScriboltaBeta");
        out.push_back(text);
    }
    return out;
}

}  // namespace scribolta::testing
