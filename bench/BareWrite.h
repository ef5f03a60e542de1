#pragma once
// The reference of the save benchmarks: the same bytes written to a
// temporary file, flushed to disk and renamed over the target, and nothing
// else.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace scribolta::bench {

inline bool bareReplace(const std::string& path, std::string_view bytes) {
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace scribolta::bench
