#pragma once
// The session panel's configuration and its file, "beta-settings.json" in
// the user data folder.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/Error.h"
#include "base/JsonFields.h"
#include "collab/Records.h"

namespace scribolta::collab {

inline constexpr std::string_view configFileName = "beta-settings.json";
inline constexpr std::string_view configUnreadablePrefix = "Impostazioni beta non leggibili: ";

struct Config {
    std::string Name;
    std::string Email;
    // Unset is written as null, an empty list as [].
    std::optional<std::vector<std::string>> Allowed;
    std::map<std::string, std::string> Trusted;  // e-mail → member ID
    std::map<std::string, std::string> Colors;   // e-mail → colour
    std::map<std::string, HostInfo> KnownHosts;  // pin → presenter
    std::optional<HostInfo> LastHost;
    bool AutoJoin = false;
    bool AutoClear = true;
    std::string Theme = "classic";
    std::string TeamsURL;
    std::string TeamsScreen;

    bool operator==(const Config&) const = default;
    static constexpr auto jsonFields() {
        return std::tuple{json::field("name", &Config::Name),
                          json::field("email", &Config::Email),
                          json::field("allowed", &Config::Allowed),
                          json::field("trusted", &Config::Trusted),
                          json::field("colors", &Config::Colors),
                          json::field("knownHosts", &Config::KnownHosts),
                          json::field("lastHost", &Config::LastHost, json::OmitEmpty),
                          json::field("autoJoin", &Config::AutoJoin),
                          json::field("autoClear", &Config::AutoClear),
                          json::field("theme", &Config::Theme),
                          json::field("teamsURL", &Config::TeamsURL, json::OmitEmpty),
                          json::field("teamsScreen", &Config::TeamsScreen, json::OmitEmpty)};
    }
};

// The file's text over the defaults: unknown members are ignored, a member
// of the wrong type or any text that is not one JSON object is refused with
// "Impostazioni beta non leggibili: " and the reader's text.
Result<Config> decodeConfig(std::string_view text);

// Two-space indentation, members in order, map keys ascending.
Result<std::string> encodeConfig(const Config& config);

// The file itself. Saves are serialised by a lock of their own and replace
// the file through path + ".tmp". A file that could not be read is kept as
// it is: every later save is refused, so the user's settings are never
// replaced by defaults.
class ConfigFile {
  public:
    explicit ConfigFile(std::string path) : path_(std::move(path)) {}

    // The defaults when the file does not exist.
    Result<Config> load();
    Result<void> save(const Config& config);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::mutex mu_;
    std::optional<Error> damaged_;
};

}  // namespace scribolta::collab
