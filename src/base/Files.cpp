#include "base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/Random.h"

namespace scribolta {
namespace {

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Writes everything, retrying short writes and interrupts.
bool writeAll(int fd, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string parentOf(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? "." : parent;
}

}  // namespace

std::unexpected<Error> fileError(std::string_view op, const std::string& path, int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return failure(std::string(op) + " " + path + ": " + reason);
}

std::string userDir() {
    std::string base = envOrEmpty("XDG_DATA_HOME");
    if (base.empty()) {
        std::string home = envOrEmpty("HOME");
        if (!home.empty()) base = home + "/.local/share";
    }
    if (base.empty()) base = std::filesystem::temp_directory_path().string();
    return base + "/ScriboltaBeta";
}

Result<void> ensurePrivateDir(const std::string& path) {
    std::filesystem::path p(path);
    std::filesystem::path partial;
    for (const auto& part : p) {
        partial /= part;
        if (partial.string().empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return fileError("mkdir", partial.string(), errno);
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return fileError("stat", path, errno);
    if (!S_ISDIR(st.st_mode)) return fileError("mkdir", path, ENOTDIR);
    return {};
}

Result<std::string> ensureUserDir() {
    std::string dir = userDir();
    TRY(ensurePrivateDir(dir));
    return dir;
}

Result<void> replaceFile(const std::string& path, std::span<const std::uint8_t> content) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fileError("open", tmp, errno);
    bool ok = writeAll(fd, content);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return fileError("write", tmp, err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fileError("rename", tmp, errno);
    return {};
}

Result<void> atomicFile(const std::string& path, std::span<const std::uint8_t> content) {
    std::string dir = parentOf(path);
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = dir + "/.save-" + randomDigits(12);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fileError("open", tmp, errno);
    }
    if (fd < 0) return fileError("open", tmp, EEXIST);

    auto abandon = [&](std::string_view op, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return fileError(op, tmp, err);
    };
    if (!writeAll(fd, content)) return abandon("write", errno);
    if (::fsync(fd) != 0) return abandon("sync", errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon("close", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename", errno);

    // The rename is only durable once the folder itself reaches the disk.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Result<Bytes> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fileError("open", path, errno);
    Bytes out;
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fileError("read", path, err);
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

}  // namespace scribolta
