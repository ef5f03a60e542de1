#include "shell/Settings.h"

#include "base/Files.h"
#include "base/JsonMapping.h"

namespace scribolta::shell {

std::string settingsPath() { return userDir() + "/settings.json"; }

bool loadSettings(settings& config) {
    auto bytes = readFile(settingsPath());
    if (!bytes) return false;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // Decode into a copy so that a file that is not JSON changes nothing.
    settings read = config;
    auto ok = json::withParsed(
        text,
        [&](json::Value root) -> Result<void> {
            (void)json::read(root, read, {.skipWrongTypes = true});
            return {};
        },
        /*checkFirst=*/true);
    if (!ok) return false;
    config = read;
    return true;
}

Result<void> storeSettings(const settings& config) {
    auto text = TRY(json::encode(config, json::Style::Indented));
    auto dir = TRY(ensureUserDir());
    // Through a temporary file: a crash during a direct write would lose the
    // settings.
    return replaceFile(dir + "/settings.json", text);
}

}  // namespace scribolta::shell
