#include "base/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "base/Random.h"

namespace scribolta {
namespace {

// The variable's value when it is an absolute path; relative paths in these
// variables are to be ignored, as the XDG rules say.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string homeFolder() {
    if (std::string home = absoluteEnv("HOME"); !home.empty()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
               ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found || !found->pw_dir || found->pw_dir[0] != '/') return {};
    return found->pw_dir;
}

// A folder that another user owns could be emptied, filled or replaced by
// that user under our feet.
Result<void> checkOwner(const std::string& path, const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return failure("cartella non sicura: " + path + " appartiene a un altro utente");
    return {};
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

// A rename is only durable once the folder itself reaches the disk.
void syncFolder(const std::string& dir) {
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

std::unexpected<Error> fileError(std::string_view op, const std::string& path, int err) {
    std::string reason = std::strerror(err);
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return failure(std::string(op) + " " + path + ": " + reason);
}

std::string userBaseFolder(const char* variable, std::string_view inHome) {
    if (std::string folder = absoluteEnv(variable); !folder.empty()) return folder;
    if (std::string home = homeFolder(); !home.empty()) return home + "/" + std::string(inHome);
    return absoluteEnv("XDG_RUNTIME_DIR");
}

Result<std::string> userDir() {
    std::string base = userBaseFolder("XDG_DATA_HOME", ".local/share");
    if (base.empty()) return failure("nessuna cartella per i dati: imposta HOME o XDG_DATA_HOME");
    std::string dir = base + "/ScriboltaBeta";
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) TRY(checkOwner(dir, st));
    return dir;
}

Result<void> ensurePrivateDir(const std::string& path) {
    std::filesystem::path p(path);
    std::filesystem::path partial;
    for (const auto& part : p) {
        partial /= part;
        if (partial.string().empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return fileError("mkdir", partial.string(), errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fileError("stat", path, errno);
    if (!S_ISDIR(st.st_mode)) return fileError("mkdir", path, ENOTDIR);
    TRY(checkOwner(path, st));
    // Files others could plant or remove here would be read or replaced as
    // ours.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return fileError("chmod", path, errno);
    return {};
}

Result<std::string> ensureUserDir() {
    std::string dir = TRY(userDir());
    TRY(ensurePrivateDir(dir));
    return dir;
}

Result<void> replaceFile(const std::string& path, std::span<const std::uint8_t> content,
                         FileSync sync) {
    std::string tmp = path + ".tmp";
    // A fresh file only: whatever is left under the temporary name (from a
    // crash, or a link planted to make us write elsewhere) goes first, and
    // the new one is never opened through a link.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT && errno != EISDIR)
        return fileError("unlink", tmp, errno);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fileError("open", tmp, errno);
    bool ok = writeAll(fd, content);
    int err = errno;
    if (ok && sync == FileSync::ToDisk && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return fileError("write", tmp, err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        return fileError("rename", tmp, err);
    }
    if (sync == FileSync::ToDisk) syncFolder(parentOf(path));
    return {};
}

bool copyFileBytes(int source, int target, std::uint64_t length) {
    loff_t in = 0;
    while (length > 0) {
        ssize_t n = ::copy_file_range(source, &in, target, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        if (n <= 0) return false;
        length -= static_cast<std::uint64_t>(n);
    }
    // File systems that cannot copy between themselves: through a buffer.
    std::vector<std::uint8_t> buffer(length > 0 ? 1 << 20 : 0);
    while (length > 0) {
        ssize_t n = ::pread(source, buffer.data(), std::min<std::uint64_t>(length, buffer.size()),
                            static_cast<off_t>(in));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!writeAll(target, {buffer.data(), static_cast<std::size_t>(n)})) return false;
        in += n;
        length -= static_cast<std::uint64_t>(n);
    }
    return true;
}

namespace {

// For the writers that never set anything aside: no file is this large.
constexpr std::uint64_t neverAside = std::numeric_limits<std::uint64_t>::max();

// A second name for `path` among the folder's ".save-" files; empty when
// the file is missing, smaller than `fromBytes`, or cannot be linked.
std::string linkAside(const std::string& dir, const std::string& path, std::uint64_t fromBytes) {
    if (fromBytes == neverAside) return {};  // spares them the stat
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < fromBytes)
        return {};
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string aside = dir + "/.save-" + randomDigits(12);
        if (::link(path.c_str(), aside.c_str()) == 0) return aside;
        if (errno != EEXIST) break;
    }
    return {};
}

// The replaced version is set aside from `setAsideFrom` bytes on.
Result<std::string> atomicFileWith(const std::string& path,
                                   const std::function<bool(int fd)>& write,
                                   std::uint64_t setAsideFrom) {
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
    if (!write(fd)) return abandon("write", errno);
    if (::fsync(fd) != 0) return abandon("sync", errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon("close", errno);
    std::string aside = linkAside(dir, path, setAsideFrom);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        if (!aside.empty()) ::unlink(aside.c_str());
        return abandon("rename", errno);
    }

    syncFolder(dir);
    return aside;
}

}  // namespace

Result<void> atomicFile(const std::string& path, std::span<const std::uint8_t> content) {
    TRY(atomicFileSettingAside(path, content, neverAside));
    return {};
}

Result<std::string> atomicFileSettingAside(const std::string& path,
                                           std::span<const std::uint8_t> content,
                                           std::uint64_t fromBytes) {
    return atomicFileWith(
        path, [&](int fd) { return writeAll(fd, content); }, fromBytes);
}

Result<void> atomicFileFrom(const std::string& path, int source, std::uint64_t length) {
    TRY(atomicFileWith(
        path, [&](int fd) { return copyFileBytes(source, fd, length); }, neverAside));
    return {};
}

Result<Bytes> readFile(const std::string& path, std::size_t limit) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a
    // writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fileError("open", path, errno);
    auto fail = [&](std::unexpected<Error> error) {
        ::close(fd);
        return error;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(fileError("stat", path, errno));
    if (S_ISDIR(st.st_mode)) return fail(fileError("read", path, EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(failure("read " + path + ": non è un file normale"));
    auto tooLarge = [&] {
        return failure("read " + path + ": più di " + std::to_string(limit) + " byte");
    };
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return fail(tooLarge());
    // The size may change while the file is read: one byte beyond the limit
    // is enough to tell.
    Bytes out(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            if (out.size() > limit) return fail(tooLarge());
            out.resize(std::min(limit + 1, out.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(fileError("read", path, errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done > limit) return tooLarge();
    out.resize(done);
    return out;
}

}  // namespace scribolta
