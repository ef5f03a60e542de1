#pragma once
// Downloads one pinned file straight to disk while hashing it, so that a
// file of gigabytes never sits in memory and nothing unverified ever takes
// the target's place.

#include <cstdint>
#include <functional>
#include <string>

#include "base/Error.h"
#include "net/Http.h"

namespace scribolta::studio {

inline constexpr std::size_t downloadChunkBytes = 1 << 20;

// Called after every chunk with the bytes received so far.
using DownloadProgress = std::function<void(std::int64_t received)>;

// Lower-case hexadecimal SHA-256 of a file, read in chunks.
Result<std::string> fileSHA256(const std::string& path);

// Leaves target in place when it already has exactly `size` bytes and the
// digest; otherwise fetches url into a ".download-<digits>" file beside the
// target (0600, removed on every exit) and moves it over the target only
// when both size and digest match.
Result<void> downloadVerified(const net::Deadline& deadline, const std::string& url,
                              const std::string& digest, std::int64_t size,
                              const std::string& target, const DownloadProgress& progress = {});

}  // namespace scribolta::studio
