#include "collab/PanelConfig.h"

#include <filesystem>
#include <system_error>

#include "base/Files.h"
#include "base/JsonMapping.h"

namespace scribolta::collab {

namespace {

// The file grows with every presenter this PC has joined (each with its
// certificate, under 1 KiB) and every approved colleague; nothing removes
// them. Far above any real file, and still small enough to read at start.
constexpr std::size_t configFileLimit = 8 * 1024 * 1024;

std::unexpected<Error> unreadable(const Error& cause) {
    return failure(std::string(configUnreadablePrefix) + cause.text());
}

}  // namespace

Result<Config> decodeConfig(std::string_view text) {
    auto config = json::decode<Config>(text);
    if (!config) return unreadable(config.error());
    return config;
}

Result<std::string> encodeConfig(const Config& config) {
    return json::encode(config, json::Style::Indented);
}

Result<Config> ConfigFile::load() {
    std::lock_guard lock(mu_);
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path_, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        damaged_.reset();
        return Config{};
    }
    auto result = [&]() -> Result<Config> {
        auto bytes = readFile(path_, configFileLimit);
        // Unreadable is treated as damaged: starting over the defaults would
        // overwrite the user's settings at the next save.
        if (!bytes) return unreadable(bytes.error());
        return decodeConfig(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }();
    if (!result)
        damaged_ = result.error();
    else
        damaged_.reset();
    return result;
}

Result<void> ConfigFile::save(const Config& config) {
    auto text = TRY(encodeConfig(config));
    std::lock_guard lock(mu_);
    if (damaged_) return std::unexpected(*damaged_);
    return replaceFile(path_, text, FileSync::ToDisk);
}

}  // namespace scribolta::collab
