#pragma once
// The toolbar's persisted settings, "settings.json" in the user data folder.

#include <cstdint>
#include <string>
#include <tuple>

#include "base/Error.h"
#include "base/JsonFields.h"

namespace scribolta::shell {

struct settings {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool Positioned = false;
    std::int64_t Color = 0;
    bool Private = true;
    // The toolbar's look: "case" for the pencil case, empty for the classic
    // bar. Kept here while no session panel stores it.
    std::string Theme;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("X", &settings::X),
                          json::field("Y", &settings::Y),
                          json::field("Positioned", &settings::Positioned),
                          json::field("Color", &settings::Color),
                          json::field("Private", &settings::Private),
                          json::field("Theme", &settings::Theme, json::OmitEmpty)};
    }
};

Result<std::string> settingsPath();

// Reads the file over `config`: a file that is not JSON changes nothing, a
// member of the wrong type (a number out of its range among them) is
// skipped while the others apply, unknown members are ignored. False when
// the file could not be read or parsed.
bool loadSettings(settings& config);

// Applies the text of a settings file over `config`, as loadSettings does.
bool decodeSettings(std::string_view text, settings& config);

// Writes the indented form through the replace pattern, creating the user
// data folder when needed. Errors are ignored by callers.
Result<void> storeSettings(const settings& config);

}  // namespace scribolta::shell
