// Unpacks any bytes as the engine's release archive into a fresh folder.
// Whatever it accepts, the folder holds only files and links to the plain
// names of files beside them, and the server path lies inside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "studio/AIRuntimeArchive.h"

namespace fs = std::filesystem;

namespace {

// One folder for the whole run, removed when the run ends.
struct WorkFolder {
    fs::path path;
    WorkFolder() {
        std::string pattern =
            (fs::temp_directory_path() / "scribolta-fuzz-archive-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& workFolder() {
    static const WorkFolder folder;
    return folder.path;
}

void checkUnpacked(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto status = fs::symlink_status(entry.path());
        if (fs::is_symlink(status)) {
            std::string target = fs::read_symlink(entry.path()).string();
            if (target.find('/') != std::string::npos || target == ".." || target == ".")
                std::abort();
        } else if (!fs::is_regular_file(status)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = workFolder() / "runtime.zip";
    const fs::path runtime = workFolder() / "runtime";
    std::error_code ec;
    fs::remove_all(runtime, ec);
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Small limits keep a declared size from filling the memory.
    auto found = scribolta::studio::extractRuntime(archive.string(), runtime.string(),
                                                   {.entryBytes = 1 << 20, .totalBytes = 4 << 20});
    if (found) {
        if (fs::path(found->serverPath).parent_path() != runtime) std::abort();
        checkUnpacked(runtime);
    } else if (found.error().text().empty()) {
        std::abort();
    }
    return 0;
}
