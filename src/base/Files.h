#pragma once
// The user data folder and the two safe ways of replacing a file in it.

#include <span>
#include <string>
#include <string_view>

#include "base/Base64.h"
#include "base/Error.h"

namespace scribolta {

// "ScriboltaBeta" inside $XDG_DATA_HOME, else inside $HOME/.local/share,
// else inside the temporary folder. Only the path: nothing is created.
std::string userDir();

// userDir(), created on demand with owner-only permissions.
Result<std::string> ensureUserDir();

// Creates the folder and any missing parents; the folders it creates are
// owner-only (0700).
Result<void> ensurePrivateDir(const std::string& path);

// The replace pattern: writes the content to path + ".tmp" (created or
// truncated, 0600) and renames it over path. When the write fails the old
// file is untouched and the temporary file is removed.
Result<void> replaceFile(const std::string& path, std::span<const std::uint8_t> content);
inline Result<void> replaceFile(const std::string& path, std::string_view content) {
    return replaceFile(path, asBytes(content));
}

// Durable replacement: a fresh ".save-<digits>" file in the target's folder
// (0600), written, flushed to disk, renamed over path, then the folder is
// flushed. The temporary file is removed on every failure.
Result<void> atomicFile(const std::string& path, std::span<const std::uint8_t> content);
inline Result<void> atomicFile(const std::string& path, std::string_view content) {
    return atomicFile(path, asBytes(content));
}

// Whole-file read; a missing file is an error like any other.
Result<Bytes> readFile(const std::string& path);

// "op path: reason", the form every file error takes.
std::unexpected<Error> fileError(std::string_view op, const std::string& path, int err);

}  // namespace scribolta
