/*
 * Keeps appended bytes in a string until the total would pass a caller-given limit, then moves
 * them to a nameless temporary file that takes all later bytes. spill() runs only when append
 * first crosses the limit. After it, memory_ is empty and fd_ holds everything, so head() reads
 * back with pread. Moves leave the source at -1, so only one destructor closes the descriptor.
 */
#include "net/Spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "base/Files.h"

namespace scribolta::net {

namespace {

// Loops because write may take only part of the bytes. EINTR retries; any other error or a
// zero-byte write returns false and leaves errno for the caller.
bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// An owner-only file without a name in the temporary folder.
Result<int> unnamedFile() {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (ec) dir = "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without unnamed files: a named one, unlinked at once.
    std::string pattern = dir + "/scribolta-upload-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fileError("open", pattern, errno);
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

Spool::~Spool() {
    if (fd_ >= 0) ::close(fd_);
}

Spool::Spool(Spool&& other) noexcept
    : memory_(std::move(other.memory_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)) {}

Spool& Spool::operator=(Spool&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        memory_ = std::move(other.memory_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Result<void> Spool::spill() {
    fd_ = TRY(unnamedFile());
    if (!writeAll(fd_, reinterpret_cast<const std::uint8_t*>(memory_.data()), memory_.size()))
        return fileError("write", "spool", errno);
    // Swapping with an empty string frees the capacity, which clear() would keep.
    std::string().swap(memory_);
    return {};
}

Result<void> Spool::append(std::span<const std::uint8_t> bytes, std::uint64_t memoryLimit) {
    // The check counts the bytes being added: with a limit of 10 and 8 held, appending 3 spills
    // first, so all 11 end in the file.
    if (fd_ < 0 && size_ + bytes.size() > memoryLimit) TRY(spill());
    if (fd_ >= 0) {
        if (!writeAll(fd_, bytes.data(), bytes.size())) return fileError("write", "spool", errno);
    } else {
        memory_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    size_ += bytes.size();
    return {};
}

std::string Spool::head(std::size_t n) const {
    if (fd_ < 0) return memory_.substr(0, n);
    // At most min(n, size) bytes; a short read or error stops early and the string is trimmed to
    // what arrived.
    std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(n, size_)), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t r = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    out.resize(done);
    return out;
}

}  // namespace scribolta::net
