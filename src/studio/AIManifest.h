#pragma once
// What the local AI downloads: the engine's archive and the model, each
// pinned by its exact size and SHA-256 digest.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/Error.h"
#include "base/JsonFields.h"

namespace scribolta::studio {

struct DownloadSpec {
    std::string URL;
    std::string SHA256;  // 64 lower-case hexadecimal digits
    std::int64_t Bytes = 0;

    // A file without its digest or size cannot be verified, so it is never
    // fetched.
    bool pinned() const { return !URL.empty() && !SHA256.empty() && Bytes > 0; }

    static constexpr auto jsonFields() {
        return std::tuple{json::field("url", &DownloadSpec::URL),
                          json::field("sha256", &DownloadSpec::SHA256),
                          json::field("bytes", &DownloadSpec::Bytes)};
    }
};

struct AIManifest {
    DownloadSpec Runtime;
    DownloadSpec Model;
    std::string ModelName;
    std::string RuntimeVersion;

    static constexpr auto jsonFields() {
        return std::tuple{json::field("runtime", &AIManifest::Runtime),
                          json::field("model", &AIManifest::Model),
                          json::field("modelName", &AIManifest::ModelName),
                          json::field("runtimeVersion", &AIManifest::RuntimeVersion)};
    }
};

// The manifest compiled into the program, for Linux x64.
extern const std::string_view aiManifestJSON;

// Members the manifest does not name are ignored.
Result<AIManifest> parseAIManifest(std::string_view text);

}  // namespace scribolta::studio
