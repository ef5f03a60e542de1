#pragma once
// The user data folder, the two safe ways of replacing a file in it, and
// reading a file of ours.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/Base64.h"
#include "base/Error.h"

namespace scribolta {

// A folder of the user's, as the XDG rules place it: $variable when it holds
// an absolute path, else `inHome` inside the home folder ($HOME, else the
// one the password database gives), else $XDG_RUNTIME_DIR. Never a shared
// folder such as /tmp. Empty when none is known.
std::string userBaseFolder(const char* variable, std::string_view inHome);

// "ScriboltaBeta" inside userBaseFolder("XDG_DATA_HOME", ".local/share").
// Only the path: nothing is created. Refused when no folder is known, or
// when the folder exists and another user owns it.
Result<std::string> userDir();

// userDir(), created on demand with owner-only permissions.
Result<std::string> ensureUserDir();

// Creates the folder and any missing parents; the folders it creates are
// owner-only (0700). The folder itself must belong to the user; when others
// may write into it, it is made owner-only.
Result<void> ensurePrivateDir(const std::string& path);

// Whether a replaced file reaches the disk before it takes the old one's
// place: a crash then leaves the old content or the new one, never an empty
// file.
enum class FileSync : bool { None, ToDisk };

// The replace pattern: writes the content to a new path + ".tmp" (0600; a
// file or link left under that name is removed first, never followed) and
// renames it over path. On failure path is untouched and no temporary file
// is left behind.
Result<void> replaceFile(const std::string& path, std::span<const std::uint8_t> content,
                         FileSync sync = FileSync::None);
inline Result<void> replaceFile(const std::string& path, std::string_view content,
                                FileSync sync = FileSync::None) {
    return replaceFile(path, asBytes(content), sync);
}

// Durable replacement: a fresh ".save-<digits>" file in the target's folder
// (0600), written, flushed to disk, renamed over path, then the folder is
// flushed. The temporary file is removed on every failure.
Result<void> atomicFile(const std::string& path, std::span<const std::uint8_t> content);
inline Result<void> atomicFile(const std::string& path, std::string_view content) {
    return atomicFile(path, asBytes(content));
}
// atomicFile that keeps the version it replaces, when that has at least
// `fromBytes` bytes, under one more ".save-<digits>" name in the folder and
// returns that name (else ""). Freeing a large file's blocks can take longer
// than writing it: the caller removes the old version when that suits.
Result<std::string> atomicFileSettingAside(const std::string& path,
                                           std::span<const std::uint8_t> content,
                                           std::uint64_t fromBytes);
// Copies the first `length` bytes of `source` to `target` at its position,
// in the kernel where it can; false with errno set on failure.
bool copyFileBytes(int source, int target, std::uint64_t length);
// atomicFile with the first `length` bytes of an open file as the content.
Result<void> atomicFileFrom(const std::string& path, int source, std::uint64_t length);

// A whole regular file of at most `limit` bytes: each reader passes the
// largest size its format can have, with a margin, so that a huge file or a
// link to a device never fills the memory. A missing file is an error like
// any other.
Result<Bytes> readFile(const std::string& path, std::size_t limit);

// "op path: reason", the form every file error takes.
std::unexpected<Error> fileError(std::string_view op, const std::string& path, int err);

}  // namespace scribolta
