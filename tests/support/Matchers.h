#pragma once
// Matchers that name the exact error a Result carries.

#include <gmock/gmock.h>

#include "base/Error.h"

namespace scribolta::testing {

MATCHER_P(ErrorIs, text, "fails with \"" + std::string(text) + "\"") {
    if (arg.has_value()) {
        *result_listener << "succeeded";
        return false;
    }
    *result_listener << "failed with \"" << arg.error().text() << "\"";
    return arg.error().text() == std::string(text);
}

MATCHER_P(ErrorStartsWith, prefix, "fails with a text starting \"" + std::string(prefix) + "\"") {
    if (arg.has_value()) {
        *result_listener << "succeeded";
        return false;
    }
    *result_listener << "failed with \"" << arg.error().text() << "\"";
    return arg.error().text().rfind(std::string(prefix), 0) == 0;
}

MATCHER(Succeeds, "succeeds") {
    if (!arg.has_value()) *result_listener << "failed with \"" << arg.error().text() << "\"";
    return arg.has_value();
}

}  // namespace scribolta::testing
