#pragma once
// Unpacks the engine's executable and its shared libraries from the verified
// release archive (ZIP or tar.gz), and nothing else.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace scribolta::studio {

struct RuntimeLimits {
    std::uint64_t entryBytes = 104'857'600;  // 100 MiB
    std::uint64_t totalBytes = 314'572'800;  // 300 MiB over all taken entries
};

struct RuntimeFound {
    std::string serverPath;
    bool serve = false;  // the combined "llama" program, which needs the sub-command "serve"
};

// Whether an archive entry with this last name element is unpacked: the
// server programs and shared libraries (versioned ones too).
bool isRuntimeFile(std::string_view name);

// Every taken file lands directly in folder (created owner-only) under its
// own name; the server program gets mode 0700. A symbolic link is recreated
// only when it points to the plain name of another taken file, as the
// versioned libraries of the Linux release do.
Result<RuntimeFound> extractRuntime(const std::string& archive, const std::string& folder,
                                    const RuntimeLimits& limits = {});

}  // namespace scribolta::studio
